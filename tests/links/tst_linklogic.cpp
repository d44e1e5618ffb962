/*
 * Tests the logic behind the link lists without opening a window: the effect and text of a drop,
 * the info text, the limits on a link's length and characters, and what the list models show. The
 * model tests use Store, which opens a real link table in a temporary folder. They change the
 * table first and then tell the model in a call of its own, so the state between the two can be
 * checked as well. Store moves the whole process into its folder, so these tests can't run side by
 * side in one process.
 */
#include "links/LinkDrop.h"
#include "links/LinkInfoText.h"
#include "links/LinkLimits.h"
#include "links/LinkListModel.h"

#include "links/RecordListModel.h"
#include "store/LinkCache.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "store/SqliteDatabase.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QMimeData>
#include <QTest>

namespace {

// A link table of its own in a temporary folder.
struct Store
{
    // Declared first so that it is destroyed last: the cache and the table are gone before the
    // folder is removed.
    QTemporaryDir dir;
    // Set before the constructor's body changes the folder, so it holds the one to go back to.
    QString oldCwd = QDir::currentPath();
    LinkTable table;
    LinkCache cache;

    explicit Store(const QStringList &links)
    {
        // OpenLinkStore gets no path and the database goes by a fixed file name, so the current
        // folder decides which file is opened. This has to come before the call.
        QDir::setCurrent(dir.path());
        LinkStore::OpenLinkStore(table, cache);
        for (const QString &link : links)
            add(link, QStringLiteral("note of ") + link, QStringLiteral("comment of ") + link);
    }

    // Leaves the folder before the members are destroyed, since some systems can't remove a folder
    // that is in use as the current one.
    ~Store() { QDir::setCurrent(oldCwd); }

    // Leaves the table on the new row, so a test can read its ID with RowId() right afterwards. No
    // model is told: a row added here is unlisted until appendRow or a load.
    void add(const QString &link, const QString &note, const QString &comments)
    {
        table.BeginInsert();
        table.setFieldString(QStringLiteral("Link"), link);
        table.setFieldString(QStringLiteral("MemoData"), note);
        table.setFieldString(QStringLiteral("Comments"), comments);
        table.PostRow();
    }
};

} // namespace

class TestLinkLogic : public QObject
{
    Q_OBJECT

private slots:
    // Shift gives a move if the source allows one. Otherwise the effect is a copy if allowed, else
    // none: a source that can only move gets IgnoreAction without Shift, never an unasked move.
    void chooseDropEffect_data()
    {
        QTest::addColumn<bool>("acceptable");
        QTest::addColumn<int>("possible");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("effect");
        const int copyMove = Qt::CopyAction | Qt::MoveAction;
        QTest::newRow("shift, move allowed") << true << copyMove << int(Qt::ShiftModifier) << int(Qt::MoveAction);
        QTest::newRow("no shift") << true << copyMove << int(Qt::NoModifier) << int(Qt::CopyAction);
        QTest::newRow("shift, copy only") << true << int(Qt::CopyAction) << int(Qt::ShiftModifier) << int(Qt::CopyAction);
        QTest::newRow("shift, move only") << true << int(Qt::MoveAction) << int(Qt::ShiftModifier) << int(Qt::MoveAction);
        QTest::newRow("move only, no shift") << true << int(Qt::MoveAction) << int(Qt::NoModifier) << int(Qt::IgnoreAction);
        QTest::newRow("control is not looked at") << true << copyMove << int(Qt::ControlModifier) << int(Qt::CopyAction);
        QTest::newRow("link never") << true << int(Qt::LinkAction) << int(Qt::ShiftModifier) << int(Qt::IgnoreAction);
        QTest::newRow("not acceptable") << false << copyMove << int(Qt::ShiftModifier) << int(Qt::IgnoreAction);
    }

    void chooseDropEffect()
    {
        QFETCH(bool, acceptable);
        QFETCH(int, possible);
        QFETCH(int, modifiers);
        QFETCH(int, effect);
        QCOMPARE(int(LinkDrop::ChooseDropEffect(acceptable, Qt::DropActions(possible),
                                                Qt::KeyboardModifiers(modifiers))),
                 effect);
    }

    void droppedTextUpToZeroAndWhole()
    {
        QMimeData data;
        // The text ends at the first zero character, as a C string would, so "junk" is dropped.
        data.setText(QStringLiteral("http://a.example/x") + QChar(u'\0') + QStringLiteral("junk"));
        QVERIFY(LinkDrop::isAcceptable(data));
        QCOMPARE(LinkDrop::ReadDroppedText(data), QStringLiteral("http://a.example/x"));
        // 17 + 5000 = 5017 characters, far more than a link may have. Reading a drop doesn't
        // shorten it; the limit is LinkLimits' business.
        const QString long_ = QStringLiteral("http://b.example/") + QString(5000, u'q');
        data.setText(long_);
        QCOMPARE(LinkDrop::ReadDroppedText(data), long_);

        QMimeData picture;
        picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
        QVERIFY(!LinkDrop::isAcceptable(picture));
    }

    void infoTextWithEmptyComment()
    {
        const QString text = LinkInfoText::build(QStringLiteral("http://a"), QStringLiteral("note"), QString(),
                                                 QStringLiteral("No"), QStringLiteral("Yes"));
        // The lines end in line feed and then carriage return, in that order. An empty comment
        // still gets its line end, which is why two stand together after its heading.
        QCOMPARE(text, QStringLiteral("---Link---\n\rhttp://a\n\r---Text---\n\rnote\n\r---Comments---\n\r\n\r"
                                      "---Disable ---\n\rNo\n\r---Enscript---\n\rYes"));
        // The five headings and the first four values each end a line, which makes nine; the last
        // value has no line end. Removing the carriage returns must leave these nine as they are.
        QCOMPARE(LinkInfoText::onScreen(text).count(QLatin1Char('\n')), 9);
        QVERIFY(!LinkInfoText::onScreen(text).contains(QLatin1Char('\r')));
    }

    // An empty message means the texts are accepted. The first row sits exactly on the limits of
    // 150, 250 and 150, and the refused link and comment are one over, so an off-by-one error
    // would show.
    void limits_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("comments");
        QTest::addColumn<QString>("message");
        const QString clef = QString::fromUcs4(U"\U0001D11E"); // two UTF-16 units, one character
        QTest::newRow("all at their widths") << QString(150, u'l') << QString(250, u'n') << QString(150, u'c') << QString();
        // 150 clefs are 300 UTF-16 units, so a check by QString::size() would refuse them. Counted
        // as characters they just fit.
        QTest::newRow("wide characters count once") << clef.repeated(150) << QString() << QString() << QString();
        QTest::newRow("link") << QString(151, u'l') << QString() << QString()
                              << QStringLiteral("Link is too long: at most 150 characters can be stored, it has 151.");
        QTest::newRow("note") << QStringLiteral("x") << QString(300, u'n') << QString()
                              << QStringLiteral("Text is too long: at most 250 characters can be stored, it has 300.");
        QTest::newRow("comments") << QStringLiteral("x") << QString() << QString(151, u'c')
                                  << QStringLiteral("Comments is too long: at most 150 characters can be stored, it has 151.");
    }

    void limits()
    {
        QFETCH(QString, link);
        QFETCH(QString, note);
        QFETCH(QString, comments);
        QFETCH(QString, message);
        QCOMPARE(LinkLimits::check(link, note, comments), message);
    }

    // The second column is the link after trimming, and the check is made on that. So a tab or
    // line end around the link is removed and does no harm, while one inside it is kept and
    // refused.
    void linkCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "http://a/" << "http://a/" << false;
        QTest::newRow("blanks around") << " \t http://a/ \r\n" << "http://a/" << false;
        QTest::newRow("inner blank stays") << " http://a/b c " << "http://a/b c" << false;
        QTest::newRow("two lines") << "http://a/\nhttp://b/" << "http://a/\nhttp://b/" << true;
        QTest::newRow("carriage return") << "http://a/\rb" << "http://a/\rb" << true;
        QTest::newRow("tab inside") << "http://a/\tb" << "http://a/\tb" << true;
        QTest::newRow("escape") << "http://a/\x1b" << "http://a/\x1b" << true;
        QTest::newRow("delete") << "http://a/\x7f" << "http://a/\x7f" << true;
        // U+2028 is a separator and not a control character in Unicode, so a test for control
        // characters alone would let it through.
        QTest::newRow("line separator") << QStringLiteral("http://a/\u2028b") << QStringLiteral("http://a/\u2028b") << true;
        QTest::newRow("non-ASCII letters") << QStringLiteral("http://\u00e9t\u00e9/") << QStringLiteral("http://\u00e9t\u00e9/") << false;
    }

    void linkCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        QCOMPARE(LinkLimits::trimmedLink(typed), stored);
        const QString message = LinkLimits::checkLinkCharacters(stored);
        // For an accepted link the message must be empty, so its wording is looked at only when
        // the link is refused.
        QCOMPARE(!message.isEmpty(), refused);
        if (refused)
            QVERIFY2(message.startsWith(QLatin1String("Link ")), qPrintable(message));
    }

    // A row keeps its own link in other case, even beside an equal one; it cannot take another's.
    void takenByAnotherRow()
    {
        // Rows 0 and 1 hold the same link in different case, a state the table allows.
        Store store({"http://h/a", "HTTP://H/A", "http://h/b"});
        LinkListModel model(store.table);
        // Made before the rows are loaded so that it watches the model's signals from the start.
        // In this mode a broken model rule counts as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.loadAll();
        const auto id = [&model](int row) { return model.idAt(row); };
        // ID 0 belongs to no row, so it stands for a link about to be added: any row with that
        // link takes it.
        QVERIFY(model.takenByAnotherRow(QStringLiteral("http://H/B"), 0));
        QVERIFY(!model.takenByAnotherRow(QStringLiteral("http://h/c"), 0));
        QVERIFY(model.takenByAnotherRow(QStringLiteral("http://h/A"), id(2)));
        QVERIFY(!model.takenByAnotherRow(QStringLiteral("HTTP://h/b"), id(2)));
        // Row 1 may keep its link though row 0 has an equal one. A row's own link is accepted
        // first, whatever the others hold; otherwise such a row could no longer be edited.
        QVERIFY(!model.takenByAnotherRow(QStringLiteral("Http://H/a"), id(1)));
        QVERIFY(model.takenByAnotherRow(QStringLiteral("http://h/b"), id(1)));
        // The second argument names a row to pass over. Without it the search would find row 0.
        QCOMPARE(model.findCaption(QStringLiteral("http://h/a"), id(0)), id(1));
    }

    // The caption search follows the table's index through appends, renames and removals,
    // and sees only the listed rows.
    void captionSearch()
    {
        Store store({"http://A", "http://b", "http://a"});
        LinkListModel model(store.table);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.loadAll();
        const QList<qlonglong> ids = store.table.rowIds();
        // Rows 0 and 2 both match, and the earlier one is returned.
        QCOMPARE(model.findCaption(QStringLiteral("HTTP://a")), ids[0]);
        // An ID of 0 means that nothing was found.
        QCOMPARE(model.findCaption(QStringLiteral("http://c")), 0);

        // DeleteRow and BeginEdit work on the table's current row, so LocateId has to come first.
        QVERIFY(store.table.LocateId(ids[0]));
        store.table.DeleteRow();
        model.removeRow(0);
        // With row 0 gone the search must go on to the other equal link, and not report that none
        // is left.
        QCOMPARE(model.findCaption(QStringLiteral("http://a")), ids[2]);
        QVERIFY(store.table.LocateId(ids[2]));
        store.table.BeginEdit();
        store.table.setFieldString(QStringLiteral("Link"), QStringLiteral("http://c"));
        store.table.PostRow();
        // The row listed third is now at 1, since the removal moved it up. Both the old caption
        // and the new one are looked up below, as the index has to drop the one and take the
        // other.
        model.rowChanged(1);
        QCOMPARE(model.findCaption(QStringLiteral("http://a")), 0);
        QCOMPARE(model.findCaption(QStringLiteral("http://C")), ids[2]);
        QCOMPARE(model.data(model.index(1, LinkListModel::LinkColumn)).toString(), QStringLiteral("http://c"));
        store.add("http://a", "", "");
        QCOMPARE(model.findCaption(QStringLiteral("http://A")), 0);   // stored, not yet listed
        QCOMPARE(model.appendRow(store.table.RowId()), 2);
        // The same search failed two steps earlier. Listing the row, not storing it, is what makes
        // it found.
        QCOMPARE(model.findCaption(QStringLiteral("http://A")), store.table.RowId());
        QCOMPARE(model.rowCount(), 3);
    }

    // Rows read on demand equal the rows in the file, at the start, middle and end of a large
    // table, whichever was read before; the table's cursor does not move.
    void rowsReadOnDemand_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 1500;
        QTest::newRow("last") << 2999;
    }

    void rowsReadOnDemand()
    {
        QFETCH(int, row);
        Store store({});
        {
            // Another program's rows, in one transaction.
            SqliteDatabase db(QString::fromLatin1(LinkStore::DatabaseFile), SqliteDatabase::OpenMode::ExistingFile);
            // The filter's own reader may hold the file for a moment, as any second program's.
            db.waitWhileBusy(SqliteDatabase::BusyWaitMs);
            // i runs from 0 to 2999, which gives 3000 rows, and row i has i in all its texts. A
            // row read from the wrong place would therefore show. Columns not named take their
            // defaults.
            db.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
                    "INSERT INTO LinkTable (Link, MemoData, Comments) "
                    "SELECT 'http://' || i || '.example/', 'note of ' || i, 'comment of ' || i FROM n");
        }
        // The rows came through another connection, so the table has to read its row list anew
        // before a model is built on it.
        store.table.RereadRows();
        QList<LinkRecord> file;
        store.table.forEachRow([&file](const LinkRecord &r) { file.append(r); });
        // Puts the cursor on the second row, a place that none of the rows read below has, so a
        // read that moves the cursor is noticed at the end.
        store.table.GoFirst();
        store.table.GoNext();
        LinkListModel model(store.table);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.loadAll();
        QCOMPARE(model.rowCount(), 3000);
        // Reads the row, then one far from it, then the row again: for 1500 the order is 1500, 0,
        // 1500. The row must come out right both when first read and after a jump elsewhere.
        for (const int at : {row, row == 0 ? 2999 : 0, row}) {
            const LinkListRow r = model.row(at);
            QCOMPARE(r.id, file[at].id);
            QCOMPARE(r.caption, file[at].link);
            QCOMPARE(r.note, file[at].memoData);
            QCOMPARE(model.data(model.index(at, LinkListModel::NotesColumn)).toString(), file[at].comments);
        }
        RecordListModel records(store.table);
        QAbstractItemModelTester recordTester(&records, QAbstractItemModelTester::FailureReportingMode::QtTest);
        records.load();
        QCOMPARE(records.row(row).link, file[row].link);
        QCOMPARE(records.row(row).note, file[row].memoData);
        QCOMPARE(records.data(records.index(row, RecordListModel::LinkColumn)).toString(), file[row].link);
        // RowNumber counts from 1, so 2 is the row at index 1 in the file list.
        QCOMPARE(store.table.RowNumber(), 2);
        QCOMPARE(store.table.fieldAsString(QStringLiteral("Link")), file[1].link);
    }

    // The filter narrows to the rows whose link, note or comment holds the text in any case;
    // the caption search and the count still see every listed row.
    void filter_data()
    {
        // The numbers are places in the table, counted from 0, and not IDs.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("empty: all") << "" << QList<int>{0, 1, 2, 3};
        QTest::newRow("link, other case") << "ALPHA" << QList<int>{0};
        QTest::newRow("note") << "second note" << QList<int>{1};
        QTest::newRow("comment") << "Gamma-C" << QList<int>{2};
        // Row 1 has the x in its note, row 2 in its comment, and rows 0 and 3 in their links.
        // Together they show that all three columns are searched.
        QTest::newRow("in all three columns") << "x" << QList<int>{0, 1, 2, 3};
        // Needs case folding beyond ASCII, which SQLite's built-in LIKE doesn't do.
        QTest::newRow("non-ASCII, other case") << QStringLiteral("\u00c9T\u00c9") << QList<int>{3};
        QTest::newRow("no match") << "nowhere" << QList<int>{};
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, shown);
        Store store({});
        store.add("http://alpha.x/", "first", "a");
        store.add("http://beta/", "Second Note x", "b");
        store.add("http://gamma/", "third", "gamma-c x");
        store.add(QStringLiteral("http://\u00e9t\u00e9.x/"), "fourth", "d");
        LinkListModel model(store.table);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.loadAll();
        const QList<qlonglong> all = store.table.rowIds();
        model.setFilter(text);
        // The result can arrive later through the event loop. QTRY_VERIFY handles events while it
        // waits; reading the rows at once could show the list from before the filter.
        QTRY_VERIFY(!model.filterPending());
        QList<int> rows;
        for (int i = 0; i < model.rowCount(); ++i)
            rows << int(all.indexOf(model.idAt(i)));
        QCOMPARE(rows, shown);
        QCOMPARE(model.listedCount(), 4);
        QCOMPARE(model.findCaption(QStringLiteral("HTTP://BETA/")), all[1]);

        // A row stored while filtered is shown; a removed one leaves the list.
        store.add("http://new/", "", "");
        // The new row is shown even if it doesn't match, as with "nowhere": the list then has just
        // this one row.
        model.appendRow(store.table.RowId());
        QCOMPARE(model.rowCount(), shown.size() + 1);
        QCOMPARE(model.idAt(model.rowCount() - 1), store.table.RowId());
        const qlonglong first = model.idAt(0);
        // The number is a place among the shown rows. With "Gamma-C" it removes the table's third
        // row, and with "nowhere" the row just added.
        model.removeRow(0);
        QCOMPARE(model.listedCount(), 4);
        model.setFilter(QString());
        // 4 listed, 1 appended and 1 removed leave 4. An empty filter takes effect at once, so
        // there is no wait here.
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.rowOfId(first), -1);
        // Nothing stored changed.
        QCOMPARE(store.table.RowCount(), 5);
    }
};

// The application object made here lets QTRY_VERIFY handle the events that a pending filter waits
// for.
QTEST_MAIN(TestLinkLogic)
#include "tst_linklogic.moc"
