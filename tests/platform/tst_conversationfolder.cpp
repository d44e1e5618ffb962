/*
 * Checks which folder the conversation sockets are placed in and which service names may become
 * socket file names there. Each test that touches the environment first saves the four variables,
 * then points them at its own subfolder of one shared temporary directory and asks
 * ConversationFolder for a path. The checks look at the path returned, at the mode of the folder
 * on disk and at whether the folder passed over stayed unused. Names and folders that must be
 * refused are expected to end in an AppError.
 */
#include "platform/AppError.h"
#include "platform/ConversationFolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets the variables the folder is chosen by for one test, and puts them back after.
class FolderEnvironment
{
public:
    FolderEnvironment()
        : m_dir(qgetenv("PURLNOTE_DDE_DIR"))
        , m_newDir(qgetenv("PURLNOTE_CONVERSATION_DIR"))
        , m_runtime(qgetenv("XDG_RUNTIME_DIR"))
        , m_temp(qgetenv("TMPDIR"))
    {
    }
    ~FolderEnvironment()
    {
        restore("PURLNOTE_DDE_DIR", m_dir);
        restore("PURLNOTE_CONVERSATION_DIR", m_newDir);
        restore("XDG_RUNTIME_DIR", m_runtime);
        restore("TMPDIR", m_temp);
    }
    // A copy would put the variables back a second time when it is destroyed, perhaps in the
    // middle of a test.
    FolderEnvironment(const FolderEnvironment &) = delete;
    FolderEnvironment &operator=(const FolderEnvironment &) = delete;

private:
    static void restore(const char *name, const QByteArray &value)
    {
        // A null value means the variable was not set at all, so it is removed; setting it to an
        // empty string would leave a different environment behind.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QByteArray m_dir;
    QByteArray m_newDir;
    QByteArray m_runtime;
    QByteArray m_temp;
};

mode_t modeOf(const QString &path)
{
    // lstat looks at a link itself, not at its target. The mask keeps only the permission bits, so
    // the -1 of a failed call can never equal an expected mode such as 0700, and a missing folder
    // fails the comparison.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : mode_t(-1);
}

} // namespace

// The folder both ends of a conversation find the sockets in, and the names allowed in it.
class TestConversationFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serviceNames_data();
    void serviceNames();
    void ownFolderComesFirst();
    void newVariableBeforeTheOldName();
    void runtimeFolderOpenToOthersFallsBackToTemp();
    void linkedFolderIsRefused();

private:
    // Shared by all tests, so each one uses subfolder names of its own to stay clear of what
    // another left behind.
    QTemporaryDir m_root;
};

void TestConversationFolder::initTestCase()
{
    QVERIFY(m_root.isValid());
}

void TestConversationFolder::serviceNames_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("usable");

    QTest::newRow("IExplore") << "IExplore" << true;
    QTest::newRow("blanks") << "a b" << true;
    // Only "." and ".." are special entries of a directory; three dots are an ordinary file name.
    QTest::newRow("three dots") << "..." << true;
    QTest::newRow("beyond Latin-1") << QString::fromUtf8("Brauser ß") << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    // Joined to the folder, this name would lead out of it, to a sibling called "firefox".
    QTest::newRow("a path") << "../firefox" << false;
    QTest::newRow("slash at the end") << "firefox/" << false;
    QTest::newRow("line break") << "a\nb" << false;
    QTest::newRow("carriage return") << "a\rb" << false;
    // Built from parts because a plain char literal would end at the zero and arrive as "a", which
    // is a usable name.
    QTest::newRow("zero") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
}

void TestConversationFolder::serviceNames()
{
    QFETCH(QString, service);
    QFETCH(bool, usable);

    // Declared before the first check: a failing QCOMPARE returns from the function, and the
    // destructor still restores the variables.
    FolderEnvironment environment;
    const QString own = m_root.filePath(QStringLiteral("names"));
    qputenv("PURLNOTE_DDE_DIR", QFile::encodeName(own));

    QCOMPARE(ConversationFolder::isServiceName(service), usable);
    if (usable) {
        // The file name is in lower case: "IExplore" gives "names/iexplore" below the root.
        QCOMPARE(ConversationFolder::socketPath(service), own + QLatin1Char('/') + service.toLower());
    } else {
        QVERIFY_THROWS_EXCEPTION(AppError, ConversationFolder::socketPath(service));
    }
}

void TestConversationFolder::ownFolderComesFirst()
{
    FolderEnvironment environment;
    const QString runtime = m_root.filePath(QStringLiteral("runtime-own"));
    QVERIFY(QDir().mkpath(runtime));
    // The runtime folder is private and thus fit for use, so the own folder can win only by coming
    // first.
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // Neither level exists yet, so the parent has to be made as well.
    const QString own = m_root.filePath(QStringLiteral("own/deeper"));
    qputenv("PURLNOTE_DDE_DIR", QFile::encodeName(own));

    QCOMPARE(ConversationFolder::path(), own);
    // Must follow the call to path(), since the test does not create this folder itself.
    QCOMPARE(modeOf(own), mode_t(0700));
    QVERIFY(!QFileInfo::exists(runtime + QStringLiteral("/purlnote")));
}

// The variable's name of today wins; the old name is still read without it.
void TestConversationFolder::newVariableBeforeTheOldName()
{
    FolderEnvironment environment;
    const QString oldFolder = m_root.filePath(QStringLiteral("old-name"));
    const QString newFolder = m_root.filePath(QStringLiteral("new-name"));
    qputenv("PURLNOTE_DDE_DIR", QFile::encodeName(oldFolder));
    qputenv("PURLNOTE_CONVERSATION_DIR", QFile::encodeName(newFolder));
    QCOMPARE(ConversationFolder::path(), newFolder);
    qunsetenv("PURLNOTE_CONVERSATION_DIR");
    QCOMPARE(ConversationFolder::path(), oldFolder);
}

void TestConversationFolder::runtimeFolderOpenToOthersFallsBackToTemp()
{
    FolderEnvironment environment;
    const QString runtime = m_root.filePath(QStringLiteral("runtime-open"));
    QVERIFY(QDir().mkpath(runtime));
    // Set explicitly because mkpath depends on the umask. Read and enter for others gives mode
    // 0705, which is what should rule this folder out.
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                              | QFile::ExeOther));
    const QString temp = m_root.filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(temp));
    qunsetenv("PURLNOTE_DDE_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("TMPDIR", QFile::encodeName(temp));

    // A folder of our own already: the sockets go straight below it.
    const QString expected = temp + QStringLiteral("/purlnote-%1/dde").arg(::geteuid());
    // For user id 1000 this expects "purlnote-1000/dde/firefox" below the temp folder. The call
    // also has to come before the mode check, as it is what brings the folder into being.
    QCOMPARE(ConversationFolder::socketPath(QStringLiteral("FireFox")), expected + QStringLiteral("/firefox"));
    QCOMPARE(modeOf(expected), mode_t(0700));
    QVERIFY(QDir(runtime).isEmpty());
}

void TestConversationFolder::linkedFolderIsRefused()
{
    FolderEnvironment environment;
    const QString real = m_root.filePath(QStringLiteral("real"));
    QVERIFY(QDir().mkpath(real));
    // The target is private and owned by the user, so the link is the only thing left to refuse.
    QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString link = m_root.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(real, link));
    qputenv("PURLNOTE_DDE_DIR", QFile::encodeName(link));

    QVERIFY_THROWS_EXCEPTION(AppError, ConversationFolder::path());
    QVERIFY_THROWS_EXCEPTION(AppError, ConversationFolder::socketPath(QStringLiteral("FireFox")));
}

QTEST_GUILESS_MAIN(TestConversationFolder)
#include "tst_conversationfolder.moc"
