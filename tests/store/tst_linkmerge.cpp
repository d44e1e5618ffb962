/*
 * Checks how an incoming note and comment are merged with the stored ones for the same link, if
 * there are any. One test holds the lookup key against the rule that decides whether two links are
 * the same. The other passes a stored pair, an incoming pair and the user's choice to resolve(),
 * compares the action and both texts, and then holds classify() against the same two pairs.
 */
#include "store/LinkMerge.h"
#include "store/LinkRule.h"

#include <QTest>

using Texts = LinkMerge::Texts;
using Outcome = LinkMerge::Outcome;
using Action = LinkMerge::Outcome::Action;
using Choice = LinkMerge::Choice;
using MaybeTexts = std::optional<Texts>;

// Lets these types serve as data columns, which addColumn() and QFETCH handle through Qt's
// meta-type system.
Q_DECLARE_METATYPE(MaybeTexts)
Q_DECLARE_METATYPE(Texts)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Choice)

namespace {

// Small, so that short texts reach the limits. Separators count: one character for the line break
// between notes, three for the " | " between comments. The width is in characters, not UTF-16
// units: the emoji row joins 3 + 1 + 8 = 12 and fits, though its QString size is 23.
constexpr int NoteWidth = 12;
constexpr int CommentWidth = 8;

} // namespace

class TestLinkMerge : public QObject
{
    Q_OBJECT

private slots:
    // The key is how a merge finds the stored record: it must agree with the table's equality.
    void keyAgreesWithSameLink_data()
    {
        // There is no expected result in the rows: whether a pair counts as equal is left to
        // sameLink(), and the key has to give the same answer. A key that split what sameLink()
        // joins would miss the stored record.
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("case") << "HTTP://Example.COM/Page" << "http://example.com/page";
        QTest::newRow("other path") << "http://example.com/a" << "http://example.com/b";
        QTest::newRow("greek") << QStringLiteral("http://x/ΣΊΣΥΦΟΣ") << QStringLiteral("http://x/σίσυφος");
        QTest::newRow("sharp s against SS") << QStringLiteral("http://x/straße") << QStringLiteral("http://x/STRASSE");
        QTest::newRow("final sigma") << QStringLiteral("http://x/ς") << QStringLiteral("http://x/σ");
        // The two letters differ only in their second surrogate, so case folding has to work on
        // whole code points to join them.
        QTest::newRow("astral") << QStringLiteral("http://x/\U00010428") << QStringLiteral("http://x/\U00010400");
        QTest::newRow("site link") << "http://example.com/*" << "HTTP://EXAMPLE.COM/*";
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFFhttp://a") << "http://a";
    }
    void keyAgreesWithSameLink()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QCOMPARE(LinkMerge::key(a) == LinkMerge::key(b), LinkRule::sameLink(a, b));
    }

    void outcomes_data()
    {
        QTest::addColumn<MaybeTexts>("mine");
        QTest::addColumn<Texts>("theirs");
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<Outcome>("outcome");
        const Texts mine{"my note", "mine"};
        const Texts theirs{"their note", "theirs"};
        const MaybeTexts none;
        // A new link and an identical one leave nothing to choose, so each must come out the same
        // under all three choices. The number keeps the row names apart.
        for (const Choice choice : {Choice::KeepMine, Choice::TakeTheirs, Choice::KeepBoth}) {
            const QByteArray name = QByteArray::number(int(choice));
            QTest::newRow("new, " + name) << none << theirs << choice << Outcome{Action::Add, theirs};
            QTest::newRow("identical, " + name) << MaybeTexts(theirs) << theirs << choice << Outcome{};
        }
        QTest::newRow("differing, keep mine") << MaybeTexts(mine) << theirs << Choice::KeepMine << Outcome{};
        QTest::newRow("differing, take theirs")
            << MaybeTexts(mine) << theirs << Choice::TakeTheirs << Outcome{Action::Change, theirs};
        // Empty incoming texts are still texts and overwrite the stored ones; only an absent
        // stored pair, the empty optional, means a new link.
        QTest::newRow("take theirs empties")
            << MaybeTexts(mine) << Texts{} << Choice::TakeTheirs << Outcome{Action::Change, Texts{}};
        // A field equal on both sides is kept once: the note stays "a" and does not become "a",
        // line break, "a".
        QTest::newRow("both: only the comment differs")
            << MaybeTexts(Texts{"a", "x"}) << Texts{"a", "y"} << Choice::KeepBoth
            << Outcome{Action::Change, {"a", "x | y"}};
        QTest::newRow("both: notes joined by a line")
            << MaybeTexts(Texts{"a", "x"}) << Texts{"b", "x"} << Choice::KeepBoth
            << Outcome{Action::Change, {"a\nb", "x"}};
        // An empty side brings no separator, so the note is "b" without a leading line break.
        QTest::newRow("both: mine empty takes theirs")
            << MaybeTexts(Texts{"", ""}) << Texts{"b", "y"} << Choice::KeepBoth << Outcome{Action::Change, {"b", "y"}};
        QTest::newRow("both: theirs empty keeps mine")
            << MaybeTexts(Texts{"a", "x"}) << Texts{"", "y"} << Choice::KeepBoth
            << Outcome{Action::Change, {"a", "x | y"}};
        // Joined, the notes would pass the width: nothing is cut, theirs is a record of its own.
        QTest::newRow("both: too long to join")
            << MaybeTexts(Texts{"123456", ""}) << Texts{"abcdef", ""} << Choice::KeepBoth
            << Outcome{Action::Add, {"abcdef", ""}};
        // 5 + 1 + 6 = 12, exactly the note width; the row before has one letter more, 13, and is
        // added instead.
        QTest::newRow("both: just fits")
            << MaybeTexts(Texts{"12345", ""}) << Texts{"abcdef", ""} << Choice::KeepBoth
            << Outcome{Action::Change, {"12345\nabcdef", ""}};
        // A surrogate pair is one character of the width.
        QTest::newRow("both: astral counts one")
            << MaybeTexts(Texts{QStringLiteral("\U0001F600\U0001F600\U0001F600"), ""})
            << Texts{QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"), ""}
            << Choice::KeepBoth
            << Outcome{Action::Change, {QStringLiteral("\U0001F600\U0001F600\U0001F600\n\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"), ""}};
        // "mine | more" is 11 characters against a width of 8. The words alone would be exactly 8,
        // so this row also shows that the separator counts. One field that does not fit is enough
        // to add the whole incoming pair, equal note included.
        QTest::newRow("both: comment too long")
            << MaybeTexts(Texts{"a", "mine"}) << Texts{"a", "more"} << Choice::KeepBoth
            << Outcome{Action::Add, {"a", "more"}};
        // Letter case in a note is the user's text: it differs.
        QTest::newRow("case of a note differs")
            << MaybeTexts(Texts{"Note", ""}) << Texts{"note", ""} << Choice::TakeTheirs
            << Outcome{Action::Change, {"note", ""}};
    }
    void outcomes()
    {
        QFETCH(MaybeTexts, mine);
        QFETCH(Texts, theirs);
        QFETCH(Choice, choice);
        QFETCH(Outcome, outcome);
        const Outcome got = LinkMerge::resolve(mine, theirs, choice, NoteWidth, CommentWidth);
        QCOMPARE(int(got.action), int(outcome.action));
        // Each text is compared on its own, so a failure shows which one is wrong.
        QCOMPARE(got.texts.memoData, outcome.texts.memoData);
        QCOMPARE(got.texts.comments, outcome.texts.comments);
        // The kind agrees with what the choices do.
        const LinkMerge::Kind kind = LinkMerge::classify(mine, theirs);
        // Both checks work in both directions: a differing pair must be classified as neither New
        // nor Identical. Testing has_value() first keeps the empty optional from being
        // dereferenced.
        QCOMPARE(kind == LinkMerge::Kind::New, !mine.has_value());
        QCOMPARE(kind == LinkMerge::Kind::Identical, mine.has_value() && *mine == theirs);
    }
};

QTEST_GUILESS_MAIN(TestLinkMerge)
#include "tst_linkmerge.moc"
