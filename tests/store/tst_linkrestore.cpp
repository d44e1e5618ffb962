/*
 * Checks that a link table is replaced by a backup, and that a file which is no such backup
 * changes nothing. The good case restores one filled file over another and then reads three: the
 * table, the copy of its former contents beside it, and the backup. The refusal test builds one
 * unsuitable file per row, offers it to the reader and to the restore, expects AppError from both,
 * and compares the files with their state before.
 */
#include "LinkFiles.h"
#include "platform/AppError.h"
#include "store/BackupLinkReader.h"
#include "store/LinkBackup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, which lets the "missing" row go through the same
// comparison as the others.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLinkRestore : public QObject
{
    Q_OBJECT

private slots:
    void replacedAfterACopy()
    {
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("LinkData.mdb"));
        const QString backup = dir.filePath(QStringLiteral("backup/LinkData.mdb"));
        // Both files have the same name, so the backup needs a folder of its own, made before the
        // file is.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("backup")));
        makeLinkFile(table);
        makeLinkFile(backup);
        // Two rows against one, with no link in common: a restore that did nothing or mixed the
        // rows would show.
        addLinkRows(table, {{"http://now.example/", "now", ""}, {"http://also.example/", "also", ""}});
        addLinkRows(backup, {{"http://then.example/", "then", "c", true, false}});
        // Read now, because the restore replaces these rows.
        const QList<QVariantList> before = linkFileRows(table);
        const QList<QVariantList> restored = linkFileRows(backup);

        LinkBackup::RestoreDatabase(table, backup);
        QCOMPARE(linkFileRows(table), restored);
        QCOMPARE(linkFileRows(table + QLatin1String(LinkBackup::BeforeRestoreSuffix)), before);
        // The backup itself is only read.
        QCOMPARE(linkFileRows(backup), restored);
    }

    void foreignFilesRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("xml export") << "xml";
        QTest::newRow("empty") << "empty";
        QTest::newRow("cut short") << "cut";
        QTest::newRow("other database") << "other";
        QTest::newRow("a column missing") << "column";
        QTest::newRow("missing") << "missing";
    }
    // Refused with the file's name; the table and its earlier copy stay as they were.
    void foreignFilesRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("LinkData.mdb"));
        makeLinkFile(table);
        addLinkRows(table, {{"http://now.example/", "now", ""}});
        const QString file = dir.filePath(QStringLiteral("chosen.mdb"));
        if (kind == QLatin1String("text")) {
            QVERIFY(writeBytes(file, "ID;Link\n1;http://a\n"));
        } else if (kind == QLatin1String("xml")) {
            QVERIFY(writeBytes(file, "<links.xml><Records><Link>http://a</Link></Records></links.xml>"));
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(writeBytes(file, {}));
        } else if (kind == QLatin1String("cut")) {
            const QString whole = dir.filePath(QStringLiteral("whole.mdb"));
            makeLinkFile(whole);
            addLinkRows(whole, QList<LinkFileRow>(2000, {"http://many.example/", QString(200, QLatin1Char('n')), ""}));
            // A SQLite file begins with a 100-byte header, so what is left looks like a database
            // at its start but holds no table. The 2000 long rows make sure there is much more to
            // cut off.
            QVERIFY(writeBytes(file, bytesOf(whole).left(100)));
        } else if (kind == QLatin1String("other")) {
            SqliteDatabase db(file, SqliteDatabase::OpenMode::CreateFile);
            db.exec("CREATE TABLE Songs (Title TEXT)");
        } else if (kind == QLatin1String("column")) {
            SqliteDatabase db(file, SqliteDatabase::OpenMode::CreateFile);
            // The table's name is right, but the Comments column is lacking, so checking the name
            // alone would let this file pass.
            db.exec("CREATE TABLE LinkTable (ID INTEGER PRIMARY KEY, Link TEXT, MemoData TEXT)");
        }
        // The "missing" row matches no branch above, so its file is never created.
        const QList<QVariantList> before = linkFileRows(table);
        const QByteArray original = bytesOf(file);

        try {
            // The constructor itself must refuse the file, not some later read.
            BackupLinkReader reader(file);
            QFAIL("a reader was made");
        } catch (const AppError &error) {
            QVERIFY2(error.message().contains(file), qPrintable(error.message()));
        }
        QVERIFY_THROWS_EXCEPTION(AppError, LinkBackup::RestoreDatabase(table, file));
        QCOMPARE(linkFileRows(table), before);
        // A copy here would mean that the restore had begun to set the table aside before it
        // judged the chosen file.
        QVERIFY(!QFile::exists(table + QLatin1String(LinkBackup::BeforeRestoreSuffix)));
        // Compared as bytes, since most of these files have no link rows to read; it also shows
        // that opening them wrote nothing, not even to the empty one.
        QCOMPARE(bytesOf(file), original);
    }
};

QTEST_GUILESS_MAIN(TestLinkRestore)
#include "tst_linkrestore.moc"
