/*
 * Looks up and updates the program-to-folder record, reading the whole JSON file afresh on each
 * call and replacing it whole when an entry changes.
 */
#include "settings/StartFolders.h"

#include "platform/AppError.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

constexpr mode_t PrivateMode = 0700;

// A missing, unreadable or malformed file gives an empty object, so the next record call starts a
// new one.
QJsonObject readRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

StartFolders::StartFolders(QString recordFile)
    : m_recordFile(std::move(recordFile))
{
}

std::optional<QString> StartFolders::folderOf(const QString &program) const
{
    const QJsonValue folder = readRecord(m_recordFile).value(program);
    if (!folder.isString() || folder.toString().isEmpty())
        return std::nullopt;
    return folder.toString();
}

bool StartFolders::record(const QString &program, const QString &folder) const
{
    QJsonObject folders = readRecord(m_recordFile);
    // A program without an entry yields an undefined value, which equals no string, so its first
    // folder is always written.
    if (folders.value(program) == folder)
        return false;
    folders.insert(program, folder);
    // The result of mkdir is not checked: without the folder, the write below fails and reports
    // it.
    const QString dir = QFileInfo(m_recordFile).absolutePath();
    if (!QFileInfo(dir).isDir() && QDir().mkpath(QFileInfo(dir).path()))
        ::mkdir(QFile::encodeName(dir).constData(), PrivateMode);
    AtomicFile file(m_recordFile);
    const QByteArray text = QJsonDocument(folders).toJson();
    if (!file.open() || file.device().write(text) != text.size() || !file.commit())
        throw AppError(QStringLiteral("Cannot record the folder Purlnote was started from in %1: %2")
                           .arg(m_recordFile, file.errorString()));
    return true;
}
