/*
 * Exercises the link database from start-up to damage: building or opening it, moving a cursor,
 * editing rows, and sharing the file with other connections. A test usually calls reopen(),
 * changes rows by a begin, set and post sequence, then opens the store again or reads it over a
 * second connection, so that what the table holds in memory is checked against the file. Paths are
 * relative, so the tests depend on init() having made a fresh temporary folder current. Cursor
 * rows count from 1, with -1 for the end or a row being inserted, while cache positions count from
 * 0.
 */
#include "StoredLinks.h"
#include "store/DatabaseError.h"
#include "store/LinkCache.h"
#include "store/LinkSchema.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "store/SqliteDatabase.h"

#include "store/LinkRecord.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <memory>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A relative path, resolved when a file is opened, so it points into whichever temporary folder
// init() made current.
const QString DbFile = QString::fromLatin1(LinkStore::DatabaseFile);

// Values for one row as addRow() writes them. The flags default to false, so a test that cares
// about links alone gives just the texts.
struct Link
{
    QString link;
    QString memo;
    QString comments;
    bool disable = false;
    bool enscript = false;
};

// Adds a row the way the link manager does.
void addRow(LinkTable &table, const Link &row, const QDateTime &registered = QDateTime::currentDateTime())
{
    // Fields can be set between a Begin call and PostRow; outside that setFieldString raises
    // DatabaseError. PostRow stores the row, and the reread then shows it as the file has it.
    table.BeginInsert();
    table.setFieldString("MemoData", row.memo);
    table.setFieldString("Link", row.link);
    table.setFieldString("Comments", row.comments);
    table.setFieldBool("Enscript", row.enscript);
    table.setFieldBool("Disable", row.disable);
    table.setFieldDateTime("DateRegistered", registered);
    table.PostRow();
    table.RereadRows();
}

void addLinks(LinkTable &table, const QStringList &links)
{
    // IDs are handed out in the order of posting, so the list order becomes the row order that
    // tests count on.
    for (const QString &link : links)
        addRow(table, { link, {}, {} });
}

// Puts the cursor on the 0-based row `index` (the row count puts it at the end).
void moveTo(LinkTable &table, int index)
{
    // With two rows, index 0 takes no step, 1 lands on the second row, and 2 steps past it to the
    // end.
    table.GoFirst();
    for (int i = 0; i < index; ++i)
        table.GoNext();
}

QByteArray bytesOf(const QString &path)
{
    // A file that cannot be opened gives the same empty array as an empty file, so a caller that
    // must tell them apart checks existence itself.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariant storedValue(const QByteArray &sql)
{
    // A connection of its own sees what was committed, not what m_table holds. The statement is
    // declared after the database and so is destroyed first, before the connection it belongs to.
    SqliteDatabase db(DbFile, SqliteDatabase::OpenMode::ExistingFile);
    SqliteStatement statement = db.prepare(sql);
    return statement.step() ? statement.column(0) : QVariant();
}

} // namespace

// Each test function and data row runs between init() and cleanup(), so none sees another's files.
// m_table and m_cache are null until a test calls reopen().
class TestLinkStore : public QObject
{
    Q_OBJECT

private:
    QString m_startDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Replaced as a pair by reopen(); after start-up neither follows changes made to the other.
    std::unique_ptr<LinkTable> m_table;
    std::unique_ptr<LinkCache> m_cache;

    // Opens the store in the current (temporary) folder afresh, as a new start would.
    void reopen()
    {
        // Assigning destroys the previous table before the store is opened again, which matters
        // where the open needs the file to itself. If OpenLinkStore throws, the new objects stay
        // in place for the test to inspect.
        m_table = std::make_unique<LinkTable>();
        m_cache = std::make_unique<LinkCache>();
        LinkStore::OpenLinkStore(*m_table, *m_cache);
    }

private slots:
    void initTestCase()
    {
        m_startDir = QDir::currentPath();
        // A zone away from UTC, so that storing local time is told apart from storing UTC.
        qputenv("TZ", "Asia/Kolkata");
        // tzset makes the C library take up the new TZ. This has to come before any test works
        // with local time.
        tzset();
    }

    void init()
    {
        // init() also runs ahead of each data row, so every row starts in an empty folder.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }

    void cleanup()
    {
        // The table goes first, so that it no longer has the database in the folder open, and the
        // current folder is moved away before the temporary one is deleted.
        m_table.reset();
        m_cache.reset();
        QDir::setCurrent(m_startDir);
        m_dir.reset();
    }

    // What Purlnote makes is private: the folder 0700, the database file 0600 and, following it,
    // the engine's -wal and -shm files. What was there before keeps its mode.
    void createsFolderFileAndTable_data()
    {
        QTest::addColumn<int>("folderBefore");  // the mode of a Data folder made before; 0: none
        QTest::addColumn<int>("fileBefore");    // the mode of a link table made before; 0: none
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::newRow("empty folder") << 0 << 0 << 0700 << 0600;
        QTest::newRow("Data without the file") << 0755 << 0 << 0755 << 0600;
        // The engine gives its side files the mode of the database, so a 0644 file must show 0644
        // on all three.
        QTest::newRow("Data and the file by another program") << 0755 << 0644 << 0755 << 0644;
    }

    void createsFolderFileAndTable()
    {
        QFETCH(int, folderBefore);
        QFETCH(int, fileBefore);
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        const QString marker = QStringLiteral("Data/keep.txt");
        if (folderBefore != 0) {
            QVERIFY(QDir().mkdir("Data"));
            // mkdir is subject to the umask, so the mode is set explicitly to get exactly the bits
            // of the data row.
            QVERIFY(::chmod("Data", mode_t(folderBefore)) == 0);
            QFile file(marker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (fileBefore != 0) {
            {
                SqliteDatabase db(DbFile, SqliteDatabase::OpenMode::CreateFile);
                db.exec(LinkSchema::createTableStatement());
            }
            QVERIFY(::chmod(QFile::encodeName(DbFile).constData(), mode_t(fileBefore)) == 0);
        }
        const auto modeOf = [](const QString &path) {
            struct stat info {};
            // The mask drops the file type bits and keeps the permissions; -1 stands for a missing
            // file and equals no expected mode.
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
        };

        reopen();

        QVERIFY(QFileInfo(DbFile).isFile());
        // The marker survives just where the folder was there before, which shows that an existing
        // folder is used and not rebuilt.
        QCOMPARE(QFile::exists(marker), folderBefore != 0);
        QCOMPARE(modeOf("Data"), folderMode);
        QVERIFY(m_table->isOpen());
        QCOMPARE(m_table->RowCount(), 0);
        QVERIFY(m_table->AtEnd());
        QCOMPARE(m_table->RowNumber(), -1);
        QCOMPARE(m_cache->count(), 0);

        const QStringList names { "ID", "HeaderType", "TypeOfLink", "Enscript", "Disable",
                                  "Link", "MemoData", "Comments", "DateRegistered", "Picture" };
        using K = LinkTable::FieldKind;
        const QList<K> kinds { K::AutoIncrement, K::Float, K::Float, K::Flag, K::Flag,
                               K::Text, K::Text, K::Text, K::DateTime, K::Blob };
        QStringList gotNames;
        QList<K> gotKinds;
        for (int i = 0; i < m_table->fieldCount(); ++i) {
            gotNames << m_table->fieldName(i);
            gotKinds << m_table->fieldKind(i);
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotKinds, kinds);

        // Once the table has written, the engine's files are there beside the database.
        addRow(*m_table, { "http://a.example/", "note", "comment", false, false }, QDateTime::currentDateTime());
        for (const QString &file : { DbFile, DbFile + "-wal", DbFile + "-shm" })
            QCOMPARE(modeOf(file), fileMode);
    }

    void unusableFolderRaisesEngineError()
    {
        QFile blocker("Data");  // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QVERIFY_THROWS_EXCEPTION(DatabaseError, reopen());
        // reopen() put the new objects in place before the exception, so both can still be asked.
        QVERIFY(!m_table->isOpen());
        QCOMPARE(m_cache->count(), 0);
    }

    void createDatabase_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("existingSql");  // builds a database already there; null: none
        QTest::addColumn<QByteArray>("existing");     // else contents of a file already there
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("new file") << "new.db" << QByteArray() << QByteArray() << true;
        QTest::newRow("existing database kept")
            << "old.db" << QByteArray("CREATE TABLE t (x); INSERT INTO t VALUES (1)") << QByteArray() << false;
        QTest::newRow("existing other file kept") << "old.db" << QByteArray() << QByteArray("keep me") << false;
        QTest::newRow("missing folder") << "nowhere/new.db" << QByteArray() << QByteArray() << false;
    }

    void createDatabase()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, existingSql);
        QFETCH(QByteArray, existing);
        QFETCH(bool, succeeds);
        if (!existingSql.isNull()) {
            // The temporary connection is destroyed at the end of its statement, so the bytes read
            // next are those of a closed file. They overwrite the fetched value, and from there
            // both kinds of existing file are checked alike.
            SqliteDatabase(path, SqliteDatabase::OpenMode::CreateFile).exec(existingSql);
            existing = bytesOf(path);
        } else if (!existing.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(existing);
        }

        const QString error = LinkStore::CreateDatabase(path);

        // CreateDatabase reports failure by its text; an empty string means success.
        QCOMPARE(error.isEmpty(), succeeds);
        if (succeeds) {
            SqliteDatabase db(path, SqliteDatabase::OpenMode::ExistingFile);
            // SQLite does not look at the contents on opening, so a query is needed to prove the
            // file. A zero-length file would pass it as an empty database, hence the size check
            // after it.
            db.exec("SELECT count(*) FROM sqlite_master");  // throws unless it is a database
            QVERIFY(QFileInfo(path).size() > 0);
        } else if (!existing.isNull()) {
            // A refused call leaves an existing file byte for byte the same, and makes none where
            // the folder is missing.
            QCOMPARE(bytesOf(path), existing);
        } else {
            QVERIFY(!QFile::exists(path));
        }
    }

    void reopenKeepsRowsInIdOrder()
    {
        reopen();
        const QDateTime registered(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
        addRow(*m_table, { "http://a.example/", "note a", "comment a", true, false }, registered);
        // Links equal but for case, and even equal links, stay separate rows; the cache must list
        // all four without merging.
        addLinks(*m_table, { "http://b.example/", "HTTP://A.EXAMPLE/", "http://a.example/" });

        reopen();

        QCOMPARE(StoredLinks::cacheLinks(*m_cache), QStringList({ "http://a.example/", "http://b.example/",
                                               "HTTP://A.EXAMPLE/", "http://a.example/" }));
        QVERIFY(m_table->AtEnd());  // the cache fill leaves the cursor at the end
        QCOMPARE(m_table->RowCount(), 4);

        // Starting from 0 with a strict comparison requires IDs that are positive and rising along
        // the walk.
        double lastId = 0;
        int number = 0;
        for (m_table->GoFirst(); !m_table->AtEnd(); m_table->GoNext()) {
            QCOMPARE(m_table->RowNumber(), ++number);
            QVERIFY(m_table->fieldAsFloat("ID") > lastId);
            lastId = m_table->fieldAsFloat("ID");
        }

        m_table->GoFirst();
        QCOMPARE(m_table->fieldAsString("MemoData"), "note a");
        QCOMPARE(m_table->fieldAsString("Comments"), "comment a");
        QCOMPARE(m_table->fieldAsBool("Disable"), true);
        QCOMPARE(m_table->fieldAsBool("Enscript"), false);
        QCOMPARE(m_table->fieldAsDateTime("DateRegistered"), registered);
        // Columns that addRow() never writes must stay null, not turn into 0 or an empty blob.
        for (const char *untouched : { "HeaderType", "TypeOfLink", "Picture" })
            QVERIFY2(m_table->fieldIsNull(untouched), untouched);
    }

    void cutsTextsToWidth_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");

        const QString emoji = QStringLiteral("\U0001F600");  // two UTF-16 units, four UTF-8 bytes
        const QString e = QStringLiteral("\u00E9");           // two UTF-8 bytes
        QTest::newRow("Link of 200") << "Link" << QString(200, 'x') << QString(150, 'x');
        QTest::newRow("Link of 150 kept") << "Link" << QString(150, 'x') << QString(150, 'x');
        QTest::newRow("MemoData of 300") << "MemoData" << QString(300, 'm') << QString(250, 'm');
        QTest::newRow("Comments of 151") << "Comments" << QString(151, 'c') << QString(150, 'c');
        // 149 letters and the emoji make 150 characters but 151 UTF-16 units. Cutting at 150 units
        // would leave half a surrogate pair, so the cut has to count code points.
        QTest::newRow("emoji as 150th character")
            << "Link" << QString(149, 'a') + emoji + "tail" << QString(149, 'a') + emoji;
        QTest::newRow("151 emoji") << "Link" << emoji.repeated(151) << emoji.repeated(150);
        QTest::newRow("two-byte letters") << "MemoData" << e.repeated(260) << e.repeated(250);
        QTest::newRow("short text kept") << "Comments" << QStringLiteral("\u65E5\u672C") << QStringLiteral("\u65E5\u672C");
    }

    void cutsTextsToWidth()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        reopen();

        m_table->BeginInsert();
        m_table->setFieldString(column, text);
        QCOMPARE(m_table->fieldAsString(column), stored);  // cut as it is written into the row
        m_table->PostRow();

        reopen();
        m_table->GoFirst();
        QCOMPARE(m_table->fieldAsString(column), stored);
        // The cast returns the stored bytes without decoding, so an incomplete UTF-8 sequence at
        // the cut would show.
        const QByteArray rawSql = "SELECT CAST(" + column.toLatin1() + " AS BLOB) FROM LinkTable";
        QCOMPARE(storedValue(rawSql).toByteArray(), stored.toUtf8());
    }

    void nullColumnsRead()
    {
        reopen();
        m_table->BeginInsert();
        m_table->PostRow();  // an explicit post stores the row even with nothing written
        m_table->RereadRows();
        QCOMPARE(m_table->RowCount(), 1);

        m_table->GoFirst();
        // The engine still assigns an ID. The other columns read as empty values, so fieldIsNull
        // is what tells a null from a stored false or zero.
        QVERIFY(m_table->fieldAsFloat("ID") > 0);
        for (const char *text : { "Link", "MemoData", "Comments" })
            QCOMPARE(m_table->fieldAsString(text), QString());
        QCOMPARE(m_table->fieldAsBool("Disable"), false);
        QCOMPARE(m_table->fieldAsBool("Enscript"), false);
        QCOMPARE(m_table->fieldAsFloat("HeaderType"), 0.0);
        QCOMPARE(m_table->fieldAsFloat("TypeOfLink"), 0.0);
        QVERIFY(!m_table->fieldAsDateTime("DateRegistered").isValid());
        QVERIFY(m_table->fieldIsNull("DateRegistered"));
        QVERIFY(!m_table->fieldIsNull("ID"));
    }

    void dateTimeStoredAsLocalTime()
    {
        // Five and a half hours ahead, this instant becomes 05:29:58.007 on the next day, so a
        // stored UTC text would differ in both day and time; the 7 milliseconds need their leading
        // zeros.
        const QDateTime utc(QDate(2023, 11, 2), QTime(23, 59, 58, 7), Qt::UTC);
        QVERIFY2(utc.toLocalTime().offsetFromUtc() != 0, "test needs a local zone away from UTC");
        reopen();
        addRow(*m_table, { "http://d.example/", {}, {} }, utc);

        reopen();
        m_table->GoFirst();
        QCOMPARE(m_table->fieldAsDateTime("DateRegistered"), utc);
        // Equal QDateTime values may have different time specs, since they compare as instants, so
        // the spec is checked separately.
        QCOMPARE(m_table->fieldAsDateTime("DateRegistered").timeSpec(), Qt::LocalTime);
        QCOMPARE(storedValue("SELECT DateRegistered FROM LinkTable").toString(),
                 utc.toLocalTime().toString("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    }

    void locateLink_data()
    {
        QTest::addColumn<int>("start");        // row the cursor stands on first; 5 is the end
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("rowNumber");    // afterwards

        QTest::newRow("found further on") << 0 << "http://c.example/" << true << 3;
        QTest::newRow("found earlier") << 2 << "http://a.example/" << true << 1;
        // The cursor starts on row 4, which holds this exact text, yet row 2 is expected: the
        // search takes the first match in the table, ignoring case, not the nearest to the cursor.
        QTest::newRow("first of two links equal ignoring case") << 3 << "http://b.example/" << true << 2;
        QTest::newRow("other letter case") << 0 << "HTTP://C.EXAMPLE/" << true << 3;
        QTest::newRow("letters beyond A to Z") << 0 << "http://XN.example/\u00E4\u03C3" << true << 5;
        QTest::newRow("missing keeps the row") << 1 << "http://z.example/" << false << 2;
        // Five rows make index 5 the end, and a failed search must leave the cursor there.
        QTest::newRow("missing keeps the end") << 5 << "http://z.example/" << false << -1;
        QTest::newRow("part of a link is no match") << 2 << "http://a.example" << false << 3;
    }

    void locateLink()
    {
        QFETCH(int, start);
        QFETCH(QString, link);
        QFETCH(bool, found);
        QFETCH(int, rowNumber);
        reopen();
        addLinks(*m_table, { "http://a.example/", "http://B.example/", "http://c.example/", "http://b.example/",
                             "http://xn.example/\u00C4\u03A3" });
        moveTo(*m_table, start);

        QCOMPARE(m_table->LocateLink(link), found);
        QCOMPARE(m_table->RowNumber(), rowNumber);
        QCOMPARE(m_table->AtEnd(), rowNumber == -1);
        if (found)
            QCOMPARE(m_table->fieldAsString("Link").compare(link, Qt::CaseInsensitive), 0);
    }

    // A row found by its ID, where links equal but for case would find the first of them.
    void locateId()
    {
        reopen();
        addLinks(*m_table, { "http://h/a", "HTTP://H/A", "http://h/c" });
        QList<qlonglong> ids;
        for (m_table->GoFirst(); !m_table->AtEnd(); m_table->GoNext())
            ids << m_table->RowId();
        QCOMPARE(ids.size(), 3);
        // At the end RowId is 0, a value none of the stored rows has, and LocateId(0) accordingly
        // finds nothing.
        QCOMPARE(m_table->RowId(), 0);   // at the end
        QVERIFY(m_table->LocateId(ids[1]));
        QCOMPARE(m_table->RowNumber(), 2);
        QCOMPARE(m_table->fieldAsString("Link"), QStringLiteral("HTTP://H/A"));
        // One past the highest ID is not in the table; a failed search must not move the cursor
        // off row 2.
        QVERIFY(!m_table->LocateId(ids[2] + 1));
        QVERIFY(!m_table->LocateId(0));
        QCOMPARE(m_table->RowId(), ids[1]);   // the cursor stayed
        m_table->DeleteRow();
        QVERIFY(!m_table->LocateId(ids[1]));
        QCOMPARE(m_table->RowId(), ids[2]);
    }

    void locateLinkFollowsChanges_data()
    {
        QTest::addColumn<QString>("change");   // "edit <row> <link>", "delete <row>" or "insert <link>"; rows from 1
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("rowNumber");    // -1: not found

        QTest::newRow("edited row found by its new link") << "edit 1 z" << "z" << 1;
        // The rows start as a, b, A. With row 1 now z, the first match for a is the A in row 3.
        QTest::newRow("edited row no longer found by its old link") << "edit 1 z" << "a" << 3;
        QTest::newRow("edit to a later row's link finds the earlier row") << "edit 3 B" << "b" << 2;
        QTest::newRow("edit of the letter case only keeps the row first") << "edit 1 A" << "a" << 1;
        QTest::newRow("edit of a later equal row leaves the first") << "edit 3 z" << "A" << 1;
        QTest::newRow("deleted row gives way to the later equal one") << "delete 1" << "a" << 2;
        QTest::newRow("deleted only row is not found") << "delete 2" << "b" << -1;
        // Row 1 is gone and b has moved up from 2 to 1, so a search must give the shifted
        // position.
        QTest::newRow("rows after a deleted one found in their new place") << "delete 1" << "B" << 1;
        // The rows become a, b, A, B, and the earlier b in row 2 still wins.
        QTest::newRow("inserted equal link stays behind the first") << "insert B" << "b" << 2;
        QTest::newRow("inserted new link found") << "insert c" << "C" << 4;
    }

    // The rows change after a first LocateLink and without a reread, as the link manager does it.
    void locateLinkFollowsChanges()
    {
        QFETCH(QString, change);
        QFETCH(QString, link);
        QFETCH(int, rowNumber);
        reopen();
        addLinks(*m_table, { "a", "b", "A" });
        // This first search comes before the change, so whatever the table keeps for searching has
        // to be right after the change as well, not just when first built.
        QVERIFY(m_table->LocateLink("a"));

        const QStringList words = change.split(' ');
        if (words[0] == "edit") {
            moveTo(*m_table, words[1].toInt() - 1);
            m_table->BeginEdit();
            m_table->setFieldString("Link", words[2]);
        } else if (words[0] == "delete") {
            moveTo(*m_table, words[1].toInt() - 1);
            m_table->DeleteRow();
        } else {
            m_table->BeginInsert();
            m_table->setFieldString("Link", words[1]);
        }
        // After a delete no row is pending, and the post must then do nothing.
        m_table->PostRow();
        m_table->GoFirst();

        QCOMPARE(m_table->LocateLink(link), rowNumber > 0);
        QCOMPARE(m_table->RowNumber(), rowNumber > 0 ? rowNumber : 1);
        if (rowNumber > 0)
            QCOMPARE(m_table->fieldAsString("Link").compare(link, Qt::CaseInsensitive), 0);

        // The index and the held rows agree with the file.
        reopen();
        m_table->GoFirst();
        QCOMPARE(m_table->LocateLink(link), rowNumber > 0);
        QCOMPARE(m_table->RowNumber(), rowNumber > 0 ? rowNumber : 1);
    }

    // Only keys are held for every row; the other columns come from the file for the row the
    // cursor stands on. They must never show another row's values or the values before a change.
    void rowsReadAgainAfterChanges()
    {
        reopen();
        for (const char *name : { "a", "b", "c" })
            addRow(*m_table, { name, QStringLiteral("note %1").arg(name), QStringLiteral("comment %1").arg(name) });

        QVERIFY(m_table->LocateLink("b"));
        QCOMPARE(m_table->fieldAsString("MemoData"), "note b");
        m_table->BeginEdit();
        m_table->setFieldString("MemoData", "note b2");
        m_table->setFieldBool("Disable", true);
        m_table->PostRow();
        QCOMPARE(m_table->fieldAsString("MemoData"), "note b2");
        // Stepping to another row and back checks that neither row shows the other's values, and
        // that the edit was stored.
        moveTo(*m_table, 0);
        QCOMPARE(m_table->fieldAsString("MemoData"), "note a");
        moveTo(*m_table, 1);
        QCOMPARE(m_table->fieldAsString("MemoData"), "note b2");
        QCOMPARE(m_table->fieldAsBool("Disable"), true);
        QCOMPARE(m_table->fieldAsString("Comments"), "comment b");

        // The held row was b; after deleting a the cursor's row 1 is b, row 2 is c.
        moveTo(*m_table, 0);
        // The cursor keeps position 1 while the row under it changes from a to b, so values held
        // by position alone would now be wrong.
        m_table->DeleteRow();
        QCOMPARE(m_table->fieldAsString("Link"), "b");
        QCOMPARE(m_table->fieldAsString("MemoData"), "note b2");
        m_table->GoNext();
        QCOMPARE(m_table->fieldAsString("MemoData"), "note c");
        m_table->DeleteRow();  // the last row: the cursor goes to the new last
        QCOMPARE(m_table->RowNumber(), 1);
        QCOMPARE(m_table->fieldAsString("MemoData"), "note b2");

        // A new row reads as stored, with the ID the engine gave it.
        addRow(*m_table, { "d", "note d", "comment d" });
        QVERIFY(m_table->LocateLink("d"));
        QCOMPARE(m_table->RowNumber(), 2);
        QCOMPARE(m_table->fieldAsString("MemoData"), "note d");
        const QString id = m_table->fieldAsString("ID");
        QCOMPARE(storedValue("SELECT max(ID) FROM LinkTable").toString(), id);

        // A row deleted by another connection before a reread: only its ID is left, nothing
        // throws, and it is not found by the Link it had.
        {
            SqliteDatabase other(DbFile, SqliteDatabase::OpenMode::ExistingFile);
            other.exec("DELETE FROM LinkTable WHERE Link = 'b'");
        }
        // m_table loaded its keys before the deletion, so it still counts this row and knows its
        // ID, but the other columns find nothing in the file.
        m_table->GoFirst();
        QVERIFY(!m_table->fieldIsNull("ID"));
        QCOMPARE(m_table->fieldAsString("Link"), "");
        QCOMPARE(m_table->fieldAsString("MemoData"), "");
        QVERIFY(!m_table->LocateLink("b"));
        m_table->RereadRows();
        QCOMPARE(m_table->RowCount(), 1);
        QCOMPARE(m_table->fieldAsString("Link"), "d");
        QVERIFY(!m_table->LocateLink("b"));
    }

    // A walk reads the rows ahead in blocks: each row must still read as its own, across block
    // ends, for rows another connection deleted meanwhile, and after an edit on the way.
    void walkReadsEveryRowAsItsOwn()
    {
        constexpr int Rows = 600;
        reopen();
        SqliteDatabase other(DbFile, SqliteDatabase::OpenMode::ExistingFile);
        // Row i holds l and m followed by i, so the expected text of a row follows from its
        // position in the walk.
        other.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) "
                   "INSERT INTO LinkTable (Link, MemoData) SELECT 'l' || i, 'm' || i FROM n");
        // The keys are loaded here, before the deletion below. The six rows 50, 150 and so on up
        // to 550 are therefore still walked, with their ID and empty texts.
        reopen();
        other.exec("DELETE FROM LinkTable WHERE CAST(substr(MemoData, 2) AS INTEGER) % 100 = 50");

        int row = 0;
        for (m_table->GoFirst(); !m_table->AtEnd(); m_table->GoNext(), ++row) {
            const bool gone = row % 100 == 50;
            QVERIFY(!m_table->fieldIsNull("ID"));
            QCOMPARE(m_table->fieldAsString("MemoData"), gone ? QString() : QStringLiteral("m%1").arg(row));
            QCOMPARE(m_table->fieldAsString("Link"), gone ? QString() : QStringLiteral("l%1").arg(row));
            // The edit falls in the middle of the walk, when values for this row may already have
            // been read ahead; the new text must win.
            if (row == 300) {
                m_table->BeginEdit();
                m_table->setFieldString("MemoData", "edited");
                m_table->PostRow();
                QCOMPARE(m_table->fieldAsString("MemoData"), "edited");
            }
        }
        QCOMPARE(row, Rows);
        moveTo(*m_table, 300);
        QCOMPARE(m_table->fieldAsString("MemoData"), "edited");
        m_table->GoNext();
        QCOMPARE(m_table->fieldAsString("MemoData"), "m301");
        QVERIFY(m_table->LocateLink("L299"));
        QCOMPARE(m_table->fieldAsString("MemoData"), "m299");
    }

    // The cache is filled in the same pass as the table's keys at start-up; after that each is
    // changed on its own, as the link manager does.
    void cacheAndTableChangeApart()
    {
        reopen();
        addLinks(*m_table, { "a", "b" });
        reopen();
        QCOMPARE(StoredLinks::cacheLinks(*m_cache), QStringList({ "a", "b" }));

        m_cache->replace(0, "x");
        m_cache->append("y");
        QVERIFY(m_table->LocateLink("a"));
        QVERIFY(!m_table->LocateLink("x"));
        QCOMPARE(m_table->RowCount(), 2);

        // The failed search for x left the cursor on row 1, so this edit turns a into B in the
        // table and must not touch the cache.
        m_table->BeginEdit();
        m_table->setFieldString("Link", "B");
        m_table->PostRow();
        QCOMPARE(StoredLinks::cacheLinks(*m_cache), QStringList({ "x", "b", "y" }));
        QCOMPARE(m_cache->indexOf("a"), -1);
        QVERIFY(!m_table->LocateLink("a"));
        m_table->GoToEnd();
        QVERIFY(m_table->LocateLink("b"));
        QCOMPARE(m_table->RowNumber(), 1);
    }

    void forEachRowReadsEveryRowInOrder()
    {
        reopen();
        const QDateTime registered(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
        addRow(*m_table, { "http://a.example/", "note a", "comment a", true, false }, registered);
        m_table->BeginInsert();
        m_table->PostRow();  // every column null
        addRow(*m_table, { "http://c.example/", "note c", "", false, true }, registered.addDays(1));
        {
            SqliteDatabase other(DbFile, SqliteDatabase::OpenMode::ExistingFile);
            // Values go in over another connection for columns that this test does not write
            // through the table. The one-byte blob holds a zero, which still counts as a picture.
            other.exec("UPDATE LinkTable SET HeaderType = 2.5, Picture = x'00' WHERE Link = 'http://c.example/'");
        }
        m_table->RereadRows();
        QVERIFY(m_table->LocateLink("http://c.example/"));
        m_table->BeginEdit();
        m_table->setFieldString("Comments", "pending");  // not yet stored: not walked

        QList<LinkRecord> records;
        // forEachRow reads from the file, so the pending comment is missing from the records while
        // the cursor goes on showing it.
        m_table->forEachRow([&records](const LinkRecord &record) { records << record; });

        QCOMPARE(m_table->RowNumber(), 3);  // the walk leaves the cursor and the pending row alone
        QCOMPARE(m_table->fieldAsString("Comments"), "pending");
        QCOMPARE(records.size(), 3);
        QVERIFY(records[0].id < records[1].id && records[1].id < records[2].id);

        const LinkRecord &a = records[0];
        QCOMPARE(a.link, "http://a.example/");
        QCOMPARE(a.memoData, "note a");
        QCOMPARE(a.comments, "comment a");
        // The optional keeps a stored false apart from a null, which is an empty optional as in
        // the second record.
        QCOMPARE(a.disable, std::optional<bool>(true));
        QCOMPARE(a.enscript, std::optional<bool>(false));
        QCOMPARE(a.dateRegistered, registered);
        QVERIFY(!a.headerType && !a.typeOfLink && !a.hasPicture);

        const LinkRecord &empty = records[1];
        QVERIFY(empty.link.isEmpty() && empty.memoData.isEmpty() && empty.comments.isEmpty());
        QVERIFY(!empty.enscript && !empty.disable && !empty.dateRegistered.isValid());

        const LinkRecord &c = records[2];
        QCOMPARE(c.comments, "");
        QCOMPARE(c.enscript, std::optional<bool>(true));
        QCOMPARE(c.headerType, std::optional<double>(2.5));
        QCOMPARE(c.dateRegistered, registered.addDays(1));
        QVERIFY(c.hasPicture);

        // Each record agrees with the cursor's reads of the same row.
        m_table->PostRow();
        int row = 0;
        for (m_table->GoFirst(); !m_table->AtEnd(); m_table->GoNext(), ++row) {
            QCOMPARE(m_table->fieldAsString("ID").toLongLong(), records[row].id);
            QCOMPARE(m_table->fieldAsString("Link"), records[row].link);
            QCOMPARE(m_table->fieldAsDateTime("DateRegistered"), records[row].dateRegistered);
        }
    }

    // A table whose IDs run high enough is read in ID ranges side by side: rows on either side
    // of each range's edge, and the first of two links that differ only in letter case, must come
    // out as one sequential read gives them.
    void highIdsReadInRanges()
    {
        reopen();
        // The highest ID is 300000, with pairs around its quarters: 75000, 150000 and 225000. The
        // two links equal but for case are in the second and fourth quarter, and the one with the
        // lower ID must win whichever part is read first.
        const QList<std::pair<qlonglong, QString>> rows = {
            { 1, "http://a.example/" },           { 2, "http://b.example/" },
            { 75000, "http://c.example/" },       { 75001, "http://dup.example/" },
            { 150000, "http://bücher.example/" }, { 150001, "http://d.example/" },
            { 225000, "http://e.example/" },      { 225001, "HTTP://DUP.EXAMPLE/" },
            { 299999, "http://f.example/" },      { 300000, "http://g.example/" },
        };
        {
            SqliteDatabase other(DbFile, SqliteDatabase::OpenMode::ExistingFile);
            other.writeInTransaction([&] {
                SqliteStatement insert = other.prepare("INSERT INTO LinkTable (ID, Link) VALUES (?1, ?2)");
                for (const auto &[id, link] : rows) {
                    insert.bind(1, id);
                    insert.bind(2, link);
                    insert.step();
                    // SQLite refuses new bindings on a statement that has been stepped and not
                    // reset.
                    insert.reset();
                }
            });
        }
        reopen();
        QStringList expected;
        for (const auto &row : rows)
            expected << row.second;
        QStringList walked;
        for (m_table->GoFirst(); !m_table->AtEnd(); m_table->GoNext())
            walked << m_table->fieldAsString("Link");
        QCOMPARE(walked, expected);
        QCOMPARE(StoredLinks::cacheLinks(*m_cache), expected);

        // Cache index 3 and table row 4 are the same entry, counted from 0 and from 1.
        QCOMPARE(m_cache->indexOf("http://Dup.Example/"), 3);
        QVERIFY(m_table->LocateLink("http://Dup.Example/"));
        QCOMPARE(m_table->RowNumber(), 4);
        QCOMPARE(m_table->fieldAsString("Link"), "http://dup.example/");
        QCOMPARE(m_cache->indexOf("HTTP://BÜCHER.EXAMPLE/"), 4);
        QVERIFY(m_table->LocateLink("http://g.example/"));
        QCOMPARE(m_table->RowNumber(), rows.size());

        // IDs far apart, up to one near the largest: read as they are, with no room sized by them.
        m_table.reset();
        {
            SqliteDatabase other(DbFile, SqliteDatabase::OpenMode::ExistingFile);
            // The IDs are 2 to the power 40 and one below the largest signed 64-bit value. With
            // ten rows before them they must come out at indexes 10 and 11.
            other.exec("INSERT INTO LinkTable (ID, Link) VALUES (1099511627776, 'http://far.example/'), "
                       "(9223372036854775806, 'http://farthest.example/')");
        }
        reopen();
        walked.clear();
        for (m_table->GoFirst(); !m_table->AtEnd(); m_table->GoNext())
            walked << m_table->fieldAsString("Link");
        QCOMPARE(walked, expected << "http://far.example/" << "http://farthest.example/");
        QCOMPARE(m_cache->indexOf("http://FARTHEST.example/"), int(rows.size()) + 1);
    }

    // Neither a walk, nor one ended by its visitor, nor the cursor's reads keep a read open on the
    // file: another program could not commit to it while one is.
    void readsLeaveTheFileFree()
    {
        reopen();
        addLinks(*m_table, { "a", "b" });
        SqliteDatabase other(DbFile, SqliteDatabase::OpenMode::ExistingFile);
        const auto otherCommits = [&other] {
            try {
                // BEGIN IMMEDIATE asks for the write lock at once. If a later statement fails the
                // transaction may still be open, so it is rolled back before the next call begins
                // another.
                other.exec("BEGIN IMMEDIATE; UPDATE LinkTable SET Comments = 'x'; COMMIT");
                return true;
            } catch (const DatabaseError &) {
                try {
                    other.exec("ROLLBACK");
                } catch (const DatabaseError &) {
                    // BEGIN itself was refused: nothing to end
                }
                return false;
            }
        };

        m_table->GoFirst();
        QCOMPARE(m_table->fieldAsString("Link"), "a");
        QVERIFY(otherCommits());

        int visited = 0;
        // The visitor's exception passes through forEachRow to the caller after one row, and the
        // read it cut short must still be ended.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, m_table->forEachRow([&visited](const LinkRecord &) {
            ++visited;
            throw std::runtime_error("stop");
        }));
        QCOMPARE(visited, 1);
        QVERIFY(otherCommits());

        m_table->forEachRow([](const LinkRecord &) {});
        QVERIFY(otherCommits());
        // The earlier field access read this row before the other connection changed it, so the
        // reread is what brings in the x.
        m_table->RereadRows();
        QCOMPARE(m_table->fieldAsString("Comments"), "x");
    }

    void pendingRowPostedOrDropped_data()
    {
        QTest::addColumn<bool>("inserting");   // else editing the first row
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("next");          // 0 LocateLink, 1 RereadRows, 2 BeginInsert, 3 BeginEdit
        const char *nextNames[] = { "LocateLink", "RereadRows", "BeginInsert", "BeginEdit" };
        // The loops give 16 rows: two kinds of pending row, changed or not, each with four ways of
        // leaving it.
        for (bool inserting : { true, false }) {
            for (bool modified : { true, false }) {
                for (int next = 0; next < 4; ++next) {
                    QTest::addRow("%s %s, then %s", modified ? "changed" : "untouched",
                                  inserting ? "new row" : "edit", nextNames[next])
                        << inserting << modified << next;
                }
            }
        }
    }

    void pendingRowPostedOrDropped()
    {
        QFETCH(bool, inserting);
        QFETCH(bool, modified);
        QFETCH(int, next);
        reopen();
        addLinks(*m_table, { "http://a.example/", "http://b.example/" });
        m_table->GoFirst();

        if (inserting) {
            m_table->BeginInsert();
            // A row being inserted has no number yet but is a current row, so AtEnd is false; at
            // the real end RowNumber is -1 as well but AtEnd is true.
            QCOMPARE(m_table->RowNumber(), -1);
            QVERIFY(!m_table->AtEnd());
            if (modified)
                m_table->setFieldString("Link", "http://new.example/");
        } else {
            m_table->BeginEdit();
            QCOMPARE(m_table->RowNumber(), 1);
            if (modified)
                m_table->setFieldString("Comments", "changed");
        }

        // None of these calls posts explicitly; each has to settle the pending row first, storing
        // it if a field was set and dropping it otherwise.
        switch (next) {
        case 0: m_table->LocateLink("http://b.example/"); break;
        case 1: m_table->RereadRows(); break;
        case 2: m_table->BeginInsert(); break;
        case 3: m_table->BeginEdit(); break;
        }

        // A second table reads the file itself, so a row that merely stayed in m_table's memory
        // does not count.
        LinkTable stored;
        stored.open(DbFile);
        // Two rows were there; a changed new row makes three, while an untouched one leaves no
        // empty row behind.
        QCOMPARE(stored.RowCount(), inserting && modified ? 3 : 2);
        QCOMPARE(m_table->RowCount(), stored.RowCount());
        stored.GoFirst();
        QCOMPARE(stored.fieldAsString("Comments"), !inserting && modified ? "changed" : "");
        if (inserting && modified) {
            QVERIFY(stored.LocateLink("http://new.example/"));
            QCOMPARE(stored.RowNumber(), 3);
        }
    }

    void refusedWriteKeepsState_data()
    {
        QTest::addColumn<QByteArray>("lockSql");  // run by a second connection, which keeps it
        QTest::addColumn<int>("operation");       // 0 post a new row, 1 post an edit, 2 delete
        // A reader no longer refuses a commit: the file is in write-ahead-log mode.
        const QList<QPair<const char *, QByteArray>> locks {
            { "writer", "BEGIN IMMEDIATE" },
        };
        const char *operations[] = { "post new row", "post edit", "delete" };
        for (const auto &lock : locks) {
            for (int operation = 0; operation < 3; ++operation)
                QTest::addRow("%s, %s", lock.first, operations[operation]) << lock.second << operation;
        }
    }

    void refusedWriteKeepsState()
    {
        QFETCH(QByteArray, lockSql);
        QFETCH(int, operation);
        reopen();
        addLinks(*m_table, { "http://a.example/", "http://b.example/" });
        m_table->LocateLink("http://a.example/");

        auto other = std::make_unique<SqliteDatabase>(DbFile, SqliteDatabase::OpenMode::ExistingFile);
        other->exec(lockSql);

        if (operation == 0) {
            m_table->BeginInsert();
            m_table->setFieldString("Link", "http://new.example/");
            // The refused post throws and keeps the row pending with its values, so what was
            // entered is not lost. The search after it throws too, because it must post that row
            // before moving.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, m_table->PostRow());
            QCOMPARE(m_table->RowNumber(), -1);  // still the row being inserted
            QCOMPARE(m_table->fieldAsString("Link"), "http://new.example/");
            QVERIFY_THROWS_EXCEPTION(DatabaseError, m_table->LocateLink("http://a.example/"));
        } else if (operation == 1) {
            m_table->BeginEdit();
            m_table->setFieldString("Comments", "changed");
            QVERIFY_THROWS_EXCEPTION(DatabaseError, m_table->PostRow());
            QCOMPARE(m_table->fieldAsString("Comments"), "changed");
            QVERIFY_THROWS_EXCEPTION(DatabaseError, m_table->RereadRows());
        } else {
            // A refused deletion has to leave the row in the table, with the cursor still on it.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, m_table->DeleteRow());
            QCOMPARE(m_table->RowCount(), 2);
            QCOMPARE(m_table->RowNumber(), 1);
        }

        // Closing the connection ends its open transaction and with it the write lock.
        other.reset();  // the file is free again
        if (operation == 0) {
            QVERIFY(m_table->LocateLink("http://new.example/"));  // posts the pending row first
        } else if (operation == 1) {
            m_table->RereadRows();
        } else {
            m_table->RereadRows();
            QCOMPARE(m_table->RowCount(), 2);  // the refused deletion left the file as it was
            m_table->DeleteRow();
        }

        LinkTable stored;
        stored.open(DbFile);
        QCOMPARE(stored.RowCount(), operation == 0 ? 3 : operation == 1 ? 2 : 1);
        stored.GoFirst();
        QCOMPARE(stored.fieldAsString("Comments"), operation == 1 ? "changed" : "");
    }

    void damagedFileLeftUntouched_data()
    {
        QTest::addColumn<QByteArray>("setupSql");   // builds a database; null: raw contents instead
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("message");

        QByteArray text;
        for (int i = 0; i < 2000; ++i)
            text += char('a' + i % 26);
        QTest::newRow("not a database") << QByteArray() << text << "file is not a database";
        // SQLite takes a zero-length file for an empty database, so the failure comes at the
        // missing table.
        QTest::newRow("empty file") << QByteArray() << QByteArray("") << "no such table: LinkTable";
        QTest::newRow("database without LinkTable")
            << QByteArray("CREATE TABLE Other (x TEXT); INSERT INTO Other VALUES ('keep')") << QByteArray()
            << "no such table: LinkTable";
        QTest::newRow("LinkTable lacking columns")
            << QByteArray("CREATE TABLE LinkTable (ID INTEGER PRIMARY KEY, Link TEXT)") << QByteArray()
            << "no such column";
    }

    void damagedFileLeftUntouched()
    {
        QFETCH(QByteArray, setupSql);
        QFETCH(QByteArray, contents);
        QFETCH(QString, message);
        QVERIFY(QDir().mkdir("Data"));
        if (setupSql.isNull()) {
            QFile file(DbFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        } else {
            SqliteDatabase(DbFile, SqliteDatabase::OpenMode::CreateFile).exec(setupSql);
        }
        const QByteArray before = bytesOf(DbFile);

        try {
            reopen();
            QFAIL("opening the file did not fail");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }

        QVERIFY(!m_table->isOpen());
        QCOMPARE(m_cache->count(), 0);
        QCOMPARE(bytesOf(DbFile), before);
        // The listing also shows that the failed open left no journal or log beside the file.
        QCOMPARE(QDir("Data").entryList(QDir::Files), QStringList { "LinkData.mdb" });
    }

    // A first start killed while it builds the database (here by the file size limit, at the
    // first write past it) must not leave a file under the database's name: every later start
    // would refuse it. The next start builds the database afresh.
    void interruptedFirstStartLeavesNoBrokenFile_data()
    {
        QTest::addColumn<int>("sizeLimit");  // bytes any file may reach before the process is killed
        QTest::newRow("before the first page") << 0;
        QTest::newRow("inside the first page") << 1024;
        QTest::newRow("after the empty file, before the table") << 4096;
    }

    void interruptedFirstStartLeavesNoBrokenFile()
    {
        QFETCH(int, sizeLimit);
        // The limit and the signal must hit a separate process, since they would end the test run
        // itself. The child inherits the current temporary folder and builds its database there.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const rlimit size { rlim_t(sizeLimit), rlim_t(sizeLimit) };
            const rlimit noCore { 0, 0 };
            // Without this a core dump could be written when the signal ends the child.
            setrlimit(RLIMIT_CORE, &noCore);
            // The default action ends the process. Were the signal ignored, the write would fail
            // with an error and the child would carry on to handle it.
            signal(SIGXFSZ, SIG_DFL);
            setrlimit(RLIMIT_FSIZE, &size);
            try {
                LinkTable table;
                LinkCache cache;
                LinkStore::OpenLinkStore(table, cache);
            } catch (...) {
                // _exit skips the exit handlers and buffers copied from the parent, which could
                // otherwise print the parent's pending output a second time. Either exit code
                // means the child was not killed, which the parent counts as a failure.
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ, "the limit did not stop the first start");

        QVERIFY(!QFile::exists(DbFile));
        // The second start works in the folder as the killed one left it, partial files included.
        reopen();
        QVERIFY(m_table->isOpen());
        QCOMPARE(m_table->RowCount(), 0);
        addLinks(*m_table, { "http://a.example/" });
        reopen();
        QCOMPARE(StoredLinks::cacheLinks(*m_cache), QStringList { "http://a.example/" });
        m_table->close();  // the engine's log beside the file goes with the last connection
        QCOMPARE(QDir("Data").entryList(QDir::Files), QStringList { "LinkData.mdb" });
    }

    // What a killed build leaves (the new file and its journal, in any state) is thrown away,
    // and only while the database itself is missing.
    void leftoverNewFileReplaced_data()
    {
        QTest::addColumn<bool>("databaseExists");
        QTest::newRow("database missing") << false;
        QTest::newRow("database there") << true;
    }

    void leftoverNewFileReplaced()
    {
        QFETCH(bool, databaseExists);
        if (databaseExists) {
            // A real first start builds the database, which is closed again before the leftover is
            // placed beside it.
            reopen();
            addLinks(*m_table, { "http://kept.example/" });
            m_table.reset();
        } else {
            QVERIFY(QDir().mkdir("Data"));
        }
        // The leftover goes under the name used while building. Its one-column table could not
        // hold a link, so the insert after reopen() shows which table was opened.
        const QString partial = QString::fromLatin1(LinkStore::NewDatabaseFile);
        {
            // A half-built database with a table of another shape, and a journal to go with it.
            SqliteDatabase(partial, SqliteDatabase::OpenMode::CreateFile).exec("CREATE TABLE LinkTable (x)");
            QFile journal(partial + "-journal");
            QVERIFY(journal.open(QIODevice::WriteOnly));
            journal.write(QByteArray(4096, '\x5a'));
        }

        reopen();

        QCOMPARE(StoredLinks::cacheLinks(*m_cache), databaseExists ? QStringList { "http://kept.example/" } : QStringList());
        addLinks(*m_table, { "http://new.example/" });
        QCOMPARE(m_table->RowCount(), databaseExists ? 2 : 1);
        QCOMPARE(QFile::exists(partial), databaseExists);  // left alone beside a database
        m_table->close();
        if (!databaseExists)
            QCOMPARE(QDir("Data").entryList(QDir::Files), QStringList { "LinkData.mdb" });
    }

    // The write-ahead log is kept in the file, and every commit goes into the file itself: a
    // plain copy of it holds every row, a crash leaves an empty log, and closing leaves the
    // file alone in its folder.
    void fileKeepsWriteAheadLog()
    {
        reopen();
        addLinks(*m_table, { "http://a.example/" });
        // A log of zero bytes after a commit means its contents have already been moved into the
        // database file.
        QCOMPARE(QFileInfo(DbFile + "-wal").size(), 0);
        const QString copy = QStringLiteral("copy.mdb");
        // The copy is taken while the table is open and without the log, so it has the row only if
        // the commit reached the file.
        QVERIFY(QFile::copy(DbFile, copy));
        m_table->close();
        QCOMPARE(QDir("Data").entryList(QDir::Files), QStringList { "LinkData.mdb" });
        // Bytes 18 and 19 of the header are the write and read versions; 2 stands for write-ahead
        // logging, 1 for a rollback journal.
        QCOMPARE(bytesOf(DbFile).mid(18, 2), QByteArray("\x02\x02"));  // the file format's WAL mark
        LinkTable copied;
        copied.open(copy);
        QVERIFY(copied.LocateLink("http://a.example/"));
    }

    // A file in rollback-journal mode, as earlier versions left it, is turned at the first open
    // that has it to itself; one that another program reads meanwhile opens all the same and
    // stays as it is until then.
    void olderFileTurnedToWriteAheadLog()
    {
        QVERIFY(QDir().mkdir("Data"));
        // CreateDatabase gives a file in rollback-journal mode, as the check of the two bytes
        // below confirms, so the test begins in the mode that is to be changed.
        QCOMPARE(LinkStore::CreateDatabase(DbFile), QString());
        SqliteDatabase(DbFile, SqliteDatabase::OpenMode::ExistingFile)
            .exec(LinkSchema::createTableStatement() + "; INSERT INTO LinkTable (Link, Enscript, Disable) VALUES ('http://old.example/', 0, 0)");
        QCOMPARE(bytesOf(DbFile).mid(18, 2), QByteArray("\x01\x01"));
        {
            SqliteDatabase reader(DbFile, SqliteDatabase::OpenMode::ExistingFile);
            // The SELECT inside an open transaction keeps a read lock until the connection closes.
            // SQLite cannot change to write-ahead logging meanwhile, so the open must succeed
            // without it.
            reader.exec("BEGIN; SELECT count(*) FROM LinkTable");
            reopen();
            QCOMPARE(StoredLinks::cacheLinks(*m_cache), QStringList { "http://old.example/" });
            QCOMPARE(bytesOf(DbFile).mid(18, 2), QByteArray("\x01\x01"));
        }
        // The reader is gone by now and the first table is replaced on the way, so this open has
        // the file to itself.
        reopen();
        QCOMPARE(bytesOf(DbFile).mid(18, 2), QByteArray("\x02\x02"));
        addLinks(*m_table, { "http://new.example/" });
        reopen();
        QCOMPARE(StoredLinks::cacheLinks(*m_cache), QStringList({ "http://old.example/", "http://new.example/" }));
    }

    void idNotReusedAfterDeletingLastRow()
    {
        reopen();
        addLinks(*m_table, { "http://a.example/", "http://b.example/" });
        // This row holds the highest ID. Counting on from the highest remaining ID would give the
        // same number to the next row, so the last one used has to be remembered across the
        // reopening.
        QVERIFY(m_table->LocateLink("http://b.example/"));
        const double deletedId = m_table->fieldAsFloat("ID");
        m_table->DeleteRow();

        reopen();
        addLinks(*m_table, { "http://c.example/" });
        QVERIFY(m_table->LocateLink("http://c.example/"));
        QVERIFY(m_table->fieldAsFloat("ID") > deletedId);
    }

    void deleteRowPositions_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("deleteAt");
        QTest::addColumn<QString>("current");   // Link of the row the cursor stands on; empty: at the end
        QTest::addColumn<int>("rowNumber");

        // Links are numbered from 0 and rows from 1: deleting link 0 of three puts link 1 in row
        // 1.
        QTest::newRow("first") << 3 << 0 << "http://1.example/" << 1;
        QTest::newRow("middle") << 3 << 1 << "http://2.example/" << 2;
        // With nothing behind the deleted row the cursor steps back, so link 1 in row 2 becomes
        // current.
        QTest::newRow("last goes to the new last") << 3 << 2 << "http://1.example/" << 2;
        QTest::newRow("only row") << 1 << 0 << "" << -1;
    }

    void deleteRowPositions()
    {
        QFETCH(int, rows);
        QFETCH(int, deleteAt);
        QFETCH(QString, current);
        QFETCH(int, rowNumber);
        reopen();
        for (int i = 0; i < rows; ++i)
            addLinks(*m_table, { QStringLiteral("http://%1.example/").arg(i) });
        moveTo(*m_table, deleteAt);

        m_table->DeleteRow();

        QCOMPARE(m_table->RowNumber(), rowNumber);
        // An empty expected link stands for the end, where fieldAsString gives an empty text
        // without raising an error.
        QCOMPARE(m_table->AtEnd(), current.isEmpty());
        QCOMPARE(m_table->fieldAsString("Link"), current);
        QCOMPARE(m_table->RowCount(), rows - 1);
        reopen();
        QVERIFY(!StoredLinks::cacheLinks(*m_cache).contains(QStringLiteral("http://%1.example/").arg(deleteAt)));
        QCOMPARE(m_cache->count(), rows - 1);
    }

    void rereadShowsStoredValuesOnSameRow()
    {
        reopen();
        addLinks(*m_table, { "http://a.example/", "http://b.example/", "http://c.example/" });
        QVERIFY(m_table->LocateLink("http://b.example/"));
        // The ID goes through text to a 64-bit integer, avoiding the double of fieldAsFloat, which
        // holds every whole number only up to 2 to the power 53.
        const qlonglong id = m_table->fieldAsString("ID").toLongLong();

        {
            SqliteDatabase other(DbFile, SqliteDatabase::OpenMode::ExistingFile);
            SqliteStatement update = other.prepare("UPDATE LinkTable SET Comments = ?1 WHERE ID = ?2");
            update.bind(1, QStringLiteral("from elsewhere"));
            update.bind(2, id);
            update.step();
        }
        m_table->RereadRows();
        QCOMPARE(m_table->RowNumber(), 2);
        QCOMPARE(m_table->fieldAsString("Comments"), "from elsewhere");

        {
            SqliteDatabase other(DbFile, SqliteDatabase::OpenMode::ExistingFile);
            SqliteStatement remove = other.prepare("DELETE FROM LinkTable WHERE ID = ?1");
            remove.bind(1, id);
            remove.step();
        }
        // The cursor's own row is gone now, so the reread has no ID to return to; c, now second of
        // the two rows, becomes current.
        m_table->RereadRows();
        QCOMPARE(m_table->RowCount(), 2);
        QCOMPARE(m_table->fieldAsString("Link"), "http://c.example/");  // the row that took its place
    }

    void misuseRaisesDatabaseError()
    {
        // On a table never opened, AtEnd and LocateLink behave as on an empty one, but starting a
        // row raises an error.
        LinkTable closed;
        QVERIFY(closed.AtEnd());
        QVERIFY(!closed.LocateLink("http://a.example/"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, closed.BeginInsert());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, closed.open("missing.mdb"));
        QVERIFY(!QFile::exists("missing.mdb"));  // opening never creates a file

        reopen();
        addLinks(*m_table, { "http://a.example/" });
        m_table->GoFirst();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_table->setFieldString("Link", "x"));  // not editing
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_table->fieldAsString("NoSuchColumn"));
        m_table->BeginEdit();
        // The setter has to fit the kind of the column, and the ID is left to the engine, so both
        // writes are refused even during an edit.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_table->setFieldBool("Link", true));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_table->setFieldString("ID", "7"));
        // The edit changed nothing, so moving on drops it; with a single row the cursor is then at
        // the end, where there is no row to edit or delete.
        m_table->GoNext();
        QVERIFY(m_table->AtEnd());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_table->BeginEdit());  // no current row
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_table->DeleteRow());
    }
};

// The tests run without an application object or event loop.
QTEST_APPLESS_MAIN(TestLinkStore)
#include "tst_linkstore.moc"
