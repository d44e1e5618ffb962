/*
 * Makes a private folder or accepts an existing one, and puts both through the same check before
 * the path is handed out. Failures travel as AppError: userRuntimeDir catches the one for
 * $XDG_RUNTIME_DIR and turns to the temporary folder, whose own failure reaches the caller.
 */
#include "platform/RuntimeDir.h"

#include "platform/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace RuntimeDir {

namespace {

constexpr mode_t PrivateMode = 0700;

void checkPrivate(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // lstat does not follow a symbolic link, so a link is refused as not being a folder, wherever
    // it points.
    if (::lstat(native.constData(), &st) != 0)
        throw AppError(QCoreApplication::translate("RuntimeDir", "Cannot open folder %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(st.st_mode))
        throw AppError(QCoreApplication::translate("RuntimeDir", "%1 is not a folder").arg(path));
    if (st.st_uid != ::geteuid())
        throw AppError(QCoreApplication::translate("RuntimeDir", "Folder %1 belongs to another user").arg(path));
    // Mode 0750 leaves 050 here and is refused; 0700 leaves 0.
    if ((st.st_mode & 077) != 0)
        throw AppError(QCoreApplication::translate("RuntimeDir", "Folder %1 is open to other users").arg(path));
}

} // namespace

QString ensurePrivate(const QString &path)
{
    // Cleaning also drops a trailing slash, which would make lstat follow a link.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (!QFileInfo::exists(clean)) {
        const QString parent = QFileInfo(clean).path();
        if (parent != clean && !QFileInfo::exists(parent))
            QDir().mkpath(parent);
        const QByteArray native = QFile::encodeName(clean);
        // Another process may create the folder after the test above; checkPrivate then judges it.
        if (::mkdir(native.constData(), PrivateMode) != 0 && errno != EEXIST)
            throw AppError(QCoreApplication::translate("RuntimeDir", "Cannot create folder %1: %2").arg(clean, QString::fromLocal8Bit(std::strerror(errno))));
    }
    checkPrivate(clean);
    return clean;
}

QString userRuntimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty()) {
        try {
            return ensurePrivate(xdg);
        } catch (const AppError &) {
            // Fall through to a folder of our own below.
        }
    }
    return ensurePrivate(QDir::tempPath() + QStringLiteral("/purlnote-%1").arg(::geteuid()));
}

} // namespace RuntimeDir
