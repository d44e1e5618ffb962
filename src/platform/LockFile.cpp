/*
 * Keeps the lock by keeping a descriptor open: m_fd is set only once flock has succeeded, and
 * closing it in the destructor releases the lock.
 */
#include "platform/LockFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

LockFile::~LockFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LockFile::lock(const QString &path, Wait wait)
{
    // A repeated call succeeds without looking at path.
    if (m_fd >= 0)
        return true;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    const int operation = wait == Wait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, operation) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}
