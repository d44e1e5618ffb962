#pragma once

#include <QString>

// An exclusive flock on a lock file of our own (created 0600, never through a symbolic link,
// closed on exec so a program we start cannot keep it). The system drops the lock when the
// process ends, however it ends. The file itself stays: removing it would let a third
// process lock a new file while a second still holds the old one.
class LockFile
{
public:
    enum class Wait { No, Yes };

    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // True when the lock is now held; false when another process holds it (with Wait::No)
    // or the file cannot be opened as a plain file.
    bool lock(const QString &path, Wait wait);
    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
