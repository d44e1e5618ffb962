#include "sync/HybridClock.h"
#include "sync/SyncJournalFormat.h"
#include "sync/SyncJournalReader.h"

#include <QJsonArray>
#include <QTest>

// The journal's lines as another computer reads them: what is refused as damage, what waits
// for the rest of a file, and what a newer program wrote that must survive.
class TestSyncJournal : public QObject
{
    Q_OBJECT

    static constexpr qint64 Now = 1'766'000'000'000;
    static constexpr char Computer[] = "0a0b0c0d-0000-4000-8000-000000000001";
    static constexpr char Row[] = "11111111-2222-4333-8444-555555555555";

    static SyncEntry entry(const QString &note = QStringLiteral("renew"))
    {
        SyncEntry e;
        e.op = SyncEntry::Op::Edit;
        e.row = QLatin1String(Row);
        e.clock = {Now - 10, 2};
        e.computer = QLatin1String(Computer);
        e.fields.link = QStringLiteral("https://bank.example/*");
        e.fields.note = note;
        e.fields.comment = QStringLiteral("Ünïcode ✓ 😀");
        e.fields.disable = true;
        e.fields.headerType = 0;
        e.fields.registered = QStringLiteral("2026-12-21 10:40:00");
        return e;
    }

    static QByteArray header()
    {
        return SyncJournalFormat::encodeHeader({SyncJournalFormat::Kind::Changes, QLatin1String(Computer), 3});
    }

private slots:
    void entriesComeBackAsWritten()
    {
        SyncEntry deletion = entry();
        deletion.op = SyncEntry::Op::Delete;
        deletion.fields = {};
        const QByteArray bytes = header() + SyncJournalFormat::encodeEntry(entry())
            + SyncJournalFormat::encodeEntry(deletion);
        const SyncJournalReader::Result read = SyncJournalReader::read(bytes, 0, Now);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QCOMPARE(read.header->generation, 3);
        QCOMPARE(read.entries, (QList<SyncEntry>{entry(), deletion}));
        QCOMPARE(read.end, bytes.size());
    }

    void fieldsOfANewerProgramArePassedOn()
    {
        QByteArray line = SyncJournalFormat::encodeEntry(entry());
        line.replace("{", R"({"colour":"teal","tags":["a","b"],)");
        QString error;
        const std::optional<SyncEntry> read = SyncJournalFormat::decodeEntry(line.chopped(1), Now, error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->unknown.value(QStringLiteral("colour")).toString(), QStringLiteral("teal"));
        // Written out again with the row, and read back the same.
        const std::optional<SyncEntry> again =
            SyncJournalFormat::decodeEntry(SyncJournalFormat::encodeEntry(*read).chopped(1), Now, error);
        QCOMPARE(again->unknown, read->unknown);
        QCOMPARE(again->fields, entry().fields);
    }

    void aLineStillArrivingWaits()
    {
        const QByteArray whole = header() + SyncJournalFormat::encodeEntry(entry(QStringLiteral("one")));
        const QByteArray second = SyncJournalFormat::encodeEntry(entry(QStringLiteral("two")));
        const QByteArray cut = whole + second.left(second.size() / 2);
        SyncJournalReader::Result read = SyncJournalReader::read(cut, 0, Now);
        QVERIFY(read.error.isEmpty());
        QCOMPARE(read.entries.size(), 1);
        QCOMPARE(read.end, whole.size());
        // The rest comes: read on from the mark, the first entry not again.
        read = SyncJournalReader::read(whole + second, read.end, Now);
        QCOMPARE(read.entries.size(), 1);
        QCOMPARE(read.entries.first().fields.note, QStringLiteral("two"));
        // A header cut short is no damage either.
        read = SyncJournalReader::read(header().left(10), 0, Now);
        QVERIFY(read.error.isEmpty());
        QVERIFY(!read.header);
    }

    void damagedFilesAreRefusedWhole_data()
    {
        QTest::addColumn<QByteArray>("line");
        const QByteArray good = SyncJournalFormat::encodeEntry(entry()).chopped(1);
        QByteArray badUtf8 = good;
        badUtf8.replace("renew", "re\xff\xfew");
        QByteArray future = good;
        future.replace(QByteArray::number(Now - 10), QByteArray::number(Now + 2 * SyncJournalFormat::MaxClockLeadMs));
        QByteArray control = good;
        control.replace("bank.example", "bank\\u0007example");
        QTest::newRow("bad UTF-8") << badUtf8;
        QTest::newRow("clock far ahead") << future;
        QTest::newRow("not JSON") << QByteArray("{\"op\":\"EDIT\",");
        QTest::newRow("no row id") << QByteArray(good).replace(Row, "../../etc/passwd");
        QTest::newRow("unknown operation") << QByteArray(good).replace("\"EDIT\"", "\"MERGE\"");
        QTest::newRow("note of the wrong kind") << QByteArray(good).replace("\"note\":\"renew\"", "\"note\":7");
        QTest::newRow("control character in the link") << control;
        QTest::newRow("negative clock") << QByteArray(good).replace(QByteArray::number(Now - 10), "-5");
        QTest::newRow("text past any column")
            << QByteArray(good).replace("renew", QByteArray(5000, 'x'));
        QTest::newRow("huge line") << QByteArray(good).replace("renew", QByteArray(SyncJournalFormat::MaxLineBytes, 'x'));
    }

    void damagedFilesAreRefusedWhole()
    {
        QFETCH(QByteArray, line);
        const QByteArray bytes = header() + SyncJournalFormat::encodeEntry(entry()) + line + '\n'
            + SyncJournalFormat::encodeEntry(entry());
        const SyncJournalReader::Result read = SyncJournalReader::read(bytes, 0, Now);
        QVERIFY(!read.error.isEmpty());
        QVERIFY(read.error.startsWith(QStringLiteral("line 3:")));
        QVERIFY(read.entries.isEmpty());
    }

    void aHugeUnfinishedLineIsDamageNotWaitedFor()
    {
        const QByteArray bytes = header() + QByteArray(SyncJournalFormat::MaxLineBytes + 1, 'x');
        QVERIFY(!SyncJournalReader::read(bytes, 0, Now).error.isEmpty());
    }

    void headersOfOtherFilesAndNewerFormats_data()
    {
        QTest::addColumn<QByteArray>("line");
        QByteArray newer = header().chopped(1);
        newer.replace("\"format\":1", "\"format\":2");
        QTest::newRow("newer format") << newer;
        QTest::newRow("not ours") << QByteArray(R"({"hello":"world"})");
        QTest::newRow("no computer") << QByteArray(header().chopped(1)).replace(Computer, "me");
    }

    void headersOfOtherFilesAndNewerFormats()
    {
        QFETCH(QByteArray, line);
        QString error;
        QVERIFY(!SyncJournalFormat::decodeHeader(line, error));
        QVERIFY(!error.isEmpty());
    }

    void fileNamesNameTheirComputer()
    {
        QCOMPARE(SyncJournalFormat::computerOf(SyncJournalFormat::journalName(QLatin1String(Computer))),
                 QLatin1String(Computer));
        QCOMPARE(SyncJournalFormat::computerOf(SyncJournalFormat::snapshotName(QLatin1String(Computer))),
                 QLatin1String(Computer));
        QVERIFY(SyncJournalFormat::computerOf(QStringLiteral(".purlnote-%1.snapshot.partial").arg(Computer)).isEmpty());
        QVERIFY(SyncJournalFormat::computerOf(QStringLiteral("purlnote-x.changes")).isEmpty());
    }

    void theClockOrdersChangesAfterWhatWasSeen()
    {
        qint64 wall = 1000;
        HybridClock clock([&] { return wall; });
        const SyncClock first = clock.tick();
        wall = 900;  // the wall clock went back
        const SyncClock second = clock.tick();
        QVERIFY(second > first);
        clock.observe({5000, 7});  // another computer is ahead
        QVERIFY(clock.tick() > (SyncClock{5000, 7}));
    }
};

QTEST_GUILESS_MAIN(TestSyncJournal)
#include "tst_syncjournal.moc"
