/*
 * Builds the Debian package once from the finished build folder, then examines it from outside
 * with the system's own tools. initTestCase() runs cpack and leaves the package path in m_deb,
 * which the later package tests read, so nothing else can run if it fails. run() reduces a tool
 * call to an exit code and its text, and expectedFiles() is the one file list that both the
 * package and a plain install are measured against. The last test unpacks the package and starts
 * the program with a made-up home folder. Output goes below one temporary folder.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// What a Debian user gets: the desktop entry and metainfo pass their validators, the package
// holds what it should and needs what it links, and the installed program keeps its files in
// the user's folders wherever it is started.
class TestPackage : public QObject
{
    Q_OBJECT

private:
    // Two minutes, as the slowest call builds a whole package.
    static constexpr int ToolTimeoutMs = 120000;
    // Used twice in the last test: for the database to appear, and for the program to end after
    // the signal.
    static constexpr int StartTimeoutMs = 15000;

    // Deleted with its contents when the test object goes, and the package m_deb points to goes
    // with it.
    QTemporaryDir m_work;
    QString m_deb;

    struct Run
    {
        // -1 stands for a tool that is missing, timed out or crashed; `out` then holds the reason.
        // A normal exit on Linux yields 0 to 255, so the two cannot be confused.
        int exitCode = -1;
        QString out;
    };

    // A missing tool is reported as a failed run, not skipped, so the calling test fails. An empty
    // `dir` leaves the tool in the current folder.
    static Run run(const QString &tool, const QStringList &arguments, const QString &dir = {})
    {
        const QString program = QStandardPaths::findExecutable(tool);
        if (program.isEmpty())
            return {-1, QStringLiteral("%1 is missing: scripts/deps.sh test installs it").arg(tool)};
        QProcess process;
        // Error output is merged in, so a tool's complaints reach the failure messages that print
        // `out`.
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!dir.isEmpty())
            process.setWorkingDirectory(dir);
        process.start(program, arguments);
        if (!process.waitForFinished(ToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit)
            return {-1, QStringLiteral("%1 did not finish").arg(tool)};
        return {process.exitCode(), QString::fromUtf8(process.readAll())};
    }

    // One field of `dpkg-deb -f` output.
    static QString field(const QString &fields, const char *name)
    {
        // From "Package: a\nVersion: 1.0\n" the name "Version" yields "1.0"; an absent field
        // yields an empty string. The name is not tied to the start of a line, so do not query a
        // field whose name ends in another's, such as Pre-Depends along with Depends.
        return fields.section(QLatin1String(name) + QStringLiteral(": "), 1).section(QLatin1Char('\n'), 0, 0);
    }

    // Whether a Depends-style list names `package`, with or without a version.
    static bool lists(const QString &list, const QString &package)
    {
        // The name must start the list or follow ", ", and must be followed by " (", a comma or
        // the end. In "libc6 (>= 2.0), libqt6gui6" both names are found, but "libqt6gui" is not.
        // Escaping keeps characters such as "+" in a package name literal.
        return QRegularExpression(QStringLiteral("(^|, )%1( \\(|,|$)").arg(QRegularExpression::escape(package))).match(list).hasMatch();
    }

    // Asks the built program itself, so the package, the metainfo and the unpacked copy are all
    // compared with one source. "purlnote 1.2\n" becomes "1.2": the part after the first space,
    // trimmed.
    static QString projectVersion()
    {
        QProcess version;
        version.start(QStringLiteral(PURLNOTE_EXE), {QStringLiteral("--version")});
        version.waitForFinished(ToolTimeoutMs);
        return QString::fromUtf8(version.readAllStandardOutput()).section(QLatin1Char(' '), 1).trimmed();
    }

    // Paths are written as `dpkg-deb -c` prints them, with a leading "./". The 15 fixed names, 8
    // icons and 6 files for each of the two extension trees make 35. A newly installed file must
    // be added here, as the callers compare whole lists.
    static QStringList expectedFiles()
    {
        QStringList files{
            "./etc/chromium/native-messaging-hosts/org.purlnote.bridge.json",
            "./usr/bin/purlnote",
            "./usr/bin/purlnote-bridge",
            "./usr/lib/mozilla/native-messaging-hosts/org.purlnote.bridge.json",
            "./usr/share/applications/org.purlnote.Purlnote.desktop",
            "./usr/share/doc/purlnote/changelog.gz",
            "./usr/share/doc/purlnote/copyright",
            "./usr/share/man/man1/purlnote-bridge.1.gz",
            "./usr/share/man/man1/purlnote.1.gz",
            "./usr/share/metainfo/org.purlnote.Purlnote.metainfo.xml",
            "./usr/share/purlnote/extension/chromium/background.js",
            "./usr/share/purlnote/extension/chromium/manifest.json",
            "./usr/share/purlnote/extension/firefox/background.js",
            "./usr/share/purlnote/extension/firefox/manifest.json",
            "./usr/share/purlnote/extension/purlnote-firefox.xpi",
        };
        // One argument replaces both "%1" marks, so 16 gives the folder 16x16.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            files << QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/purlnote.png").arg(size);
        for (const char *tree : {"chromium", "firefox"}) {
            for (const char *language : {"de", "en"})
                files << QStringLiteral("./usr/share/purlnote/extension/%1/_locales/%2/messages.json").arg(QLatin1String(tree), QLatin1String(language));
            for (int size : {16, 32, 48, 128})
                files << QStringLiteral("./usr/share/purlnote/extension/%1/icons/purlnote-%2.png").arg(QLatin1String(tree)).arg(size);
        }
        // The callers sort their own lists too; without this the comparison would depend on the
        // order written above.
        files.sort();
        return files;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        // The output folder lies in the temporary folder, so an older package in the build tree
        // cannot be picked up by mistake.
        const Run cpack = run(QStringLiteral("cpack"), {"-G", "DEB", "--config", PURLNOTE_BINARY_DIR "/CPackConfig.cmake",
                                                       "-B", m_work.filePath("out")});
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out));
        const QStringList debs = QDir(m_work.filePath("out")).entryList({"*.deb"}, QDir::Files);
        // Exactly one package is expected; a build split into several would leave it unclear which
        // one to test.
        QCOMPARE(debs.size(), 1);
        m_deb = m_work.filePath("out/") + debs.first();
    }

    void desktopEntryIsValid()
    {
        const Run validate = run(QStringLiteral("desktop-file-validate"), {PURLNOTE_SOURCE_DIR "/packaging/org.purlnote.Purlnote.desktop"});
        // The validator can print warnings and still exit with 0, so its output must be empty as
        // well.
        QVERIFY2(validate.exitCode == 0 && validate.out.trimmed().isEmpty(), qPrintable(validate.out));
    }

    void metainfoIsValid()
    {
        const QString metainfo = QStringLiteral(PURLNOTE_BINARY_DIR "/packaging/org.purlnote.Purlnote.metainfo.xml");
        // --no-net keeps the result independent of whether the addresses in the file can be
        // reached.
        const Run validate = run(QStringLiteral("appstreamcli"), {"validate", "--no-net", metainfo});
        QVERIFY2(validate.exitCode == 0, qPrintable(validate.out));
        QFile file(metainfo);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("<launchable type=\"desktop-id\">org.purlnote.Purlnote.desktop</launchable>")));
        // The searched text stops after the version's closing quote, so further attributes may
        // follow in the same tag.
        QVERIFY(text.contains(QStringLiteral("<release version=\"%1\"").arg(projectVersion())));
    }

    // What lintian's hardening-no-bindnow and hardening-no-fortify-functions look for: the
    // programs bind every symbol at start-up and call the checked forms of the C library's
    // string and memory functions.
    void programsAreBuiltHardened()
    {
        for (const char *program : {PURLNOTE_EXE, PURLNOTE_BRIDGE_EXE}) {
            const Run dynamic = run(QStringLiteral("readelf"), {"-d", "-W", program});
            QCOMPARE(dynamic.exitCode, 0);
            // A line such as "(FLAGS_1) Flags: NOW PIE" matches. "BIND_NOW" alone does not,
            // because the underscore counts as a word character and leaves no boundary before NOW.
            QVERIFY2(dynamic.out.contains(QRegularExpression(QStringLiteral("\\(FLAGS(_1)?\\).*\\bNOW\\b"))), program);
            const Run symbols = run(QStringLiteral("readelf"), {"--dyn-syms", "-W", program});
            QCOMPARE(symbols.exitCode, 0);
            // Matches names such as __memcpy_chk. __stack_chk_fail does not count, since no word
            // boundary follows its "_chk". The -W option keeps readelf from shortening long names.
            QVERIFY2(symbols.out.contains(QRegularExpression(QStringLiteral("\\b__\\w+_chk\\b"))), program);
        }
    }

    void packageHoldsTheProgramAndWhatGoesWithIt()
    {
        const Run list = run(QStringLiteral("dpkg-deb"), {"-c", m_deb});
        QCOMPARE(list.exitCode, 0);
        QStringList files;
        for (const QString &line : list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The listing looks like `ls -l`, where a leading "d" marks a folder. Folders stay out
            // of the file list, but the ownership check below still covers them.
            if (!line.startsWith(QLatin1Char('d')))
                files << line.section(QLatin1Char(' '), -1);
            // Everything is root's and readable by all.
            QVERIFY2(line.contains(QLatin1String(" root/root ")), qPrintable(line));
        }
        files.sort();
        QCOMPARE(files, expectedFiles());
        // The newline in the pattern keeps purlnote-bridge from matching, and the multiline option
        // lets "^" match at the start of any line.
        QVERIFY(list.out.contains(QRegularExpression(QStringLiteral("^-rwxr-xr-x .* \\./usr/bin/purlnote\\n"),
                                                     QRegularExpression::MultilineOption)));
    }

    void packageNeedsWhatItLinks()
    {
        // The manifest below /etc is a configuration file, kept over an upgrade when changed.
        const Run conffiles = run(QStringLiteral("dpkg-deb"), {"-I", m_deb, "conffiles"});
        QCOMPARE(conffiles.exitCode, 0);
        // The whole output is compared, so a second configuration file would fail here too.
        QCOMPARE(conffiles.out.trimmed(), QStringLiteral("/etc/chromium/native-messaging-hosts/org.purlnote.bridge.json"));

        const Run fields = run(QStringLiteral("dpkg-deb"), {"-f", m_deb, "Package", "Version", "Architecture", "Depends"});
        QCOMPARE(fields.exitCode, 0);
        QVERIFY2(fields.out.contains(QStringLiteral("Package: purlnote\n")), qPrintable(fields.out));
        QVERIFY2(fields.out.contains(QStringLiteral("Version: %1\n").arg(projectVersion())), qPrintable(fields.out));
        QVERIFY2(!fields.out.contains(QStringLiteral("Architecture: all")), qPrintable(fields.out));
        const QString depends = field(fields.out, "Depends");
        for (const char *package : {"libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6", "libsqlite3-0"})
            QVERIFY2(lists(depends, QLatin1String(package)),
                     qPrintable(QStringLiteral("%1 not in: %2").arg(QLatin1String(package), depends)));
    }

    // dpkg-shlibdeps sees the libraries the program links, not the plugins Qt loads for it:
    // the package that holds each plugin the program's pictures and display need is named.
    void packageNeedsThePluginsItLoads()
    {
        const Run fields = run(QStringLiteral("dpkg-deb"), {"-f", m_deb, "Depends", "Recommends"});
        QCOMPARE(fields.exitCode, 0);
        const QString depends = field(fields.out, "Depends");

        // The X11 platform, and a reader for every kind of picture built into the program
        // that Qt does not read by itself.
        QStringList plugins{QStringLiteral("platforms/libqxcb.so")};
        // The folder is scanned rather than listed by hand, so a picture in a new format brings
        // its plugin into the check.
        QDirIterator it(QStringLiteral(PURLNOTE_SOURCE_DIR "/resources"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString suffix = QFileInfo(it.next()).suffix().toLower();
            if (suffix == QLatin1String("svg"))
                plugins << QStringLiteral("imageformats/libqsvg.so") << QStringLiteral("iconengines/libqsvgicon.so");
            else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
                plugins << QStringLiteral("imageformats/libqjpeg.so");
            else if (suffix == QLatin1String("gif") || suffix == QLatin1String("ico") || suffix == QLatin1String("webp")
                     || suffix == QLatin1String("tiff"))
                plugins << QStringLiteral("imageformats/libq%1.so").arg(suffix);
            else
                QVERIFY2(QStringList({"png", "html", "css", "py", ""}).contains(suffix),
                         qPrintable(QStringLiteral("no plugin known for .%1 (%2)").arg(suffix, it.filePath())));
        }
        plugins.removeDuplicates();
        // Guards against a scan that found nothing: only the X11 plugin would then be checked and
        // the test would pass without meaning.
        QVERIFY(plugins.contains(QStringLiteral("iconengines/libqsvgicon.so")));

        const QString pluginDir = QLibraryInfo::path(QLibraryInfo::PluginsPath);
        for (const QString &plugin : std::as_const(plugins)) {
            // The plugin path is that of the Qt running this test, so the test needs a Qt
            // installed from packages; dpkg knows no owner for other files.
            const Run owner = run(QStringLiteral("dpkg"), {"-S", pluginDir + QLatin1Char('/') + plugin});
            QVERIFY2(owner.exitCode == 0, qPrintable(owner.out));
            // dpkg answers in the form "libqt6gui6:amd64: /usr/lib/..."; the part before the first
            // colon is the bare package name.
            const QString package = owner.out.section(QLatin1Char(':'), 0, 0).trimmed();
            QVERIFY2(lists(depends, package), qPrintable(QStringLiteral("%1 (%2) not in: %3").arg(package, plugin, depends)));
        }
        // The platform of a Wayland session without XWayland.
        const QString recommends = field(fields.out, "Recommends");
        QVERIFY2(lists(recommends, QStringLiteral("qt6-wayland")), qPrintable(fields.out));
        // Qt's catalog for its standard dialogs and buttons in the user's language.
        QVERIFY2(lists(recommends, QStringLiteral("qt6-translations-l10n")), qPrintable(fields.out));
    }

    void sourceInstallLeavesTheSystemManifestsOut()
    {
        // They name /usr/bin/purlnote-bridge: right for the package only.
        const QString prefix = m_work.filePath("prefix");
        const Run install = run(QStringLiteral("cmake"), {"--install", PURLNOTE_BINARY_DIR, "--prefix", prefix});
        QVERIFY2(install.exitCode == 0, qPrintable(install.out));
        QStringList files;
        // Hidden files are included, so a stray dot file in the install would show up as a
        // difference.
        QDirIterator it(prefix, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // The prefix stands in for /usr: "<prefix>/bin/purlnote" becomes "./usr/bin/purlnote",
        // which makes the names comparable with the package's list.
        while (it.hasNext())
            files << QStringLiteral("./usr") + it.next().mid(prefix.size());
        files.sort();
        QStringList expected = expectedFiles();
        // Takes out just the two browser manifests, so 33 of the 35 names must remain.
        expected.removeIf([](const QString &file) {
            return file.startsWith(QLatin1String("./etc/")) || file.startsWith(QLatin1String("./usr/lib/"));
        });
        QCOMPARE(files, expected);
    }

    void installedProgramKeepsItsFilesInTheUsersFolders()
    {
        const QString root = m_work.filePath("root");
        // Unpacks without installing, so no root rights are needed and the system stays as it is.
        QCOMPARE(run(QStringLiteral("dpkg-deb"), {"-x", m_deb, root}).exitCode, 0);
        // The system-wide manifests name the packaged bridge.
        for (const char *manifest : {"/etc/chromium/native-messaging-hosts/org.purlnote.bridge.json",
                                     "/usr/lib/mozilla/native-messaging-hosts/org.purlnote.bridge.json"}) {
            QFile file(root + QLatin1String(manifest));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("path").toString(),
                     QStringLiteral("/usr/bin/purlnote-bridge"));
        }

        // Stripping keeps the version block the about box and --version read.
        QProcess version;
        version.start(root + QStringLiteral("/usr/bin/purlnote"), {QStringLiteral("--version")});
        QVERIFY(version.waitForFinished(ToolTimeoutMs));
        QCOMPARE(QString::fromUtf8(version.readAllStandardOutput()), QStringLiteral("purlnote %1\n").arg(projectVersion()));

        const QString home = m_work.filePath("home");
        const QString elsewhere = m_work.filePath("elsewhere");
        const QString runtime = m_work.filePath("runtime");
        for (const QString &dir : {home, elsewhere, runtime}) {
            QVERIFY(QDir().mkpath(dir));
            // Owner-only access is what the XDG rules demand of a runtime folder; mkpath alone
            // would leave the mode to the umask.
            QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), runtime + QStringLiteral("/dde"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // If set, these two variables would take precedence over HOME and lead the program to the
        // real user's folders.
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(elsewhere);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(root + QStringLiteral("/usr/bin/purlnote"), {});
        QVERIFY(program.waitForStarted());
        const QString database = home + QStringLiteral("/.local/share/purlnote/Data/LinkData.mdb");
        // The database serves as the sign that start-up got far enough for the signal to be sent.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(database).isFile(), StartTimeoutMs);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(StartTimeoutMs));
        // SIGTERM kills a process that does not handle it, so exit code 0 shows an orderly end.
        QCOMPARE(program.exitCode(), 0);

        QVERIFY(QFileInfo(home + QStringLiteral("/.config/purlnote")).isDir());
        // The mask keeps only the read and enter bits of group and others; none of them may be set
        // on either folder.
        for (const QString &dir : {home + QStringLiteral("/.config/purlnote"), home + QStringLiteral("/.local/share/purlnote")})
            QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
                     QFileDevice::Permissions());
        // The program was started in this folder, so it must still be empty, hidden files
        // included.
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/usr/bin/purlnote.ini")));
    }
};

// No display is needed for the test itself: the program under test runs as a separate process with
// the offscreen platform.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
