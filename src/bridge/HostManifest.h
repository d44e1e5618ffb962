#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The native-messaging host manifest of the bridge, and where a user's browsers look for it:
// the Chromium family below $XDG_CONFIG_HOME, Firefox in ~/.mozilla (whether its profiles are
// there or, as a new Firefox keeps them, in $XDG_CONFIG_HOME/mozilla), browsers started with
// their own --user-data-dir, and Flatpak browsers below ~/.var/app/<id>/, which get a small
// wrapper that starts the bridge outside their sandbox.
class HostManifest
{
public:
    enum class Family { Chromium, Firefox };

    struct Location
    {
        QString browser;      // for messages
        Family family = Family::Chromium;
        QStringList presenceDirs;  // one exists when the browser has been used by this user
        QString manifestDir;  // where the manifest goes
        QString flatpakApp;   // the Flatpak application id; empty outside a sandbox

        QString manifestPath() const;
        // The wrapper the manifest names inside a sandbox; empty outside one.
        QString wrapperPath() const;
    };

    // The folders a user's settings live in.
    struct UserDirs
    {
        QString home;
        QString configHome;  // $XDG_CONFIG_HOME when absolute, else ~/.config

        static UserDirs fromEnvironment();
    };

    struct Outcome
    {
        QStringList lines;  // what was done, or why not
        bool ok = true;
    };

    static QList<Location> userLocations(const UserDirs &dirs);
    // A Chromium-family browser started with --user-data-dir=`dir`.
    static Location userDataDirLocation(const QString &dir);

    static QString fileName();

    // The manifest naming `program` (absolute) and only our extension.
    static QByteArray content(Family family, const QString &program);

    // The shell script that starts `bridgePath` on the host from inside a Flatpak sandbox,
    // handing on `ddeDir` when it is not empty.
    static QByteArray flatpakWrapper(const QString &flatpakApp, const QString &bridgePath, const QString &ddeDir);

    // Writes each manifest (and wrapper) atomically, creating missing folders. Without
    // `everywhere`, a location none of whose presenceDirs exists is skipped.
    static Outcome install(const QList<Location> &locations, bool everywhere, const QString &bridgePath,
                           const QString &ddeDir);

    // Removes the manifests (and wrappers) that are there.
    static Outcome uninstall(const QList<Location> &locations);
};
