/*
 * Checks a link, note and comment against what the link table can hold, before they are stored.
 * The Fields table ties each text to its label and its column, whose width comes from LinkSchema.
 * Both checks return an empty string when all is well, else a translated message ready to show.
 */
#include "links/LinkLimits.h"

#include "store/LinkSchema.h"

#include <QCoreApplication>

namespace LinkLimits {

namespace {

struct Field
{
    const char *label;   // as the editor names the field
    const char *column;
};

// In the order of check()'s arguments, which are matched to it by position; checkLinkCharacters()
// takes the first entry as the link.
constexpr Field Fields[] = {{QT_TRANSLATE_NOOP("LinkLimits", "Link"), "Link"},
                             {QT_TRANSLATE_NOOP("LinkLimits", "Text"), "MemoData"},
                             {QT_TRANSLATE_NOOP("LinkLimits", "Comments"), "Comments"}};

QString translated(const char *text)
{
    return QCoreApplication::translate("LinkLimits", text);
}

} // namespace

int characterCount(const QString &text)
{
    int count = 0;
    // The letter a followed by one emoji is three QChars: i runs 0, 1 and then jumps to 3, and
    // count ends at 2. A surrogate without its partner counts as one.
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return count;
}

QString trimmedLink(const QString &typed)
{
    return typed.trimmed();
}

QString checkLinkCharacters(const QString &link)
{
    for (const QChar c : link) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph) {
            return translated(QT_TRANSLATE_NOOP(
                       "LinkLimits", "%1 holds a line break or another control character, which an address cannot hold."))
                .arg(translated(Fields[0].label));
        }
    }
    return {};
}

QString check(const QString &link, const QString &note, const QString &comments)
{
    const QString *texts[] = {&link, &note, &comments};
    for (int i = 0; i < 3; ++i) {
        const int width = LinkSchema::Columns[LinkSchema::position(Fields[i].column)].width;
        const int count = characterCount(*texts[i]);
        if (count > width) {
            return translated(QT_TRANSLATE_NOOP("LinkLimits", "%1 is too long: at most %2 characters can be stored, it has %3."))
                .arg(translated(Fields[i].label))
                .arg(width)
                .arg(count);
        }
    }
    return {};
}

} // namespace LinkLimits
