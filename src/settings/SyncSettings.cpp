/*
 * Reads and writes the sync keys through a ProfileFile made for each call, so no state is held
 * between calls.
 */
#include "settings/SyncSettings.h"

#include "settings/ProfileFile.h"

#include <QRegularExpression>
#include <QUuid>

namespace {

const QString SyncSection = QStringLiteral("Sync");
const QString FolderKey = QStringLiteral("Folder");
const QString ComputerKey = QStringLiteral("Computer");

bool isComputerId(const QString &text)
{
    // Lower-case only and without braces, the form QUuid::toString gives below.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(text).hasMatch();
}

} // namespace

QString SyncSettings::folder(const QString &settingsFileName)
{
    return ProfileFile(settingsFileName).readString(SyncSection, FolderKey, QString());
}

void SyncSettings::setFolder(const QString &settingsFileName, const QString &folder)
{
    ProfileFile(settingsFileName).writeString(SyncSection, FolderKey, folder);
}

QString SyncSettings::computerId(const QString &settingsFileName)
{
    ProfileFile file(settingsFileName);
    const QString stored = file.readString(SyncSection, ComputerKey, QString());
    // A missing key reads as an empty string, which fails the pattern too, so a first call also
    // makes an id.
    if (isComputerId(stored))
        return stored;
    // With braces the stored id would fail isComputerId, and each call would make another.
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    file.writeString(SyncSection, ComputerKey, made);
    return made;
}
