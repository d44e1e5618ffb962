#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How a link record from elsewhere (an XML file, a backup, another computer) meets the table:
// the rule alone, on texts, with no table or file behind it.
//
// A record is new when no stored record has the same link (LinkRule::sameLink); differing when
// one has and its note or comment is another; identical otherwise. Flags, dates and IDs take
// no part: the note and the comment are what the user wrote.
class LinkMerge
{
public:
    enum class Kind { New, Differing, Identical };
    // What a differing record does to the stored one.
    enum class Choice {
        KeepMine,    // nothing changes
        TakeTheirs,  // the stored note and comment become the incoming ones
        KeepBoth,    // each text that differs becomes the stored one followed by the incoming one
    };

    struct Texts
    {
        QString memoData;
        QString comments;
        bool operator==(const Texts &) const = default;
    };

    // What to store for one incoming record.
    struct Outcome
    {
        enum class Action {
            Nothing,   // the stored record stays as it is
            Add,       // stored as a record of its own
            Change,    // the stored record takes `texts`
        };
        Action action = Action::Nothing;
        Texts texts;
        bool operator==(const Outcome &) const = default;
    };

    // Between the two notes, and the two comments (one line), of KeepBoth.
    static constexpr char NoteSeparator[] = "\n";
    static constexpr char CommentSeparator[] = " | ";

    // One text for every link, equal for two links exactly when LinkRule::sameLink holds: the
    // key to look a link up by.
    static QString key(QStringView link);

    // `mine`: the stored record with the same link, if any.
    static Kind classify(const std::optional<Texts> &mine, const Texts &theirs);

    // What `choice` stores for `theirs` against `mine`. `noteWidth` and `commentWidth` are the
    // columns' widths in characters: texts joined past them are not cut; the incoming record
    // is then added as one of its own beside mine, so both are kept whole.
    static Outcome resolve(const std::optional<Texts> &mine, const Texts &theirs, Choice choice, int noteWidth,
                           int commentWidth);

private:
    static QString joined(const QString &mine, const QString &theirs, const char *separator);
};
