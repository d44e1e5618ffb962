/*
 * Exercises AtomicFile in temporary folders. The helpers write a target through open(), device()
 * and commit(), read it back and list its folder, so each test can check both the content and that
 * no temporary file is left beside it. One test runs several threads on the same target; the
 * others go step by step.
 */
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

namespace {

// A missing file and an empty one look the same here, so the tests write only contents that are
// not empty.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The chain stops at the first failure, so a short write is not committed. The AtomicFile is gone
// by the time the caller looks at the folder.
bool write(const QString &target, const QByteArray &bytes)
{
    AtomicFile file(target);
    return file.open() && file.device().write(bytes) == bytes.size() && file.commit();
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and system entries are included so that a temporary file with a leading dot would
    // show up too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    // Writers of one target at once (each its own open file, as other processes have) take
    // turns on the one temporary file: the target is always one writer's whole content.
    void writersAtOnceTakeTurns()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("settings.ini"));
        constexpr int Writers = 4;
        constexpr int Rounds = 200;
        // Writer 0 gives 4096 times 'a', writer 3 gives 16384 times 'd'. Letter and length both
        // differ, so a mix of two writers cannot equal any one content.
        const auto contentOf = [](int writer) { return QByteArray(4096 * (writer + 1), char('a' + writer)); };
        std::vector<std::thread> threads;
        std::atomic<int> failures = 0;
        std::atomic<int> torn = 0;
        for (int writer = 0; writer < Writers; ++writer) {
            // `writer` is copied because the loop changes it while the threads run.
            threads.emplace_back([&, writer] {
                for (int round = 0; round < Rounds; ++round) {
                    if (!write(target, contentOf(writer)))
                        ++failures;
                    const QByteArray now = bytesOf(target);
                    // Another writer may have replaced the file since, so the first byte says
                    // whose content to expect: 'c' calls for 12288 times 'c'. The empty check
                    // comes first because at(0) needs a byte.
                    if (now.isEmpty() || now != contentOf(now.at(0) - 'a'))
                        ++torn;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(torn.load(), 0);
        QCOMPARE(entriesOf(dir.path()), QStringList { QStringLiteral("settings.ini") });
    }

    // An uncommitted write leaves nothing; a temporary file left by a killed writer is taken over.
    void cancelledAndLeftOver()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("entry.desktop"));
        QVERIFY(write(target, "old"));
        {
            // The scope ends without commit(), so the destructor has run before the checks that
            // follow.
            AtomicFile file(target);
            QVERIFY(file.open());
            QCOMPARE(file.device().write("half"), 4);
        }
        QCOMPARE(bytesOf(target), QByteArray("old"));
        QCOMPARE(entriesOf(dir.path()), QStringList { QStringLiteral("entry.desktop") });

        QFile left(AtomicFile::temporaryPathFor(target));
        // Much longer than "new", so bytes of the left-over file would show if they survived the
        // takeover.
        QVERIFY(left.open(QIODevice::WriteOnly) && left.write(QByteArray(10000, 'x')) == 10000);
        left.close();
        QVERIFY(write(target, "new"));
        QCOMPARE(bytesOf(target), QByteArray("new"));
        QCOMPARE(entriesOf(dir.path()), QStringList { QStringLiteral("entry.desktop") });
    }

    // Written where a link points, the link kept; the target's permissions kept.
    void linksAndPermissions()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("real"))));
        const QString real = dir.filePath(QStringLiteral("real/purlnote.ini"));
        const QString link = dir.filePath(QStringLiteral("purlnote.ini"));
        QVERIFY(write(real, "old"));
        // The execute bit is one a newly created file does not normally get, so finding it later
        // shows that permissions were carried over.
        QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(real, link));
        QVERIFY(write(link, "new"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(bytesOf(real), QByteArray("new"));
        // The mask keeps the owner, group and other bits and drops the 0x0700 ones, which Qt
        // reports for the current user.
        QCOMPARE(QFile::permissions(real) & (0x7000 | 0x0077), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(entriesOf(dir.filePath(QStringLiteral("real"))), QStringList { QStringLiteral("purlnote.ini") });
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
