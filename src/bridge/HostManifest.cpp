#include "bridge/HostManifest.h"

#include "bridge/BridgeIds.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
constexpr char Description[] = "Purlnote browser bridge";
constexpr char ManifestExtension[] = ".json";

QString manifestPath(const QString &homeDir, const HostManifest::Location &location)
{
    return QDir(homeDir).filePath(location.relativeDir) + QLatin1Char('/') + HostManifest::fileName();
}
} // namespace

QList<HostManifest::Location> HostManifest::userLocations()
{
    return {
        {QStringLiteral("Chromium"), QStringLiteral(".config/chromium/NativeMessagingHosts"), Family::Chromium},
        {QStringLiteral("Google Chrome"), QStringLiteral(".config/google-chrome/NativeMessagingHosts"), Family::Chromium},
        {QStringLiteral("Microsoft Edge"), QStringLiteral(".config/microsoft-edge/NativeMessagingHosts"), Family::Chromium},
        {QStringLiteral("Brave"), QStringLiteral(".config/BraveSoftware/Brave-Browser/NativeMessagingHosts"), Family::Chromium},
        {QStringLiteral("Vivaldi"), QStringLiteral(".config/vivaldi/NativeMessagingHosts"), Family::Chromium},
        {QStringLiteral("Firefox"), QStringLiteral(".mozilla/native-messaging-hosts"), Family::Firefox},
    };
}

QString HostManifest::fileName()
{
    return QLatin1String(BridgeIds::HostName) + QLatin1String(ManifestExtension);
}

QByteArray HostManifest::content(Family family, const QString &bridgePath)
{
    QJsonObject manifest{
        {QStringLiteral("name"), QLatin1String(BridgeIds::HostName)},
        {QStringLiteral("description"), QLatin1String(Description)},
        {QStringLiteral("path"), bridgePath},
        {QStringLiteral("type"), QStringLiteral("stdio")},
    };
    if (family == Family::Chromium) {
        manifest.insert(QStringLiteral("allowed_origins"),
                        QJsonArray{QStringLiteral("chrome-extension://%1/").arg(QLatin1String(BridgeIds::ChromiumExtensionId))});
    } else {
        manifest.insert(QStringLiteral("allowed_extensions"), QJsonArray{QLatin1String(BridgeIds::FirefoxAddonId)});
    }
    return QJsonDocument(manifest).toJson(QJsonDocument::Indented);
}

HostManifest::Outcome HostManifest::install(const QString &homeDir, const QString &bridgePath)
{
    Outcome outcome;
    for (const Location &location : userLocations()) {
        const QString path = manifestPath(homeDir, location);
        const QString dir = QDir(homeDir).filePath(location.relativeDir);
        if (!QDir().mkpath(dir)) {
            outcome.lines << QStringLiteral("%1: cannot create folder %2").arg(location.browser, dir);
            outcome.ok = false;
            continue;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content(location.family, bridgePath)) < 0 || !file.commit()) {
            outcome.lines << QStringLiteral("%1: cannot write %2: %3").arg(location.browser, path, file.errorString());
            outcome.ok = false;
            continue;
        }
        outcome.lines << QStringLiteral("%1: wrote %2").arg(location.browser, path);
    }
    return outcome;
}

HostManifest::Outcome HostManifest::uninstall(const QString &homeDir)
{
    Outcome outcome;
    for (const Location &location : userLocations()) {
        const QString path = manifestPath(homeDir, location);
        QFile file(path);
        if (!file.exists()) {
            outcome.lines << QStringLiteral("%1: nothing to remove at %2").arg(location.browser, path);
        } else if (file.remove()) {
            outcome.lines << QStringLiteral("%1: removed %2").arg(location.browser, path);
        } else {
            outcome.lines << QStringLiteral("%1: cannot remove %2: %3").arg(location.browser, path, file.errorString());
            outcome.ok = false;
        }
    }
    return outcome;
}
