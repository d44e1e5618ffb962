// extension/build.sh: the two manifests it derives from the one source tree, and the ids
// they share with the bridge.
#include "bridge/BridgeIds.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

namespace {

// QStringLiteral needs a literal, so the build has to define PURLNOTE_SOURCE_DIR as a quoted
// string.
const QString SourceDir = QStringLiteral(PURLNOTE_SOURCE_DIR);
constexpr int BuildTimeoutMs = 60000;

// Result of one script run. The exit code stays -1 when the script could not be started or ran
// past the timeout, so neither case can pass for success.
struct Build
{
    int exitCode = -1;
    QString output;
};

// Hands the script to bash, so it needs no executable bit, with the output folder as its one
// argument. Standard error is merged into the output so that a failing check can print the
// script's own complaint.
Build runBuild(const QString &script, const QString &out)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), {script, out});
    if (!process.waitForFinished(BuildTimeoutMs))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// An unreadable file and an empty one both come back as an empty array, so callers have to check
// the content they get.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file that is missing or is not valid JSON gives an empty object. Checks that a key is absent
// therefore prove something only beside one that expects a value, such as manifest_version being
// 3.
QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Lets permissions be compared without regard to their order in the manifest. The expected lists
// must be written alphabetically.
QStringList sorted(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &value : array)
        list << value.toString();
    list.sort();
    return list;
}

// The Chromium rule: sha256 of the DER public key, first 32 hex digits mapped 0-f to a-p.
QString idFromKey(const QString &base64Key)
{
    // The digest is 64 lowercase hex digits; the first 32 stand for its first 16 bytes.
    const QByteArray hex = QCryptographicHash::hash(QByteArray::fromBase64(base64Key.toLatin1()),
                                                    QCryptographicHash::Sha256).toHex().left(32);
    QString id;
    // Digits come before letters in ASCII, so one comparison tells them apart: '3' gives 'a' + 3 =
    // 'd', and 'f' gives 'a' + 15 = 'p'.
    for (const char c : hex)
        id += QChar('a' + (c <= '9' ? c - '0' : c - 'a' + 10));
    return id;
}

// QFile::copy makes no folders and refuses to overwrite, so the parent is made first and an
// existing target gives false.
bool copyFile(const QString &from, const QString &to)
{
    return QDir().mkpath(QFileInfo(to).path()) && QFile::copy(from, to);
}

} // namespace

// One build made in initTestCase serves the tests that follow; they only read its trees. The last
// test needs a build that fails, so it works on a source tree and output folder of its own.
class TestExtensionBuild : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name before the others and skips them if it fails, so no test
    // reads a half-made build.
    void initTestCase();
    void chromiumManifest();
    void firefoxManifest();
    void scriptNamesTheHost();
    void xpiHoldsTheFirefoxTree();
    void buttonShowsTheProgramsPicture();
    void everyLanguageHasEveryText();
    void refusesKeyThatDoesNotMatchTheId();

private:
    // Output folder of the shared build, deleted with its contents when the test object goes away.
    QTemporaryDir m_out;
};

void TestExtensionBuild::initTestCase()
{
    QVERIFY(m_out.isValid());
    const Build build = runBuild(SourceDir + QStringLiteral("/extension/build.sh"), m_out.path());
    QVERIFY2(build.exitCode == 0, qPrintable(build.output));
}

void TestExtensionBuild::chromiumManifest()
{
    const QJsonObject manifest = readJson(m_out.filePath(QStringLiteral("chromium/manifest.json")));
    QCOMPARE(manifest.value("manifest_version").toInt(), 3);
    // The whole list is compared, so an added permission fails as surely as a lost one.
    QCOMPARE(sorted(manifest.value("permissions").toArray()), (QStringList{"contextMenus", "nativeMessaging", "tabs"}));
    QVERIFY(!manifest.contains("host_permissions"));
    QVERIFY(!manifest.contains("optional_permissions"));
    QCOMPARE(manifest.value("background").toObject(), (QJsonObject{{"service_worker", "background.js"}}));
    // Chromium derives the id from the key, so the key is taken through the same rule. The result
    // must be the id the bridge knows, or the browser would not let the extension talk to it.
    QCOMPARE(idFromKey(manifest.value("key").toString()), QString::fromLatin1(BridgeIds::ChromiumExtensionId));
    // An '@' here would mean that a placeholder was left unfilled.
    QVERIFY(!manifest.value("version").toString().contains('@'));
    QVERIFY(!manifest.contains("browser_specific_settings"));
}

// What differs between the browsers is checked against written-out values; what they share is
// compared with the Chromium manifest, so a change to the common source needs no change here.
void TestExtensionBuild::firefoxManifest()
{
    const QJsonObject chromium = readJson(m_out.filePath(QStringLiteral("chromium/manifest.json")));
    const QJsonObject manifest = readJson(m_out.filePath(QStringLiteral("firefox/manifest.json")));
    QCOMPARE(manifest.value("manifest_version").toInt(), 3);
    QCOMPARE(sorted(manifest.value("permissions").toArray()), (QStringList{"menus", "nativeMessaging", "tabs"}));
    // Firefox gets a list of background scripts where Chromium gets a service worker. Comparing
    // the whole object also catches a service_worker key left behind.
    QCOMPARE(manifest.value("background").toObject(), (QJsonObject{{"scripts", QJsonArray{"background.js"}}}));
    QCOMPARE(manifest.value("action"), chromium.value("action"));
    QCOMPARE(manifest.value("icons"), chromium.value("icons"));
    // A missing level on the way down yields an empty object and at last an empty string, which
    // fails the comparison without a crash.
    QCOMPARE(manifest.value("browser_specific_settings").toObject().value("gecko").toObject().value("id").toString(),
             QString::fromLatin1(BridgeIds::FirefoxAddonId));
    QVERIFY(!manifest.contains("key"));
    QCOMPARE(manifest.value("version"), chromium.value("version"));
    QCOMPARE(manifest.value("name"), chromium.value("name"));
}

void TestExtensionBuild::scriptNamesTheHost()
{
    // The match is to the letter, spaces and quotes included, so reformatting this line in
    // background.js breaks the test.
    const QByteArray expected = "const NATIVE_HOST = \"" + QByteArray(BridgeIds::HostName) + "\";";
    for (const QString &tree : {QStringLiteral("chromium"), QStringLiteral("firefox")}) {
        const QByteArray script = readFile(m_out.filePath(tree + QStringLiteral("/background.js")));
        QVERIFY2(script.contains(expected), qPrintable(tree));
        // One filled-in line would satisfy the check above even if the placeholder still stood
        // elsewhere in the script.
        QVERIFY(!script.contains('@' + QByteArray("HOST_NAME") + '@'));
    }
}

void TestExtensionBuild::xpiHoldsTheFirefoxTree()
{
    const QString xpi = m_out.filePath(QStringLiteral("purlnote-firefox.xpi"));
    QProcess list;
    // With -c, sys.argv[1] is the first argument after the program text, here the archive. testzip
    // returns None when each member's checksum is right; otherwise the assert ends Python with a
    // non-zero code. The manifest's raw bytes are printed first, then a line of sorted member
    // names.
    list.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                          QStringLiteral("import sys, zipfile\n"
                                                         "z = zipfile.ZipFile(sys.argv[1])\n"
                                                         "assert z.testzip() is None\n"
                                                         "sys.stdout.buffer.write(z.read('manifest.json'))\n"
                                                         "print('\\n' + ' '.join(sorted(z.namelist())))\n"),
                                          xpi});
    QVERIFY(list.waitForFinished(BuildTimeoutMs));
    QCOMPARE(list.exitCode(), 0);
    const QByteArray output = list.readAllStandardOutput();
    const QByteArray manifest = readFile(m_out.filePath(QStringLiteral("firefox/manifest.json")));
    // The archived manifest must equal the tree's byte for byte; its size then tells where the
    // list of names begins.
    QVERIFY(output.startsWith(manifest));
    // An exact list: a stray file, or an entry for a folder, fails too.
    QCOMPARE(output.mid(manifest.size()).trimmed(),
             QByteArray("_locales/de/messages.json _locales/en/messages.json background.js icons/purlnote-128.png "
                        "icons/purlnote-16.png icons/purlnote-32.png icons/purlnote-48.png manifest.json"));
}

// The toolbar button and the extension's icons: each size named is a PNG of that size in
// both trees, holding the program's own picture.
void TestExtensionBuild::buttonShowsTheProgramsPicture()
{
    const QJsonObject manifest = readJson(m_out.filePath(QStringLiteral("chromium/manifest.json")));
    const QJsonObject action = manifest.value("action").toObject();
    QCOMPARE(action.value("default_title").toString(), QStringLiteral("__MSG_actionTitle__"));
    const QJsonObject english = readJson(m_out.filePath(QStringLiteral("chromium/_locales/en/messages.json")));
    QCOMPARE(english.value("actionTitle").toObject().value("message").toString(), QStringLiteral("Note this page in Purlnote"));
    const QJsonObject icons = manifest.value("icons").toObject();
    // Both icon sets are the same, so the loops over icons below cover the toolbar button as well.
    QCOMPARE(action.value("default_icon").toObject(), icons);
    // Keys are sorted as text, which puts "128" before "16".
    QCOMPARE(icons.keys(), (QStringList{"128", "16", "32", "48"}));
    const QByteArray picture = readFile(SourceDir + QStringLiteral("/resources/app/purlnote.png"));
    QVERIFY(!picture.isEmpty());
    for (const QString &size : icons.keys()) {
        for (const QString &tree : {QStringLiteral("chromium"), QStringLiteral("firefox")}) {
            const QByteArray png = readFile(m_out.filePath(tree + QLatin1Char('/') + icons.value(size).toString()));
            // A PNG opens with an 8-byte signature, then the first chunk's 4-byte length and its
            // type at offset 12. Width and height follow at 16 and 20.
            QVERIFY2(png.startsWith("\x89PNG\r\n\x1a\n") && png.mid(12, 4) == "IHDR", qPrintable(tree + size));
            // IHDR: width and height, big-endian, right after the chunk's type.
            const auto dimension = [&png](int at) {
                // char may be signed, so each byte goes through quint8 first; otherwise 0x80 would
                // widen to 0xFFFFFF80. The bytes 00 00 00 80 give 128.
                return (quint32(quint8(png[at])) << 24) | (quint32(quint8(png[at + 1])) << 16)
                    | (quint32(quint8(png[at + 2])) << 8) | quint32(quint8(png[at + 3]));
            };
            QCOMPARE(dimension(16), size.toUInt());
            QCOMPARE(dimension(20), size.toUInt());
        }
    }
    // Made from the program's picture with the command build.sh names; ImageMagick tells how
    // close each is to that picture scaled again here.
    if (QStandardPaths::findExecutable(QStringLiteral("compare")).isEmpty())
        QSKIP("ImageMagick is not installed");
    for (const QString &size : icons.keys()) {
        QProcess compare;
        compare.setProcessChannelMode(QProcess::MergedChannels);
        // The word after the command text becomes $0, so the picture is $1, the size $2 and the
        // built icon $3. compare writes its figure to standard error and exits with 1 when images
        // differ at all, hence the redirection and the final true; the verdict comes from the
        // text.
        compare.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"),
                       QStringLiteral("convert \"$1\" -filter Lanczos -resize $2x$2 PNG32:- | "
                                      "compare -metric RMSE \"$3\" - null: 2>&1; true"),
                       QStringLiteral("compare"), SourceDir + QStringLiteral("/resources/app/purlnote.png"), size,
                       m_out.filePath(QStringLiteral("chromium/") + icons.value(size).toString())});
        QVERIFY(compare.waitForFinished(BuildTimeoutMs));
        const QString output = QString::fromUtf8(compare.readAll());
        // "<absolute> (<normalised>)": a different picture is far from 0.
        const double normalised = output.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0).toDouble();
        QVERIFY2(output.contains(QLatin1Char('(')) && normalised < 0.02, qPrintable(size + QStringLiteral(": ") + output));
    }
}

// The browser shows a name no language defines as it stands ("__MSG_name__", or nothing from
// getMessage): every name the manifest and the script ask for is in every language, and no
// language keeps a name nothing asks for.
void TestExtensionBuild::everyLanguageHasEveryText()
{
    QStringList asked;
    for (const QString &tree : {QStringLiteral("chromium"), QStringLiteral("firefox")}) {
        const QString manifest = QString::fromUtf8(readFile(m_out.filePath(tree + QStringLiteral("/manifest.json"))));
        const QString script = QString::fromUtf8(readFile(m_out.filePath(tree + QStringLiteral("/background.js"))));
        // In the script only calls of the form text("name") count. A name put together at run
        // time, or in single quotes, would not be seen, and its translation would then be reported
        // as one too many.
        for (const auto &[text, pattern] : {std::pair{manifest, QStringLiteral("__MSG_(\\w+)__")},
                                            std::pair{script, QStringLiteral("\\btext\\(\"(\\w+)\"\\)")}}) {
            QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
            while (it.hasNext())
                asked << it.next().captured(1);
        }
    }
    // List comparison depends on order and repeats, and a name may be used in both trees.
    asked.removeDuplicates();
    asked.sort();
    // Guards against patterns that no longer match anything, which would leave little to compare.
    QVERIFY(asked.contains(QStringLiteral("actionTitle")));
    QCOMPARE(readJson(m_out.filePath(QStringLiteral("chromium/manifest.json"))).value("default_locale").toString(),
             QStringLiteral("en"));
    // Languages are read from the built tree, so a new one is checked without touching this test.
    // Asking for "de" makes sure that the loop has something to run over.
    const QStringList languages = QDir(m_out.filePath(QStringLiteral("chromium/_locales"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(languages.contains(QStringLiteral("de")));
    for (const QString &language : languages) {
        const QJsonObject messages = readJson(m_out.filePath(QStringLiteral("chromium/_locales/%1/messages.json").arg(language)));
        QStringList defined = messages.keys();
        defined.sort();
        QCOMPARE(defined, asked);
        for (const QString &name : defined)
            QVERIFY2(!messages.value(name).toObject().value("message").toString().isEmpty(), qPrintable(language + name));
    }
}

void TestExtensionBuild::refusesKeyThatDoesNotMatchTheId()
{
    // A copy of the tree whose manifest carries another public key.
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    // Each file keeps its place relative to the root, because the copied script is run inside this
    // tree.
    for (const QString &file : {QStringLiteral("extension/build.sh"), QStringLiteral("extension/background.js"),
                                QStringLiteral("extension/icons/purlnote-16.png"),
                                QStringLiteral("src/bridge/BridgeIds.h"), QStringLiteral("CMakeLists.txt")})
        QVERIFY(copyFile(SourceDir + QLatin1Char('/') + file, tree.filePath(file)));
    QJsonObject manifest = readJson(SourceDir + QStringLiteral("/extension/manifest.json"));
    // Valid base64, but its hash leads to another id than the one in BridgeIds.h.
    manifest.insert("key", QString::fromLatin1(QByteArray("not the committed key").toBase64()));
    QFile copy(tree.filePath(QStringLiteral("extension/manifest.json")));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(QJsonDocument(manifest).toJson());
    // Closing flushes the manifest to disk before the script reads it.
    copy.close();

    const QString out = tree.filePath(QStringLiteral("out"));
    const Build build = runBuild(tree.filePath(QStringLiteral("extension/build.sh")), out);
    // A timeout would also give a non-zero code, so the output must name the expected id to show
    // that the key was the reason. No manifest may be left that somebody could load.
    QVERIFY(build.exitCode != 0);
    QVERIFY2(build.output.contains(QLatin1String(BridgeIds::ChromiumExtensionId)), qPrintable(build.output));
    QVERIFY(!QFile::exists(out + QStringLiteral("/chromium/manifest.json")));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestExtensionBuild)
#include "tst_extensionbuild.moc"
