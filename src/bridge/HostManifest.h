#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The native-messaging host manifest of the bridge, and its per-user installation in the
// Linux locations of the browsers that use it.
class HostManifest
{
public:
    enum class Family { Chromium, Firefox };

    struct Location
    {
        QString browser;      // for messages
        QString relativeDir;  // below the home folder
        Family family;
    };

    struct Outcome
    {
        QStringList lines;  // one line per location: what was done, or why not
        bool ok = true;
    };

    static QList<Location> userLocations();

    static QString fileName();

    // The manifest naming `bridgePath` (absolute) and only our extension.
    static QByteArray content(Family family, const QString &bridgePath);

    // Writes each manifest atomically, creating missing folders.
    static Outcome install(const QString &homeDir, const QString &bridgePath);

    // Removes the manifests; a missing one is reported, not an error.
    static Outcome uninstall(const QString &homeDir);
};
