/*
 * Compares the link table with the cache and two list models after rows are inserted, changed and
 * removed, both when the database takes the write and when it refuses it. Each test opens its own
 * store in a temporary directory, loads the models it needs and only then lets them follow the
 * changes. The table, reread after the writes where its rows are compared, is the measure for the
 * others. Further tests cover rows hidden by a filter, writes made while a filter is still
 * searching, and IDs that no row has.
 */
#include "StoredLinks.h"
#include "links/LinkListModel.h"
#include "links/RecordListModel.h"
#include "store/DatabaseError.h"
#include "store/LinkCache.h"
#include "store/LinkChanges.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "store/SqliteDatabase.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Enough rows for start, middle and end to be different places: 0, 5 / 2 = 2 and 4.
constexpr int StartRows = 5;

QString linkOf(int i)
{
    return QStringLiteral("http://site%1.example/").arg(i);
}

// Only sets the fields. It runs inside the callback given to LinkChanges, which does the storing.
void writeLink(LinkTable &table, const QString &link)
{
    table.setFieldString(QStringLiteral("Link"), link);
    table.setFieldString(QStringLiteral("Comments"), QStringLiteral("about ") + link);
    table.setFieldBool(QStringLiteral("Enscript"), true);
}

} // namespace

// Each write through LinkChanges lands in the table first; then the signals carry it, by ID,
// to the cache (with its site-link index) and to both list models, which must all hold what
// the table holds afterwards.
class LinkChangesTest : public QObject
{
    Q_OBJECT

    QString m_oldCwd;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LinkTable> m_table;
    std::unique_ptr<LinkCache> m_cache;
    // Built over the table and the cache, so it is declared after them and would be destroyed
    // before them.
    std::unique_ptr<LinkChanges> m_changes;

    void openStore(int rows)
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // On failure this returns from openStore only; the calling test goes on.
        QVERIFY(m_dir->isValid());
        // The store is opened without being given a path, so the directory has to be current
        // before that.
        QDir::setCurrent(m_dir->path());
        m_table = std::make_unique<LinkTable>();
        m_cache = std::make_unique<LinkCache>();
        m_changes = std::make_unique<LinkChanges>(*m_table, *m_cache);
        LinkStore::OpenLinkStore(*m_table, *m_cache);
        for (int i = 0; i < rows; ++i)
            m_changes->insertRow([i](LinkTable &table) { writeLink(table, linkOf(i)); });
        m_table->RereadRows();
    }

    // A second connection makes the engine refuse one kind of write, as a full disk would.
    static void refuse(const char *operation)
    {
        SqliteDatabase db(QString::fromLatin1(LinkStore::DatabaseFile), SqliteDatabase::OpenMode::ExistingFile);
        // The filter's own reader may hold the file for a moment, as any second program's.
        db.waitWhileBusy(SqliteDatabase::BusyWaitMs);
        // The trigger becomes part of the database file, so the table's own connection obeys it
        // too. It fires before the row is touched, and ABORT undoes the statement and reports an
        // error. The operation is pasted into the SQL and must be INSERT, UPDATE or DELETE.
        db.exec(QByteArray("CREATE TRIGGER refuse BEFORE ") + operation
                + " ON LinkTable BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }

    template<typename Model>
    QStringList modelLinks(const Model &model, int column) const
    {
        QStringList links;
        for (int i = 0; i < model.rowCount(); ++i)
            links << model.data(model.index(i, column)).toString();
        return links;
    }

private slots:
    void init() { m_oldCwd = QDir::currentPath(); }

    void cleanup()
    {
        // The object that works on the table and the cache goes before them.
        m_changes.reset();
        m_table.reset();
        m_cache.reset();
        // Leaves the temporary directory before it is deleted, since some systems refuse to remove
        // a current directory.
        QDir::setCurrent(m_oldCwd);
        m_dir.reset();
    }

    void changesReachCacheAndModels_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("refused");
        // Two inserts and three places each for change and remove make 8 cases, and running them
        // with and without refusal makes 16 rows.
        for (const bool refused : {false, true}) {
            const char *tail = refused ? " refused" : "";
            QTest::addRow("insert into empty%s", tail) << "insert" << 0 << 0 << refused;
            // For an insert, at is the row number the new link is expected to get: 5 behind the
            // five rows 0 to 4.
            QTest::addRow("insert at end%s", tail) << "insert" << StartRows << StartRows << refused;
            for (const char *action : {"change", "remove"}) {
                QTest::addRow("%s start%s", action, tail) << action << StartRows << 0 << refused;
                QTest::addRow("%s middle%s", action, tail) << action << StartRows << StartRows / 2 << refused;
                QTest::addRow("%s end%s", action, tail) << action << StartRows << StartRows - 1 << refused;
            }
        }
    }

    void changesReachCacheAndModels()
    {
        QFETCH(QString, action);
        QFETCH(int, rows);
        QFETCH(int, at);
        QFETCH(bool, refused);
        openStore(rows);

        LinkListModel list(*m_table);
        list.loadAll();
        // Follows only after loading, so the model starts from the full list and then applies
        // single changes to it.
        list.follow(*m_changes);
        RecordListModel records(*m_table);
        records.load();
        records.follow(*m_changes);
        // The testers watch both models from here on and turn signals that do not fit the model's
        // state into test failures.
        QAbstractItemModelTester listTester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester recordsTester(&records, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(m_changes.get(), &LinkChanges::rowInserted);
        QSignalSpy changed(m_changes.get(), &LinkChanges::rowChanged);
        QSignalSpy removed(m_changes.get(), &LinkChanges::rowRemoved);
        QSignalSpy listInserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy listRemoved(&list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy listChanged(&list, &QAbstractItemModel::dataChanged);

        // Read every row first, so that a stale held row would show.
        const QStringList before = StoredLinks::links(*m_table);
        QCOMPARE(modelLinks(list, LinkListModel::LinkColumn), before);
        QCOMPARE(modelLinks(records, RecordListModel::LinkColumn), before);

        const QString newLink = QStringLiteral("http://new.example/*");
        // An insert has no ID beforehand; its 0 is not used.
        const qlonglong id = action == QLatin1String("insert") ? 0 : m_table->rowIds().at(at);
        // The trigger is added only now, because the inserts that filled the store would have been
        // refused as well.
        if (refused)
            refuse(action == QLatin1String("insert") ? "INSERT" : action == QLatin1String("change") ? "UPDATE" : "DELETE");
        auto write = [&](LinkTable &table) { writeLink(table, newLink); };
        try {
            if (action == QLatin1String("insert"))
                m_changes->insertRow(write);
            else if (action == QLatin1String("change"))
                QVERIFY(m_changes->changeRow(id, write));
            else
                QVERIFY(m_changes->removeRow(id));
            // Reached only if the write did not throw, which a refused write must do. The catch
            // checks the opposite, so each row allows one outcome.
            QVERIFY(!refused);
        } catch (const DatabaseError &) {
            QVERIFY(refused);
        }
        m_table->RereadRows();

        const QStringList after = StoredLinks::links(*m_table);
        // These are ordered lists, so a link in the wrong position fails as well as a missing one.
        QCOMPARE(StoredLinks::cacheLinks(*m_cache), after);
        QCOMPARE(modelLinks(list, LinkListModel::LinkColumn), after);
        QCOMPARE(modelLinks(records, RecordListModel::LinkColumn), after);
        QCOMPARE(list.listedCount(), int(after.size()));
        // The site-link index follows as well: the new link is a site link.
        const LinkMatch match = m_cache->match(QStringLiteral("http://new.example/page"));

        if (refused) {
            QCOMPARE(after, before);
            QVERIFY(!match.found());
            // Sizes cannot be negative, so a sum of 0 means that none of the signals came: a
            // failed write must not be announced.
            QCOMPARE(inserted.size() + changed.size() + removed.size(), 0);
            QCOMPARE(listInserted.size() + listRemoved.size() + listChanged.size(), 0);
            return;
        }
        // One signal in total. The branches below read the entry of the expected kind, which shows
        // that it was that one.
        QCOMPARE(inserted.size() + changed.size() + removed.size(), 1);
        if (action == QLatin1String("insert")) {
            // The new row is the last one, so its ID is the last in the table's list.
            QCOMPARE(inserted.at(0).at(0).toLongLong(), m_table->rowIds().last());
            QCOMPARE(inserted.at(0).at(1).toInt(), at);
            QCOMPARE(inserted.at(0).at(2).toString(), newLink);
            QCOMPARE(listInserted.size(), 1);
            // Argument 0 of rowsInserted and rowsRemoved is the parent index, and argument 1 is
            // the first row concerned.
            QCOMPARE(listInserted.at(0).at(1).toInt(), at);
            QCOMPARE(match, (LinkMatch{at, true}));
        } else if (action == QLatin1String("change")) {
            QCOMPARE(changed.at(0).at(0).toLongLong(), id);
            QCOMPARE(changed.at(0).at(1).toInt(), at);
            // A change carries the old link before the new one, and the old one must no longer
            // match in the cache.
            QCOMPARE(changed.at(0).at(2).toString(), linkOf(at));
            QCOMPARE(changed.at(0).at(3).toString(), newLink);
            QCOMPARE(listChanged.size(), 1);
            QCOMPARE(listChanged.at(0).at(0).toModelIndex().row(), at);
            QCOMPARE(match, (LinkMatch{at, true}));
            QVERIFY(!m_cache->match(linkOf(at)).found());
        } else {
            QCOMPARE(removed.at(0).at(0).toLongLong(), id);
            QCOMPARE(removed.at(0).at(1).toInt(), at);
            QCOMPARE(removed.at(0).at(2).toString(), linkOf(at));
            QCOMPARE(listRemoved.size(), 1);
            QCOMPARE(listRemoved.at(0).at(1).toInt(), at);
            QVERIFY(!m_cache->match(linkOf(at)).found());
        }
    }

    // A row that the filter hides is still one of the list's rows: deleting it takes it out of
    // them too, and changing it is read afresh once shown.
    void hiddenRowsFollowUnderAFilter()
    {
        openStore(StartRows);
        LinkListModel list(*m_table);
        list.loadAll();
        list.follow(*m_changes);
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);

        list.setFilter(linkOf(1));
        // The filter's answer comes later, so the test lets events run until it is there.
        QTRY_VERIFY(!list.filterPending());
        QCOMPARE(list.rowCount(), 1);
        // The filter shows only row 1, so rows 2 and 3, changed and removed here, are both hidden.
        const qlonglong changedId = m_table->rowIds().at(2);
        QVERIFY(m_changes->changeRow(changedId, [](LinkTable &table) { writeLink(table, QStringLiteral("http://c/")); }));
        QVERIFY(m_changes->removeRow(m_table->rowIds().at(3)));
        // rowCount counts the shown rows and listedCount all of them: still 1 shown, but 5 - 1 = 4
        // listed.
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.listedCount(), StartRows - 1);

        list.setFilter(QString());
        m_table->RereadRows();
        QCOMPARE(modelLinks(list, LinkListModel::LinkColumn), StoredLinks::links(*m_table));
        QCOMPARE(StoredLinks::cacheLinks(*m_cache), StoredLinks::links(*m_table));
        QCOMPARE(list.row(list.rowOfId(changedId)).caption, QStringLiteral("http://c/"));
    }

    // Rows written while the filter's text is searched: the answer, which counts the rows listed
    // when it began, shows the row stored meanwhile (as any row stored under a filter) and not
    // the one deleted meanwhile; the same text searched again finds the stored row by its text.
    void writesWhileTheFilterSearches()
    {
        openStore(StartRows);
        LinkListModel list(*m_table);
        list.loadAll();
        list.follow(*m_changes);
        // All five starting links contain this text, so any row missing from the answer is missing
        // because of the writes.
        list.setFilter(QStringLiteral("example"));
        // If the search were already over, the two writes below would not test what they are meant
        // to.
        QVERIFY(list.filterPending());
        const qlonglong gone = m_table->rowIds().at(1);
        QVERIFY(m_changes->removeRow(gone));
        const qlonglong added = m_changes->insertRow([](LinkTable &table) { writeLink(table, QStringLiteral("http://new/")); });
        QTRY_VERIFY(!list.filterPending());
        // Five matches, less the deleted row, plus the stored one make five again. The stored link
        // does not contain the filter text and stands last, at index 4.
        QCOMPARE(list.rowCount(), StartRows);
        QCOMPARE(list.rowOfId(gone), -1);
        QCOMPARE(list.idAt(StartRows - 1), added);

        // Upper case finds the lower-case link, so the search ignores case. Only the added row
        // contains this text.
        list.setFilter(QStringLiteral("NEW/"));
        QTRY_VERIFY(!list.filterPending());
        QCOMPARE(list.rowCount(), 1);
        QCOMPARE(list.idAt(0), added);
    }

    // A row gone from the table (another program deleted it) is neither written nor told.
    void aGoneRowIsNotWritten()
    {
        openStore(StartRows);
        QSignalSpy changed(m_changes.get(), &LinkChanges::rowChanged);
        QSignalSpy removed(m_changes.get(), &LinkChanges::rowRemoved);
        // One past the last ID, which no row in this store has.
        const qlonglong gone = m_table->rowIds().last() + 1;
        // A missing row is reported by a false result, not by an exception as a refused write is.
        QVERIFY(!m_changes->changeRow(gone, [](LinkTable &table) { writeLink(table, QStringLiteral("http://x/")); }));
        QVERIFY(!m_changes->removeRow(gone));
        QCOMPARE(changed.size() + removed.size(), 0);
        QCOMPARE(StoredLinks::cacheLinks(*m_cache), StoredLinks::links(*m_table));
    }
};

QTEST_MAIN(LinkChangesTest)
#include "tst_linkchanges.moc"
