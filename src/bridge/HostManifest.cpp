/*
 * Works out where browsers look for a native-messaging host manifest, and writes or removes the
 * files there. userLocations() and userDataDirLocation() build plain Location values; install()
 * and uninstall() walk a list of them and take the file paths from the same two methods, so both
 * agree on where a file is. A Flatpak browser gets two files that belong together: a shell
 * wrapper, and a manifest whose path names the wrapper instead of the bridge. A failure at one
 * location is noted in the Outcome and the walk goes on.
 */
#include "bridge/HostManifest.h"

#include "bridge/BridgeIds.h"
#include "platform/ConversationFolder.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace {

constexpr char Description[] = "Purlnote browser bridge";
constexpr char ManifestExtension[] = ".json";
constexpr char ChromiumHostsDir[] = "NativeMessagingHosts";
// Below the home folder, also inside a sandbox.
constexpr char FirefoxHomeDir[] = ".mozilla";
constexpr char FirefoxHostsDir[] = "native-messaging-hosts";
// Where Firefox keeps its profiles since it follows the XDG layout, below the configuration home.
constexpr char FirefoxXdgProfilesDir[] = "mozilla/firefox";
constexpr char FlatpakAppsDir[] = ".var/app";
// Inside the application's own data folder, which its sandbox sees at the same path.
constexpr char WrapperRelativePath[] = "data/purlnote/purlnote-bridge.sh";
// Mode 0755. The browser starts the wrapper as a program, so it needs the execute bits, which
// writeFile() sets in a separate step.
constexpr QFileDevice::Permissions WrapperPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::ExeOther;

struct Browser
{
    const char *name;
    const char *configDir;  // below the configuration home: the browser's default user-data-dir
};

constexpr Browser ChromiumFamily[] = {
    {"Chromium", "chromium"},
    {"Google Chrome", "google-chrome"},
    {"Microsoft Edge", "microsoft-edge"},
    {"Brave", "BraveSoftware/Brave-Browser"},
    {"Vivaldi", "vivaldi"},
};

struct FlatpakBrowser
{
    const char *name;
    const char *appId;
    HostManifest::Family family;
    const char *configDir;  // Chromium family: below the sandbox's configuration home
};

// Firefox has no configDir because userLocations() reads it for the Chromium family alone; each
// Chromium entry must have one.
constexpr FlatpakBrowser FlatpakBrowsers[] = {
    {"Chromium (Flatpak)", "org.chromium.Chromium", HostManifest::Family::Chromium, "chromium"},
    {"Google Chrome (Flatpak)", "com.google.Chrome", HostManifest::Family::Chromium, "google-chrome"},
    {"Microsoft Edge (Flatpak)", "com.microsoft.Edge", HostManifest::Family::Chromium, "microsoft-edge"},
    {"Brave (Flatpak)", "com.brave.Browser", HostManifest::Family::Chromium, "BraveSoftware/Brave-Browser"},
    {"Firefox (Flatpak)", "org.mozilla.firefox", HostManifest::Family::Firefox, nullptr},
};

// Cleaning removes doubled slashes, so a folder may end in one: "/home/u/" and ".config" give
// "/home/u/.config".
QString join(const QString &dir, const QString &relative)
{
    return QDir::cleanPath(dir + QLatin1Char('/') + relative);
}

// `home` is whatever the browser sees as its base: the user's home, or for a Flatpak browser its
// application folder.
QString firefoxHostsDir(const QString &home)
{
    return join(join(home, QLatin1String(FirefoxHomeDir)), QLatin1String(FirefoxHostsDir));
}

// One word for a POSIX shell, whatever the text holds.
QByteArray shellQuoted(const QString &text)
{
    // Nothing can be escaped inside single quotes, so each quote in the text closes the quoting,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    QByteArray quoted = text.toUtf8();
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

// Sets `error`, which must not be null, only when it returns false.
bool writeFile(const QString &path, const QByteArray &data, QString *error,
               std::optional<QFileDevice::Permissions> permissions = std::nullopt)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create folder %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    AtomicFile file(path);
    // The tests stop at the first failure, so commit() is not reached after a short write.
    if (!file.open() || file.device().write(data) != data.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // This comes after the commit, when `path` names the new file. If it fails, the file stays
    // written but the caller gets an error.
    if (permissions && !QFile::setPermissions(path, *permissions)) {
        *error = QStringLiteral("cannot make %1 executable").arg(path);
        return false;
    }
    return true;
}

} // namespace

QString HostManifest::Location::manifestPath() const
{
    return join(manifestDir, HostManifest::fileName());
}

// A location with a flatpakApp must have at least one presence folder, as constFirst() needs a
// list that is not empty.
QString HostManifest::Location::wrapperPath() const
{
    // A sandboxed browser's one presence folder is its application folder.
    return flatpakApp.isEmpty() ? QString() : join(presenceDirs.constFirst(), QLatin1String(WrapperRelativePath));
}

HostManifest::UserDirs HostManifest::UserDirs::fromEnvironment()
{
    UserDirs dirs;
    dirs.home = QDir::homePath();
    // An unset variable reads as an empty string, which is not absolute either, so it also falls
    // back to ~/.config.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is to be ignored.
    dirs.configHome = QDir::isAbsolutePath(config) ? QDir::cleanPath(config) : join(dirs.home, QStringLiteral(".config"));
    return dirs;
}

QList<HostManifest::Location> HostManifest::userLocations(const UserDirs &dirs)
{
    QList<Location> locations;
    for (const Browser &browser : ChromiumFamily) {
        // The data folder is both the sign that the browser was used and the parent of the
        // manifest folder: for Vivaldi, ~/.config/vivaldi and
        // ~/.config/vivaldi/NativeMessagingHosts.
        const QString dataDir = join(dirs.configHome, QLatin1String(browser.configDir));
        locations.append({QLatin1String(browser.name), Family::Chromium, {dataDir},
                          join(dataDir, QLatin1String(ChromiumHostsDir)), {}});
    }
    // Firefox reads its manifests per user in ~/.mozilla, whatever XDG_CONFIG_HOME says, also
    // when it keeps its profiles below XDG_CONFIG_HOME and has made no ~/.mozilla.
    locations.append({QStringLiteral("Firefox"), Family::Firefox,
                      {join(dirs.home, QLatin1String(FirefoxHomeDir)), join(dirs.configHome, QLatin1String(FirefoxXdgProfilesDir))},
                      firefoxHostsDir(dirs.home), {}});
    for (const FlatpakBrowser &browser : FlatpakBrowsers) {
        const QString appDir = join(dirs.home, QLatin1String(FlatpakAppsDir) + QLatin1Char('/') + QLatin1String(browser.appId));
        // Inside the sandbox, HOME stays and XDG_CONFIG_HOME is the application's config folder.
        const QString manifestDir = browser.family == Family::Chromium
            ? join(appDir, QStringLiteral("config/") + QLatin1String(browser.configDir) + QLatin1Char('/')
                               + QLatin1String(ChromiumHostsDir))
            : firefoxHostsDir(appDir);
        // The application id marks the location as sandboxed: wrapperPath() is empty without it,
        // and install() then writes no wrapper. For Brave the manifest folder is
        // ~/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/NativeMessagingHosts.
        locations.append({QLatin1String(browser.name), browser.family, {appDir}, manifestDir, QLatin1String(browser.appId)});
    }
    return locations;
}

HostManifest::Location HostManifest::userDataDirLocation(const QString &dir)
{
    // A relative folder is resolved against the current directory: "profile" given in /tmp becomes
    // /tmp/profile.
    const QString dataDir = QDir::cleanPath(QDir(dir).absolutePath());
    return {QStringLiteral("Browser data folder %1").arg(dataDir), Family::Chromium, {dataDir},
            join(dataDir, QLatin1String(ChromiumHostsDir)), {}};
}

// Browsers find a host by this file name, so it has to match the manifest's "name" field; both
// come from HostName.
QString HostManifest::fileName()
{
    return QLatin1String(BridgeIds::HostName) + QLatin1String(ManifestExtension);
}

QByteArray HostManifest::content(Family family, const QString &program)
{
    QJsonObject manifest{
        {QStringLiteral("name"), QLatin1String(BridgeIds::HostName)},
        {QStringLiteral("description"), QLatin1String(Description)},
        {QStringLiteral("path"), program},
        {QStringLiteral("type"), QStringLiteral("stdio")},
    };
    // The families differ in key and form: Chromium wants origins, with scheme and closing slash,
    // Firefox bare add-on ids.
    if (family == Family::Chromium) {
        manifest.insert(QStringLiteral("allowed_origins"),
                        QJsonArray{QStringLiteral("chrome-extension://%1/").arg(QLatin1String(BridgeIds::ChromiumExtensionId))});
    } else {
        manifest.insert(QStringLiteral("allowed_extensions"), QJsonArray{QLatin1String(BridgeIds::FirefoxAddonId)});
    }
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

// `flatpakApp` is placed in the script's comment lines as it is, so it must not contain a line
// break. With exec, flatpak-spawn takes the shell's place and keeps the browser's pipes.
QByteArray HostManifest::flatpakWrapper(const QString &flatpakApp, const QString &bridgePath, const QString &ddeDir)
{
    QByteArray script = "#!/bin/sh\n"
                        "# Written by purlnote-bridge --install for the Flatpak browser "
        + flatpakApp.toUtf8()
        + ".\n"
          "# Starts the bridge outside the sandbox, where Purlnote's conversation folder is.\n"
          "# The browser needs: flatpak override --user --talk-name=org.freedesktop.Flatpak "
        + flatpakApp.toUtf8() + "\nexec flatpak-spawn --host --watch-bus";
    // Option, variable and folder are quoted as one word, so spaces in the folder do no harm. It
    // has to stand before the bridge's path, since what follows that path is an argument to the
    // bridge.
    if (!ddeDir.isEmpty())
        script += ' ' + shellQuoted(QStringLiteral("--env=") + QLatin1String(ConversationFolder::DirVariable) + QLatin1Char('=') + ddeDir);
    // "$@" hands on the browser's own arguments unchanged, from which the bridge learns who
    // started it.
    script += ' ' + shellQuoted(bridgePath) + " \"$@\"\n";
    return script;
}

HostManifest::Outcome HostManifest::install(const QList<Location> &locations, bool everywhere, const QString &bridgePath,
                                            const QString &ddeDir)
{
    Outcome outcome;
    QStringList skipped;
    int written = 0;
    for (const Location &location : locations) {
        // One existing folder is enough, so Firefox counts as used with either of its two. A
        // location with no presence folders at all is skipped too.
        if (!everywhere
            && std::none_of(location.presenceDirs.cbegin(), location.presenceDirs.cend(),
                            [](const QString &dir) { return QFileInfo(dir).isDir(); })) {
            skipped << location.browser;
            continue;
        }
        QString error;
        const QString wrapper = location.wrapperPath();
        // The wrapper is written first. If that fails, the manifest is left alone, so no new
        // manifest points to a wrapper that could not be written.
        if (!wrapper.isEmpty()
            && !writeFile(wrapper, flatpakWrapper(location.flatpakApp, bridgePath, ddeDir), &error, WrapperPermissions)) {
            outcome.lines << QStringLiteral("%1: %2").arg(location.browser, error);
            outcome.ok = false;
            continue;
        }
        if (!writeFile(location.manifestPath(), content(location.family, wrapper.isEmpty() ? bridgePath : wrapper), &error)) {
            outcome.lines << QStringLiteral("%1: %2").arg(location.browser, error);
            outcome.ok = false;
            continue;
        }
        // Counts browsers, not files: a Flatpak browser adds one here but two lines to the
        // outcome.
        ++written;
        outcome.lines << QStringLiteral("%1: wrote %2").arg(location.browser, location.manifestPath());
        if (!wrapper.isEmpty())
            outcome.lines << QStringLiteral("%1: wrote %2 (allow it: flatpak override --user "
                                            "--talk-name=org.freedesktop.Flatpak %3)")
                                 .arg(location.browser, wrapper, location.flatpakApp);
    }
    if (!skipped.isEmpty())
        outcome.lines << QStringLiteral("No folder of theirs for this user (never run here?), skipped (--all writes "
                                        "them anyway): %1")
                             .arg(skipped.join(QStringLiteral(", ")));
    // With `ok` still true no write has failed, so every location was skipped or the list was
    // empty. After a failure the lines already say why.
    if (written == 0 && outcome.ok) {
        outcome.lines << QStringLiteral("No browser found: nothing written. Start the browser once, or use --all or --dir.");
        outcome.ok = false;
    }
    return outcome;
}

HostManifest::Outcome HostManifest::uninstall(const QList<Location> &locations)
{
    Outcome outcome;
    int removed = 0;
    for (const Location &location : locations) {
        for (const QString &path : {location.manifestPath(), location.wrapperPath()}) {
            // The wrapper path is empty outside a sandbox. A file that is not there is no error,
            // so a second run still ends with `ok` true.
            if (path.isEmpty() || !QFileInfo(path).isFile())
                continue;
            QFile file(path);
            if (file.remove()) {
                ++removed;
                outcome.lines << QStringLiteral("%1: removed %2").arg(location.browser, path);
            } else {
                outcome.lines << QStringLiteral("%1: cannot remove %2: %3").arg(location.browser, path, file.errorString());
                // The loop goes on, so one file that cannot be removed does not keep the others in
                // place.
                outcome.ok = false;
            }
        }
    }
    // Unlike in install(), finding nothing to do leaves `ok` true.
    if (removed == 0 && outcome.ok)
        outcome.lines << QStringLiteral("No Purlnote host manifest found: nothing to remove.");
    return outcome;
}
