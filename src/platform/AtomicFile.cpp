#include "platform/AtomicFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char TemporaryPrefix[] = ".";
constexpr char TemporarySuffix[] = ".partial";
// Symbolic links followed from the target at most, as a loop of links never ends.
constexpr int MostLinks = 40;
// Times the temporary file is taken anew because another writer renamed it meanwhile.
constexpr int MostRetakes = 100;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString followLinks(const QString &path)
{
    QFileInfo info(path);
    for (int i = 0; i < MostLinks && info.isSymLink(); ++i)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.absoluteFilePath();
}

} // namespace

AtomicFile::AtomicFile(const QString &target)
    : m_target(followLinks(target))
    , m_temporary(temporaryPathFor(m_target))
{
}

AtomicFile::~AtomicFile()
{
    cancel();
}

QString AtomicFile::temporaryPathFor(const QString &target)
{
    const QFileInfo info(target);
    return info.absoluteDir().filePath(QLatin1String(TemporaryPrefix) + info.fileName() + QLatin1String(TemporarySuffix));
}

bool AtomicFile::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

bool AtomicFile::open()
{
    cancel();
    const QByteArray path = QFile::encodeName(m_temporary);
    // Another writer may rename the file it holds between our open and our lock: the name then
    // stands for a new file or none, and the one we hold is its target now, never to be touched.
    for (int attempt = 0; attempt < MostRetakes; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0)
            return fail(systemError());
        struct stat held {};
        struct stat named {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0) {
            const QString reason = systemError();
            ::close(fd);
            return fail(reason);
        }
        if (::lstat(path.constData(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
            ::close(fd);
            continue;
        }
        struct stat target {};
        const bool replaces = ::stat(QFile::encodeName(m_target).constData(), &target) == 0;
        if (::ftruncate(fd, 0) != 0 || (replaces && ::fchmod(fd, target.st_mode & 07777) != 0)) {
            const QString reason = systemError();
            ::unlink(path.constData());
            ::close(fd);
            return fail(reason);
        }
        if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            ::unlink(path.constData());
            ::close(fd);
            return fail(m_file.errorString());
        }
        m_fd = fd;
        m_error.clear();
        return true;
    }
    return fail(QStringLiteral("%1 is taken over by other writers again and again").arg(m_temporary));
}

bool AtomicFile::sync()
{
    if (m_fd < 0)
        return fail(QStringLiteral("not open"));
    if (!m_file.flush()) {
        const QString reason = m_file.errorString();
        cancel();
        return fail(reason);
    }
    if (::fsync(m_fd) != 0) {
        const QString reason = systemError();
        cancel();
        return fail(reason);
    }
    return true;
}

bool AtomicFile::commit()
{
    // Quick when sync() came just before: nothing is left to write.
    if (!sync())
        return false;
    if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0) {
        const QString reason = systemError();
        cancel();
        return fail(reason);
    }
    m_file.close();
    ::close(m_fd);
    m_fd = -1;
    // The rename is part of the folder; without this it may be lost while the data is not.
    const int folder = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void AtomicFile::cancel()
{
    if (m_fd < 0)
        return;
    m_file.close();
    // Still ours: only the holder of the lock renames or removes it.
    ::unlink(QFile::encodeName(m_temporary).constData());
    ::close(m_fd);
    m_fd = -1;
}
