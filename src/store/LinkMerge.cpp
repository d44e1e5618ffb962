/*
 * Turns a stored and an incoming pair of texts into the one action to carry out. resolve() lets
 * classify() sort the pair first, and the choice counts only when the two differ. Keeping both
 * joins notes and comments separately, then measures the results before settling on a change or an
 * added record.
 */
#include "store/LinkMerge.h"

#include "platform/TextWidth.h"

namespace {

bool fits(const QString &text, int width)
{
    // Cutting takes nothing off a text that fits, so the width is measured by the cutter's own
    // count.
    return cutToCharacters(text, width).size() == text.size();
}

} // namespace

QString LinkMerge::key(QStringView link)
{
    // Folding maps each UTF-16 unit to one, as the case-blind comparison does.
    return link.toString().toCaseFolded();
}

LinkMerge::Kind LinkMerge::classify(const std::optional<Texts> &mine, const Texts &theirs)
{
    if (!mine)
        return Kind::New;
    return *mine == theirs ? Kind::Identical : Kind::Differing;
}

QString LinkMerge::joined(const QString &mine, const QString &theirs, const char *separator)
{
    // Texts a and a stay a, while a and b become a, separator, b; an empty side brings no
    // separator.
    if (mine == theirs || theirs.isEmpty())
        return mine;
    if (mine.isEmpty())
        return theirs;
    return mine + QLatin1String(separator) + theirs;
}

LinkMerge::Outcome LinkMerge::resolve(const std::optional<Texts> &mine, const Texts &theirs, Choice choice,
                                      int noteWidth, int commentWidth)
{
    switch (classify(mine, theirs)) {
    case Kind::New:
        return {Outcome::Action::Add, theirs};
    case Kind::Identical:
        return {};
    case Kind::Differing:
        break;
    }
    switch (choice) {
    case Choice::KeepMine:
        return {};
    case Choice::TakeTheirs:
        return {Outcome::Action::Change, theirs};
    case Choice::KeepBoth: {
        // mine is set here, since classify() calls an empty one New.
        const Texts both{joined(mine->memoData, theirs.memoData, NoteSeparator),
                         joined(mine->comments, theirs.comments, CommentSeparator)};
        if (!fits(both.memoData, noteWidth) || !fits(both.comments, commentWidth))
            return {Outcome::Action::Add, theirs};
        return {Outcome::Action::Change, both};
    }
    }
    return {};
}
