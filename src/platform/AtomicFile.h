#pragma once

#include <QFile>
#include <QString>

// A file replaced whole or not at all. It is written under a fixed name of its own beside the
// target (".<name>.partial"), synced, renamed over the target, and the folder synced, so that
// after a crash or power loss the target holds its old or its whole new content. A writer
// killed part way leaves only that one file, which the next write of the same target takes
// over; an uncommitted one is removed when the object goes. Writers of the same target in
// other processes take turns on it. A target that is a symbolic link is written where it points.
class AtomicFile
{
public:
    explicit AtomicFile(const QString &target);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Opens the temporary file empty, with the permissions of the target when there is one.
    // False on failure, with the reason in errorString().
    bool open();
    // The temporary file, open for writing after open().
    QIODevice &device() { return m_file; }
    // For a writer that opens the temporary file by name itself (an engine's own file access).
    QString temporaryPath() const { return m_temporary; }
    // Syncs what was written, by any writer, so that commit() has only the renaming left.
    // False on failure, with the reason in errorString(); the file is then dropped.
    bool sync();
    // Syncs what was written, by any writer, and puts it in the target's place. False on
    // failure, with the reason in errorString(); the target is then as it was.
    bool commit();
    // Drops what was written; the target stays as it was. Also done by the destructor.
    void cancel();

    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

    // The fixed temporary name for `target`, in the same folder.
    static QString temporaryPathFor(const QString &target);

private:
    bool fail(const QString &reason);

    QString m_target;     // after following symbolic links
    QString m_temporary;
    QFile m_file;
    int m_fd = -1;        // the temporary file, locked while held
    QString m_error;
};
