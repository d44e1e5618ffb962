#pragma once

#include <QString>

#include <optional>

// The working folder the user last started each portable program file from, where its link
// table is. A copy started for the user (to note a page) works there too, so that it opens the
// same table rather than making another where it happened to be started.
//
// Kept as one small JSON object, program file to folder, which holds any path exactly.
class StartFolders
{
public:
    explicit StartFolders(QString recordFile);

    // Nothing when `program` has no folder recorded (or the record cannot be read).
    std::optional<QString> folderOf(const QString &program) const;
    // Records `folder` for `program`, making the record's folder (private) when missing.
    // Whether the record changed; throws AppError when it cannot be written.
    bool record(const QString &program, const QString &folder) const;

private:
    QString m_recordFile;
};
