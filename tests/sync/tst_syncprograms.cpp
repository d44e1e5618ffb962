#include "syncprograms_helper.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

// Two running programs with homes of their own and one folder between them, as two computers
// with a sync tool: a change on one shows on the other, also after either was killed mid-work.
class TestSyncPrograms : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder() const { return m_dir.filePath(QStringLiteral("folder")); }

    static int journals(const QString &folder)
    {
        return int(QDir(folder).entryList({QStringLiteral("purlnote-*.changes")}, QDir::Files).size());
    }

    static QByteArray inserts(const QString &prefix, int count)
    {
        QByteArray sql = "BEGIN;";
        for (int i = 0; i < count; ++i)
            sql += "INSERT INTO LinkTable (Link, MemoData, Enscript, Disable) VALUES ('https://" + prefix.toUtf8()
                + QByteArray::number(i) + ".example/', 'note " + QByteArray::number(i) + "', 0, 0);";
        return sql + "COMMIT;";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir().mkpath(folder());
    }

    void changesOnOneShowOnTheOtherAlsoAfterAKill()
    {
        SyncProgram a(m_dir.filePath(QStringLiteral("a")), folder());
        SyncProgram b(m_dir.filePath(QStringLiteral("b")), folder());
        a.start();
        b.start();
        QVERIFY2(QTest::qWaitFor([&] { return journals(folder()) == 2; }, SyncProgram::WaitMs),
                 "the programs wrote no journals");

        a.exec("INSERT INTO LinkTable (Link, MemoData, Enscript, Disable) VALUES ('https://work.example/', 'from a', 0, 0)");
        QTRY_COMPARE_WITH_TIMEOUT(b.table(), QStringList{QStringLiteral("https://work.example/|from a|0")},
                                  SyncProgram::WaitMs);
        b.exec("UPDATE LinkTable SET MemoData = 'edited on b', Disable = 1");
        QTRY_COMPARE_WITH_TIMEOUT(a.table(), QStringList{QStringLiteral("https://work.example/|edited on b|1")},
                                  SyncProgram::WaitMs);
        a.exec("DELETE FROM LinkTable");
        QTRY_COMPARE_WITH_TIMEOUT(b.table(), QStringList(), SyncProgram::WaitMs);

        // Killed while writing: A while journalling many rows of its own, B while taking them in.
        QRandomGenerator random(QRandomGenerator::global()->generate());
        for (SyncProgram *victim : {&a, &b}) {
            const QString prefix = victim == &a ? QStringLiteral("a") : QStringLiteral("b");
            a.exec(inserts(prefix, 3000));
            QTest::qWait(SyncServiceDebounceMs + random.bounded(400));
            victim->kill();
            victim->start();
            QTRY_VERIFY_WITH_TIMEOUT(a.table().size() == b.table().size() && a.table() == b.table()
                                         && b.table().size() == (victim == &a ? 3000 : 6000),
                                     SyncProgram::WaitMs);
        }
        a.end();
        b.end();
    }

private:
    // The programs take a change in this long after it.
    static constexpr int SyncServiceDebounceMs = 300;
};

QTEST_GUILESS_MAIN(TestSyncPrograms)
#include "tst_syncprograms.moc"
