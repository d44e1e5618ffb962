/*
 * Runs the built bridge program with --install and --uninstall in throwaway home folders and
 * checks which native messaging manifests appear, what they say and what remains afterwards.
 * runBridge starts the program in a controlled environment, and filesNamed and readJson then look
 * at the disk, so these tests judge the program by its exit code, its output and its files. The
 * manifest text is also tested directly through HostManifest::content, which in turn is the
 * measure for the packaged manifests. Tests that run the program make their own temporary home and
 * share no state, so their order does not matter.
 */
#include "bridge/BridgeIds.h"
#include "bridge/HostManifest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Symbolic links are resolved because installed manifests are compared with this path as text. For
// a program that does not exist the result is empty.
const QString Bridge = QFileInfo(QStringLiteral(PURLNOTE_BRIDGE_EXE)).canonicalFilePath();
// The host's name plus ".json". It is written out here, so a changed file name shows up as a
// failed test.
const QString ManifestName = QStringLiteral("org.purlnote.bridge.json");
const QString WrapperName = QStringLiteral("purlnote-bridge.sh");
// Native Chromium family, Firefox, and the Flatpak packages of both.
constexpr int LocationCount = 5 + 1 + 5;
// Each Flatpak location gets a wrapper script besides its manifest, so --all leaves 11 manifests
// but only 5 wrappers.
constexpr int FlatpakCount = 5;
constexpr int ProcessTimeoutMs = 30000;

// Result of one run of the bridge, with -1 for one that did not start or finish in time. The
// streams are kept apart because reports are expected on standard output and a wrong option on
// standard error.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// "-" for XDG_CONFIG_HOME leaves it unset.
Run runBridge(const QString &home, const QString &configHome, const QStringList &arguments,
              const QProcessEnvironment &extra = {})
{
    QProcess process;
    // Starts from the real environment and replaces what decides where the bridge looks. The
    // PURLNOTE variables are removed so that settings of the person running the tests have no
    // effect.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("PURLNOTE_DDE_DIR"));
    env.remove(QStringLiteral("PURLNOTE_CONVERSATION_DIR"));
    if (configHome == QLatin1String("-"))
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    else
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // Applied last, so a test can set a variable again that was removed above, as the wrapper test
    // does with PURLNOTE_DDE_DIR.
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.start(Bridge, arguments);
    // A run that did not start or timed out returns the default Run; a process still running is
    // killed when the QProcess is destroyed.
    if (!process.waitForFinished(ProcessTimeoutMs))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Every file below `root` with the given name, relative to `root`, sorted.
QStringList filesNamed(const QString &root, const QString &name)
{
    QStringList found;
    // Without Hidden the search would not enter .config, .mozilla or .var, where most of the
    // expected files lie.
    QDirIterator it(root, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

// QVERIFY returns from the function it stands in, so this helper has to return void. A failure
// here marks the test as failed, but the caller carries on.
void writeFile(const QString &path, const QByteArray &data)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class TestHostManifest : public QObject
{
    Q_OBJECT

private slots:
    void content_data();
    void content();
    void layouts_data();
    void layouts();
    void flatpakWrapperStartsTheBridgeOnTheHost();
    void installReplacesOldManifest();
    void installReportsBlockedFolder();
    void helpAndVersion();
    void packagedManifestsMatch();
};

// One row for each browser family. Chromium lists origins, with scheme and closing slash; Firefox
// lists add-on ids. The ids are spelled out here, so changing one in the code alone fails the
// test.
void TestHostManifest::content_data()
{
    QTest::addColumn<bool>("firefox");
    QTest::addColumn<QString>("allowedKey");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<QString>("otherKey");

    QTest::newRow("Chromium family") << false << "allowed_origins" << "chrome-extension://kegedbckgaddbnhbecffdnangnlndfjb/"
                                     << "allowed_extensions";
    QTest::newRow("Firefox") << true << "allowed_extensions" << "purlnote@purlnote.example.org" << "allowed_origins";
}

void TestHostManifest::content()
{
    QFETCH(bool, firefox);
    QFETCH(QString, allowedKey);
    QFETCH(QString, allowed);
    QFETCH(QString, otherKey);

    // The space must come through unchanged: the field holds a plain path, not a shell command.
    const QString path = QStringLiteral("/opt/with space/purlnote-bridge");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        HostManifest::content(firefox ? HostManifest::Family::Firefox : HostManifest::Family::Chromium, path), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject manifest = document.object();
    QCOMPARE(manifest.value("name").toString(), QStringLiteral("org.purlnote.bridge"));
    QCOMPARE(manifest.value("type").toString(), QStringLiteral("stdio"));
    QCOMPARE(manifest.value("path").toString(), path);
    QVERIFY(!manifest.value("description").toString().isEmpty());
    // Exactly one extension may be allowed; a second entry fails.
    QCOMPARE(manifest.value(allowedKey).toArray(), QJsonArray{allowed});
    QVERIFY(!manifest.contains(otherKey));
}

// Each row describes a home folder and the manifests that one --install must leave in it. The
// manifests column has to be in sorted order, because it is compared with the sorted result of
// filesNamed; '.' comes before letters and capitals before small ones.
void TestHostManifest::layouts_data()
{
    QTest::addColumn<QString>("configHome");     // relative to the home folder, "-" unset, "=rel" as given
    QTest::addColumn<QStringList>("existing");   // folders made before, relative to home
    QTest::addColumn<QStringList>("arguments");  // after --install / --uninstall; "~" becomes home
    QTest::addColumn<QStringList>("manifests");  // written, relative to home
    QTest::addColumn<int>("installExit");

    // Chrome's folder lies under .config while the configuration home is xdg, so it gets no
    // manifest. Firefox's .mozilla is found in the home folder whatever XDG_CONFIG_HOME says.
    QTest::newRow("XDG_CONFIG_HOME honoured")
        << "xdg" << QStringList{"xdg/chromium", ".config/google-chrome", ".mozilla"} << QStringList{}
        << QStringList{".mozilla/native-messaging-hosts/" + ManifestName,
                       "xdg/chromium/NativeMessagingHosts/" + ManifestName}
        << 0;
    QTest::newRow("default ~/.config")
        << "-" << QStringList{".config/google-chrome", ".config/BraveSoftware/Brave-Browser"} << QStringList{}
        << QStringList{".config/BraveSoftware/Brave-Browser/NativeMessagingHosts/" + ManifestName,
                       ".config/google-chrome/NativeMessagingHosts/" + ManifestName}
        << 0;
    // The bridge falls back to .config, so rel/vivaldi gets nothing although it exists.
    QTest::newRow("relative XDG_CONFIG_HOME ignored")
        << "=rel" << QStringList{".config/vivaldi", "rel/vivaldi"} << QStringList{}
        << QStringList{".config/vivaldi/NativeMessagingHosts/" + ManifestName} << 0;
    // A bare .config is no sign of a browser. Nothing is written, and the exit code is 1 to say
    // so.
    QTest::newRow("no browser used") << "-" << QStringList{".config"} << QStringList{} << QStringList{} << 1;
    // A new Firefox keeps its profiles below the configuration home and makes no ~/.mozilla,
    // yet reads its manifests there.
    const QString xdgFirefox = QStringLiteral("mozilla/firefox/");
    // Relative to the configuration home, so that the same profile can be laid out below .config
    // and below xdg. The entries ending in a slash or without .ini or .js become folders.
    const QStringList newFirefox{xdgFirefox + "profiles.ini", xdgFirefox + "installs.ini",
                                 xdgFirefox + "Crash Reports/", xdgFirefox + "k3v9q2ye.default-release/prefs.js"};
    QStringList defaultNewFirefox, xdgNewFirefox;
    for (const QString &path : newFirefox) {
        defaultNewFirefox << ".config/" + path;
        xdgNewFirefox << "xdg/" + path;
    }
    QTest::newRow("Firefox with XDG profiles")
        << "-" << defaultNewFirefox << QStringList{} << QStringList{".mozilla/native-messaging-hosts/" + ManifestName} << 0;
    QTest::newRow("Firefox with XDG profiles, XDG_CONFIG_HOME")
        << "xdg" << xdgNewFirefox << QStringList{} << QStringList{".mozilla/native-messaging-hosts/" + ManifestName} << 0;
    // Only Firefox's own folder there counts.
    QTest::newRow("other Mozilla program") << "-" << QStringList{".config/mozilla/"} << QStringList{} << QStringList{} << 1;
    // With --dir only the named folder is served: .config/chromium exists but gets no manifest.
    // The named folder is not made beforehand, so the bridge has to create it.
    QTest::newRow("user data dir")
        << "-" << QStringList{".config/chromium"} << QStringList{"--dir", "~/profiles/work"}
        << QStringList{"profiles/work/NativeMessagingHosts/" + ManifestName} << 0;
    // The option may be repeated, and both spellings, with a space and with "=", have to work
    // together.
    QTest::newRow("two user data dirs")
        << "-" << QStringList{} << QStringList{"--dir", "~/a", "--dir=~/b"}
        << QStringList{"a/NativeMessagingHosts/" + ManifestName, "b/NativeMessagingHosts/" + ManifestName} << 0;
    // Flatpak gives each application a home of its own below .var/app. Chromium's configuration is
    // in config there, without a dot, while Firefox keeps .mozilla.
    QTest::newRow("Flatpak Chromium and Firefox")
        << "-" << QStringList{".var/app/org.chromium.Chromium", ".var/app/org.mozilla.firefox"} << QStringList{}
        << QStringList{".var/app/org.chromium.Chromium/config/chromium/NativeMessagingHosts/" + ManifestName,
                       ".var/app/org.mozilla.firefox/.mozilla/native-messaging-hosts/" + ManifestName}
        << 0;
}

// Takes each row through a full cycle: lay out the home, install, check the files and the report,
// uninstall with the same arguments, and check that only the user's own entries are left.
void TestHostManifest::layouts()
{
    QFETCH(QString, configHome);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, manifests);
    QFETCH(int, installExit);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Firefox's own files are made as files, everything else as a folder.
    for (const QString &entry : existing) {
        if (entry.endsWith(QLatin1String(".ini")) || entry.endsWith(QLatin1String(".js")))
            writeFile(home.filePath(entry), "[General]\n");
        else
            QVERIFY(QDir().mkpath(home.filePath(entry)));
    }
    // "-" is passed on for runBridge to unset the variable, "=rel" becomes "rel", and "xdg"
    // becomes the full path of xdg in the temporary home.
    const QString config = configHome == QLatin1String("-") ? configHome
        : configHome.startsWith(QLatin1Char('=')) ? configHome.mid(1)
                                                   : home.filePath(configHome);
    // No shell stands between the test and the bridge, so the tilde is replaced here, also inside
    // "--dir=~/b".
    for (QString &argument : arguments)
        argument.replace(QLatin1Char('~'), home.path());

    const Run install = runBridge(home.path(), config, QStringList{"--install"} + arguments);
    QVERIFY2(install.exitCode == installExit, qPrintable(install.out + install.err));
    // Compares the complete list, so a manifest in a place that should have been skipped fails as
    // well.
    QCOMPARE(filesNamed(home.path(), ManifestName), manifests);
    for (const QString &relative : manifests) {
        const QString path = home.filePath(relative);
        QVERIFY2(install.out.contains(QStringLiteral("wrote ") + path), qPrintable(install.out));
        const QJsonObject manifest = readJson(path);
        // Both .mozilla and org.mozilla.firefox contain the word, and no Chromium path in the
        // table does.
        const bool firefox = relative.contains(QLatin1String("mozilla"));
        QCOMPARE(manifest.contains("allowed_origins"), !firefox);
        QCOMPARE(manifest.contains("allowed_extensions"), firefox);
        const QString program = manifest.value("path").toString();
        if (relative.startsWith(QLatin1String(".var/app/"))) {
            // Inside the sandbox: the application's own wrapper, which names the real bridge.
            const QString appDir = home.filePath(relative.section(QLatin1Char('/'), 0, 2));
            // The first three parts of the relative path, such as .var/app/org.chromium.Chromium,
            // are the application's folder. The wrapper lies in its data folder, and the manifest
            // must name the wrapper instead of the bridge.
            QCOMPARE(program, appDir + QStringLiteral("/data/purlnote/") + WrapperName);
            // The browser starts the manifest's program directly, so the script needs its
            // executable bit.
            QVERIFY(QFileInfo(program).isExecutable());
            QFile wrapper(program);
            QVERIFY(wrapper.open(QIODevice::ReadOnly));
            // The bridge's path has to stand in single quotes, so that the shell takes a path with
            // spaces as one word.
            QVERIFY(wrapper.readAll().contains("'" + Bridge.toUtf8() + "'"));
        } else {
            QCOMPARE(program, Bridge);
        }
        // Only the manifest: no temporary file left beside it.
        QCOMPARE(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden), QStringList{ManifestName});
    }
    if (manifests.isEmpty())
        QVERIFY2(install.out.contains(QStringLiteral("nothing written")), qPrintable(install.out));
    else if (arguments.isEmpty())
        QVERIFY2(install.out.contains(QStringLiteral("skipped (--all writes them anyway)")), qPrintable(install.out));

    // The same arguments go along, so that folders named with --dir are cleared too.
    const Run uninstall = runBridge(home.path(), config, QStringList{"--uninstall"} + arguments);
    QCOMPARE(uninstall.exitCode, 0);
    QCOMPARE(filesNamed(home.path(), ManifestName), QStringList{});
    QCOMPARE(filesNamed(home.path(), WrapperName), QStringList{});
    for (const QString &relative : manifests)
        QVERIFY2(uninstall.out.contains(QStringLiteral("removed ") + home.filePath(relative)), qPrintable(uninstall.out));
    // What the user had is left alone.
    for (const QString &entry : existing)
        QVERIFY(QFileInfo::exists(home.filePath(entry)));

    // --all writes every known place, used or not; --uninstall takes them all away.
    if (arguments.isEmpty() && configHome == QLatin1String("-")) {
        // Runs after the uninstall above has emptied the home of manifests, so the counts are
        // those of this run alone. Folders of browsers that are not there are expected to be made.
        const Run all = runBridge(home.path(), config, {"--install", "--all"});
        QCOMPARE(all.exitCode, 0);
        QCOMPARE(filesNamed(home.path(), ManifestName).size(), LocationCount);
        QCOMPARE(filesNamed(home.path(), WrapperName).size(), FlatpakCount);
        QCOMPARE(runBridge(home.path(), config, {"--uninstall"}).exitCode, 0);
        QCOMPARE(filesNamed(home.path(), ManifestName), QStringList{});
        QCOMPARE(filesNamed(home.path(), WrapperName), QStringList{});
    }
}

void TestHostManifest::flatpakWrapperStartsTheBridgeOnTheHost()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir().mkpath(home.filePath(".var/app/org.chromium.Chromium")));
    // A conversation folder whose name needs quoting in a shell.
    const QString ddeDir = home.filePath(QStringLiteral("it's dde"));
    QVERIFY(QDir().mkpath(ddeDir));
    QVERIFY(QFile::setPermissions(ddeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PURLNOTE_DDE_DIR"), ddeDir);
    // The folder is given only at install time. The variable is removed again before the wrapper
    // starts, so the bridge can learn of the folder only from what the install wrote into the
    // wrapper.
    QCOMPARE(runBridge(home.path(), "-", {"--install"}, extra).exitCode, 0);
    const QString wrapper = home.filePath(".var/app/org.chromium.Chromium/data/purlnote/" + WrapperName);

    // Stands in for Flatpak's flatpak-spawn: notes its arguments, applies --env, runs the rest.
    const QString bin = home.filePath(QStringLiteral("bin"));
    const QString log = home.filePath(QStringLiteral("spawn.log"));
    // Arguments are logged one to a line before the loop shifts them away. "${1#--env=}" cuts the
    // prefix, leaving NAME=value for export. The first word that is no known option ends the loop,
    // and exec puts the bridge in the shell's place, so it holds the standard input that the test
    // closes later.
    writeFile(bin + QStringLiteral("/flatpak-spawn"),
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > \"$SPAWN_LOG\"\n"
              "while [ $# -gt 0 ]; do\n"
              "  case \"$1\" in\n"
              "    --host|--watch-bus) shift ;;\n"
              "    --env=*) export \"${1#--env=}\"; shift ;;\n"
              "    *) break ;;\n"
              "  esac\n"
              "done\n"
              "exec \"$@\"\n");
    QVERIFY(QFile::setPermissions(bin + QStringLiteral("/flatpak-spawn"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Started as the browser starts it: the bridge serves in the folder handed on.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("SPAWN_LOG"), log);
    env.remove(QStringLiteral("PURLNOTE_DDE_DIR"));
    env.remove(QStringLiteral("PURLNOTE_CONVERSATION_DIR"));
    process.setProcessEnvironment(env);
    // Chromium passes the calling extension's origin as the first argument to a native host.
    process.start(wrapper, {QStringLiteral("chrome-extension://%1/").arg(QLatin1String(BridgeIds::ChromiumExtensionId))});
    QVERIFY(process.waitForStarted());
    // The entry named iexplore appearing in the folder is the sign that the bridge is serving
    // there. The check is repeated until it holds or the time is up.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ddeDir + QStringLiteral("/iexplore")), ProcessTimeoutMs);
    // End of input is how a browser tells a native host to stop; the bridge must then finish by
    // itself.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(ProcessTimeoutMs));

    QFile spawned(log);
    QVERIFY(spawned.open(QIODevice::ReadOnly));
    // One argument to a line, so the folder's name stays whole despite its space and apostrophe.
    const QStringList words = QString::fromUtf8(spawned.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Makes the access to the first word below valid, and prints what was logged if the call came
    // out too short.
    QVERIFY2(words.size() >= 4, qPrintable(words.join(' ')));
    QCOMPARE(words.at(0), QStringLiteral("--host"));
    // The folder given to the install as PURLNOTE_DDE_DIR reaches the bridge under another name,
    // PURLNOTE_CONVERSATION_DIR.
    QVERIFY(words.contains(QStringLiteral("--env=PURLNOTE_CONVERSATION_DIR=") + ddeDir));
    QVERIFY(words.contains(Bridge));
}

void TestHostManifest::installReplacesOldManifest()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString old = home.filePath(".mozilla/native-messaging-hosts/" + ManifestName);
    // Writing the old manifest also creates .mozilla, which is what makes the install regard
    // Firefox as used.
    writeFile(old, "{\"name\":\"org.purlnote.bridge\",\"path\":\"/old/place\"}");

    const Run install = runBridge(home.path(), "-", {"--install"});
    QCOMPARE(install.exitCode, 0);
    QCOMPARE(readJson(old).value("path").toString(), Bridge);
}

// One failing browser must not stop the others, yet the exit code has to report it. Code 1 is also
// used when no browser is found, so the output is checked for the message that names Chromium.
void TestHostManifest::installReportsBlockedFolder()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir().mkpath(home.filePath(".config/chromium")));
    QVERIFY(QDir().mkpath(home.filePath(".mozilla")));
    // A file where Chromium's manifest folder belongs.
    writeFile(home.filePath(".config/chromium/NativeMessagingHosts"), {});

    const Run install = runBridge(home.path(), "-", {"--install"});
    QCOMPARE(install.exitCode, 1);
    QVERIFY2(install.out.contains(QStringLiteral("Chromium: cannot")), qPrintable(install.out));
    // The others are written all the same.
    QCOMPARE(readJson(home.filePath(".mozilla/native-messaging-hosts/" + ManifestName)).value("path").toString(), Bridge);
}

void TestHostManifest::helpAndVersion()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const Run help = runBridge(home.path(), "-", {"--help"});
    QCOMPARE(help.exitCode, 0);
    for (const char *option : {"--install", "--uninstall", "--all", "--dir DIR", "--version"})
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
    const Run version = runBridge(home.path(), "-", {"--version"});
    QCOMPARE(version.exitCode, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^purlnote-bridge \\d+\\.\\d+\\.\\d+\\.\\d+\\n$")).match(version.out).hasMatch(),
             qPrintable(version.out));
    // The unknown option follows a valid --install. Exit code 2 and the empty home checked below
    // show that the arguments are examined before anything is written.
    const Run wrong = runBridge(home.path(), "-", {"--install", "--bogus"});
    QCOMPARE(wrong.exitCode, 2);
    QVERIFY(wrong.err.contains(QStringLiteral("--bogus")));
    // Only a look: nothing written.
    QVERIFY(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void TestHostManifest::packagedManifestsMatch()
{
    // The package's system-wide manifests come from templates; they must say what --install says.
    const QString dir = QStringLiteral(PURLNOTE_BINARY_DIR "/packaging/host-manifests/");
    const QString packagedBridge = QStringLiteral("/usr/bin/purlnote-bridge");
    // Parsed objects are compared, so spacing and the order of keys in the template do not matter.
    // A manifest that was not generated reads as an empty object and fails.
    QCOMPARE(readJson(dir + QStringLiteral("chromium/") + ManifestName),
             QJsonDocument::fromJson(HostManifest::content(HostManifest::Family::Chromium, packagedBridge)).object());
    QCOMPARE(readJson(dir + QStringLiteral("firefox/") + ManifestName),
             QJsonDocument::fromJson(HostManifest::content(HostManifest::Family::Firefox, packagedBridge)).object());
}

QTEST_GUILESS_MAIN(TestHostManifest)
#include "tst_hostmanifest.moc"
