#include "synccomputers_helper.h"

#include "sync/SyncJournalFormat.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// Link tables on several computers synced through one folder: whatever the order in which
// changes are made and meet, every table ends the same, and nothing damaged is stored.
class TestSyncSession : public QObject
{
    Q_OBJECT

    static QString journalOf(SyncComputers &computers, int i)
    {
        return QDir(computers.folder()).filePath(SyncJournalFormat::journalName(computers[i].id));
    }

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeAll(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    void randomChangesOnSeveralComputersConverge()
    {
        const QStringList pool{QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/*"),
                               QStringLiteral("https://c.example/x"), QStringLiteral("https://d.example/"),
                               QStringLiteral("https://e.example/*"), QStringLiteral("https://f.example/y")};
        for (quint32 seed = 1; seed <= 40; ++seed) {
            QTemporaryDir dir;
            QRandomGenerator random(seed);
            SyncComputers computers(dir.path(), seed % 2 ? 2 : 3);
            for (int i = 0; i < computers.size(); ++i) {
                computers[i].skew = random.bounded(-3000, 3000);
                // Snapshots and new generations come up within the test's few changes.
                computers[i].session->setCompactAfterBytes(2048);
            }
            const auto anyRow = [&](SyncComputer &c) {
                const QList<qlonglong> ids = c.ids();
                return ids.isEmpty() ? 0 : ids.at(random.bounded(int(ids.size())));
            };
            const auto anyLink = [&] {
                QString link = pool.at(random.bounded(int(pool.size())));
                return random.bounded(3) == 0 ? link.toUpper() : link;
            };
            for (int step = 0; step < 60; ++step) {
                computers.wall += random.bounded(2000);
                const int i = random.bounded(computers.size());
                SyncComputer &c = computers[i];
                const QString note = QStringLiteral("note %1.%2").arg(seed).arg(step);
                switch (random.bounded(7)) {
                case 0:
                    // The link editor refuses a link the table holds.
                    if (const QString link = anyLink(); !c.idOf(link))
                        c.insert(link, note);
                    break;
                case 1:
                    if (const qlonglong id = anyRow(c))
                        c.setNote(id, note);
                    break;
                case 2:
                    if (const qlonglong id = anyRow(c); id && !c.idOf(pool.at(step % pool.size())))
                        c.setLink(id, pool.at(step % pool.size()));
                    break;
                case 3:
                    if (const qlonglong id = anyRow(c))
                        c.setDisable(id, random.bounded(2));
                    break;
                case 4:
                    if (const qlonglong id = anyRow(c))
                        c.remove(id);
                    break;
                default:
                    QVERIFY(computers.run(i).problems.isEmpty());
                }
            }
            computers.settle();
            const QStringList first = computers[0].table();
            for (int i = 1; i < computers.size(); ++i)
                QVERIFY2(computers[i].table() == first, qPrintable(QStringLiteral("seed %1: computer %2 differs:\n%3\n--\n%4")
                                                                        .arg(seed).arg(i)
                                                                        .arg(computers[i].table().join('\n'), first.join('\n'))));
            QSet<QString> links;
            for (const QString &row : first)
                links.insert(row.section('|', 0, 0).toCaseFolded());
            QVERIFY2(links.size() == first.size(), qPrintable(QStringLiteral("seed %1: two rows of one link").arg(seed)));
            // Settled: a further round changes nothing anywhere.
            for (int i = 0; i < computers.size(); ++i) {
                const SyncSession::Report report = computers.run(i);
                QCOMPARE(report.localChanges, 0);
                QVERIFY(!report.tableChanged);
            }
        }
    }

    void theSameLinkMadeOnBothIsOneRowWithBothNotes()
    {
        QTemporaryDir dir;
        SyncComputers computers(dir.path(), 2);
        computers[0].insert(QStringLiteral("https://a.example/"), QStringLiteral("from work"), QStringLiteral("w"));
        computers[1].insert(QStringLiteral("HTTPS://A.example/"), QStringLiteral("from home"));
        computers.run(0);
        computers.run(1);
        computers.settle();
        for (int i = 0; i < 2; ++i) {
            const QStringList table = computers[i].table();
            QCOMPARE(table.size(), 1);
            const QString note = computers[i].note(QStringLiteral("https://a.example/"));
            QVERIFY2(note == QStringLiteral("from work\nfrom home") || note == QStringLiteral("from home\nfrom work"),
                     qPrintable(note));
        }
        QCOMPARE(computers[0].table(), computers[1].table());
        // Edited once joined, the row is one row everywhere from then on.
        computers.wall += 1000;
        computers[1].setNote(computers[1].idOf(QStringLiteral("https://a.example/")), QStringLiteral("one note"));
        computers.settle();
        QCOMPARE(computers[0].note(QStringLiteral("https://a.example/")), QStringLiteral("one note"));
        QCOMPARE(computers[0].table().size(), 1);
    }

    void deleteAgainstEdit_data()
    {
        QTest::addColumn<bool>("deleteIsLater");
        QTest::addColumn<QString>("expected");
        QTest::newRow("deletion after the edit") << true << QStringLiteral("<none>");
        QTest::newRow("edit after the deletion") << false << QStringLiteral("edited");
    }

    void deleteAgainstEdit()
    {
        QFETCH(bool, deleteIsLater);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        SyncComputers computers(dir.path(), 2);
        const QString link = QStringLiteral("https://a.example/");
        computers[0].insert(link, QStringLiteral("first"));
        computers.settle();
        // Both offline: one edits, the other deletes.
        const auto edit = [&] {
            computers[0].setNote(computers[0].idOf(link), QStringLiteral("edited"));
            computers.run(0);
        };
        const auto remove = [&] {
            computers[1].remove(computers[1].idOf(link));
            computers.run(1);
        };
        computers.wall += 1000;
        deleteIsLater ? edit() : remove();
        computers.wall += 1000;
        deleteIsLater ? remove() : edit();
        computers.settle();
        QCOMPARE(computers[0].note(link), expected);
        QCOMPARE(computers[1].note(link), expected);
        // The deletion stays a tombstone: a computer that comes later learns of it too.
        computers.settle();
        QCOMPARE(computers[0].table(), computers[1].table());
    }

    void aJournalCutMidLineIsReadToItsLastWholeEntry()
    {
        QTemporaryDir dir;
        SyncComputers computers(dir.path(), 2);
        computers[0].insert(QStringLiteral("https://a.example/"), QStringLiteral("one"));
        computers.run(0);
        computers[0].insert(QStringLiteral("https://b.example/"), QStringLiteral("two"));
        computers.run(0);
        const QString journal = journalOf(computers, 0);
        const QByteArray whole = readAll(journal);
        // The sync tool has brought half of the last line so far.
        writeAll(journal, whole.chopped(20));
        SyncSession::Report report = computers.run(1);
        QVERIFY(report.problems.isEmpty());
        QCOMPARE(computers[1].table().size(), 1);
        QCOMPARE(computers[1].note(QStringLiteral("https://a.example/")), QStringLiteral("one"));
        writeAll(journal, whole);
        report = computers.run(1);
        QCOMPARE(report.remoteChanges, 1);
        QCOMPARE(computers[1].note(QStringLiteral("https://b.example/")), QStringLiteral("two"));
    }

    void aDamagedJournalIsSkippedWholeAndReadOnceMended()
    {
        QTemporaryDir dir;
        SyncComputers computers(dir.path(), 3);
        computers[0].insert(QStringLiteral("https://good.example/"), QStringLiteral("good"));
        computers.run(0);
        computers[2].insert(QStringLiteral("https://c1.example/"), QStringLiteral("c1"));
        computers[2].insert(QStringLiteral("https://c2.example/"), QStringLiteral("c2"));
        computers.run(2);
        const QString journal = journalOf(computers, 2);
        const QByteArray whole = readAll(journal);
        QByteArray damaged = whole;
        damaged.replace("c2\"", "c\xff\xfe\"");
        writeAll(journal, damaged);

        const SyncSession::Report report = computers.run(1);
        QCOMPARE(report.problems.size(), 1);
        QVERIFY2(report.problems.first().contains(SyncJournalFormat::journalName(computers[2].id)),
                 qPrintable(report.problems.first()));
        // Nothing of the damaged journal, not even its good first entry; the rest is taken.
        QCOMPARE(computers[1].note(QStringLiteral("https://c1.example/")), QStringLiteral("<none>"));
        QCOMPARE(computers[1].note(QStringLiteral("https://good.example/")), QStringLiteral("good"));

        writeAll(journal, whole);
        QVERIFY(computers.run(1).problems.isEmpty());
        QCOMPARE(computers[1].note(QStringLiteral("https://c2.example/")), QStringLiteral("c2"));
    }

    void aWriterStoppedMidLineGoesOnAfterItsLastWholeEntry()
    {
        QTemporaryDir dir;
        SyncComputers computers(dir.path(), 2);
        computers[0].insert(QStringLiteral("https://a.example/"), QStringLiteral("one"));
        computers.run(0);
        // Killed while appending: half a line at the end of its own journal.
        const QString journal = journalOf(computers, 0);
        QFile file(journal);
        QVERIFY(file.open(QIODevice::Append));
        file.write(R"({"op":"NEW","row":"1234)");
        file.close();
        computers.open(0);  // started again
        computers[0].insert(QStringLiteral("https://b.example/"), QStringLiteral("two"));
        QVERIFY(computers.run(0).problems.isEmpty());
        const SyncSession::Report report = computers.run(1);
        QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join('\n')));
        QCOMPARE(computers[1].table(), computers[0].table());
        QCOMPARE(computers[1].table().size(), 2);
    }

    void anUnreachableFolderPausesAndLosesNothing()
    {
        QTemporaryDir dir;
        SyncComputers computers(dir.path(), 2);
        computers.settle();
        const QString away = dir.filePath(QStringLiteral("unmounted"));
        QVERIFY(QDir().rename(computers.folder(), away));
        computers[0].insert(QStringLiteral("https://a.example/"), QStringLiteral("while away"));
        const SyncSession::Report report = computers.run(0);
        QVERIFY(!report.reachable);
        QVERIFY(!QDir(computers.folder()).exists());  // nothing made in its place
        QVERIFY(QDir().rename(away, computers.folder()));
        QVERIFY(computers.run(0).reachable);
        computers.run(1);
        QCOMPARE(computers[1].note(QStringLiteral("https://a.example/")), QStringLiteral("while away"));
    }

    void aComputerLongAwayCatchesUpFromSnapshots()
    {
        QTemporaryDir dir;
        SyncComputers computers(dir.path(), 2);
        computers[0].session->setCompactAfterBytes(1024);
        computers.settle();
        // Many changes, several snapshots, while the other computer is off.
        for (int i = 0; i < 60; ++i) {
            computers.wall += 60'000;
            computers[0].insert(QStringLiteral("https://site%1.example/").arg(i), QStringLiteral("n%1").arg(i));
            if (i % 3 == 0)
                computers[0].remove(computers[0].idOf(QStringLiteral("https://site%1.example/").arg(i / 2)));
            computers.run(0);
        }
        const QByteArray journal = readAll(journalOf(computers, 0));
        QString error;
        const auto header = SyncJournalFormat::decodeHeader(journal.left(journal.indexOf('\n')), error);
        QVERIFY2(header && header->generation > 2, "the journal was not compacted");
        computers.run(1);
        QCOMPARE(computers[1].table(), computers[0].table());
    }
};

QTEST_GUILESS_MAIN(TestSyncSession)
#include "tst_syncsession.moc"
