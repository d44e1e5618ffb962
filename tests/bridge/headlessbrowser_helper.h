#pragma once

// A real browser, headless, with the real extension and the real bridge, in a home folder
// of its own: the extension is built with extension/build.sh, the host manifest written by
// "purlnote-bridge --install" with HOME pointed there (Chromium runs with its own
// --user-data-dir, so there with --dir). Header only, so the benchmark can use it.

#include "bridge/BridgeIds.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

class HeadlessBrowser
{
public:
    enum class Kind { Chromium, Firefox };

    static constexpr int ToolTimeoutMs = 60000;
    static constexpr int StopTimeoutMs = 30000;

    HeadlessBrowser(Kind kind, const QString &bridgeExe, const QString &sourceDir)
        : m_kind(kind)
        , m_bridgeExe(QFileInfo(bridgeExe).canonicalFilePath())
        , m_sourceDir(sourceDir)
    {
    }

    ~HeadlessBrowser() { stop(); }

    Kind kind() const { return m_kind; }
    QString name() const { return m_kind == Kind::Chromium ? QStringLiteral("Chromium") : QStringLiteral("Firefox ESR"); }
    // The conversation service its bridge serves.
    QString service() const { return m_kind == Kind::Chromium ? QStringLiteral("IExplore") : QStringLiteral("FireFox"); }

    // The browser program on PATH, or empty.
    QString executable() const
    {
        const QStringList names = m_kind == Kind::Chromium
            ? QStringList{QStringLiteral("chromium"), QStringLiteral("chromium-browser")}
            : QStringList{QStringLiteral("firefox-esr"), QStringLiteral("firefox")};
        for (const QString &name : names) {
            const QString path = QStandardPaths::findExecutable(name);
            if (!path.isEmpty())
                return path;
        }
        return {};
    }

    QString home() const { return m_home.path(); }

    // Chromium only: the browser takes DevTools commands on `reads` and answers on `writes`
    // (its descriptors 3 and 4 with --remote-debugging-pipe). Set before start().
    void useDevToolsPipe(int reads, int writes)
    {
        m_devToolsReads = reads;
        m_devToolsWrites = writes;
    }
    QString error() const { return m_error; }

    // Builds the extension, installs the host manifest and makes the profile.
    bool prepare(const QString &ddeDir)
    {
        m_ddeDir = ddeDir;
        if (!m_home.isValid())
            return fail(QStringLiteral("no temporary home folder"));
        const QString extensionOut = m_home.filePath(QStringLiteral("extension"));
        if (!runTool(QStringLiteral("bash"), {m_sourceDir + QStringLiteral("/extension/build.sh"), extensionOut}))
            return false;
        if (m_kind == Kind::Chromium) {
            if (!runTool(m_bridgeExe, {QStringLiteral("--install"), QStringLiteral("--dir"), profileDir()}))
                return false;
            m_extensionDir = extensionOut + QStringLiteral("/chromium");
            return true;
        }
        // Firefox has been run by this user: --install finds it.
        if (!QDir().mkpath(m_home.filePath(QStringLiteral(".mozilla"))))
            return fail(QStringLiteral("cannot create ~/.mozilla"));
        if (!runTool(m_bridgeExe, {QStringLiteral("--install")}))
            return false;
        const QString extensions = profileDir() + QStringLiteral("/extensions");
        if (!QDir().mkpath(extensions))
            return fail(QStringLiteral("cannot create %1").arg(extensions));
        const QString xpi = extensions + QLatin1Char('/') + QLatin1String(BridgeIds::FirefoxAddonId) + QStringLiteral(".xpi");
        if (!QFile::copy(extensionOut + QStringLiteral("/purlnote-firefox.xpi"), xpi))
            return fail(QStringLiteral("cannot copy the add-on to %1").arg(xpi));
        QFile prefs(profileDir() + QStringLiteral("/user.js"));
        if (!prefs.open(QIODevice::WriteOnly))
            return fail(prefs.errorString());
        prefs.write(firefoxPrefs());
        return true;
    }

    bool start(const QString &url)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), m_ddeDir);
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(m_home.path());
        m_process.setStandardOutputFile(logPath());
        m_process.setStandardErrorFile(logPath(), QIODevice::Append);
        // A test that dies must not leave its browser running.
        m_process.setChildProcessModifier([reads = m_devToolsReads, writes = m_devToolsWrites] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (reads >= 0 && writes >= 0) {
                // Out of the way first, so that neither lands on the other's place.
                const int highReads = ::fcntl(reads, F_DUPFD, 10);
                const int highWrites = ::fcntl(writes, F_DUPFD, 10);
                ::dup2(highReads, 3);
                ::dup2(highWrites, 4);
            }
        });
        m_process.start(executable(), arguments(url));
        if (!m_process.waitForStarted(ToolTimeoutMs))
            return fail(QStringLiteral("%1 did not start: %2").arg(name(), m_process.errorString()));
        return true;
    }

    // Closes the browser as a user would end it (SIGTERM), killing it if it hangs.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(StopTimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

    // The bridge process this browser started, or 0.
    qint64 bridgePid() const
    {
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            bool number = false;
            const qint64 candidate = entry.toLongLong(&number);
            if (!number)
                continue;
            if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(candidate)).canonicalFilePath() != m_bridgeExe)
                continue;
            for (qint64 ancestor = parentOf(candidate); ancestor > 1; ancestor = parentOf(ancestor)) {
                if (ancestor == pid())
                    return candidate;
            }
        }
        return 0;
    }

    // The end of the browser's own output, for failure messages.
    QString logTail() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = log.readAll();
        return QString::fromUtf8(all.right(4000));
    }

private:
    QString profileDir() const { return m_home.filePath(QStringLiteral("profile")); }
    QString logPath() const { return m_home.filePath(QStringLiteral("browser.log")); }

    QStringList arguments(const QString &url) const
    {
        if (m_kind == Kind::Firefox)
            return {QStringLiteral("--headless"), QStringLiteral("--no-remote"), QStringLiteral("--profile"), profileDir(),
                    url};
        QStringList args{
            QStringLiteral("--headless=new"),
            QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"),
            QStringLiteral("--no-first-run"),
            QStringLiteral("--no-default-browser-check"),
            QStringLiteral("--disable-gpu"),
            // The test pages open tabs from script.
            QStringLiteral("--disable-popup-blocking"),
            // The host manifest is looked up in <user-data-dir>/NativeMessagingHosts.
            QStringLiteral("--user-data-dir=") + profileDir(),
            QStringLiteral("--load-extension=") + m_extensionDir,
        };
        if (m_devToolsReads >= 0)
            args << QStringLiteral("--remote-debugging-pipe");
        // Chromium's sandbox refuses to run as root.
        if (::geteuid() == 0)
            args << QStringLiteral("--no-sandbox");
        args << url;
        return args;
    }

    static QByteArray firefoxPrefs()
    {
        return QByteArrayLiteral(
            // The unsigned add-on, installed by dropping it into the profile.
            "user_pref(\"xpinstall.signatures.required\", false);\n"
            "user_pref(\"extensions.autoDisableScopes\", 0);\n"
            "user_pref(\"extensions.enabledScopes\", 15);\n"
            // Off the network and without first-run pages.
            "user_pref(\"app.update.enabled\", false);\n"
            "user_pref(\"app.normandy.enabled\", false);\n"
            "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
            "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
            "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
            "user_pref(\"browser.safebrowsing.malware.enabled\", false);\n"
            "user_pref(\"browser.safebrowsing.phishing.enabled\", false);\n"
            "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
            "user_pref(\"toolkit.telemetry.enabled\", false);\n"
            "user_pref(\"extensions.update.enabled\", false);\n"
            "user_pref(\"extensions.getAddons.cache.enabled\", false);\n"
            "user_pref(\"network.captive-portal-service.enabled\", false);\n"
            "user_pref(\"network.connectivity-service.enabled\", false);\n"
            // The test pages open tabs from script.
            "user_pref(\"dom.disable_open_during_load\", false);\n");
    }

    static qint64 parentOf(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
    }

    bool runTool(const QString &program, const QStringList &args)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        tool.setProcessEnvironment(env);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(program, args);
        if (!tool.waitForFinished(ToolTimeoutMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return fail(QStringLiteral("%1 %2 failed: %3")
                            .arg(program, args.join(QLatin1Char(' ')), QString::fromUtf8(tool.readAll())));
        return true;
    }

    bool fail(const QString &message)
    {
        m_error = message;
        return false;
    }

    Kind m_kind;
    QString m_bridgeExe;
    QString m_sourceDir;
    QString m_ddeDir;
    QString m_extensionDir;
    QString m_error;
    int m_devToolsReads = -1;
    int m_devToolsWrites = -1;
    QTemporaryDir m_home;
    QProcess m_process;
};
