/*
 * Works out where a run keeps its files, then prepares those places. factsFor gathers the
 * environment and the state of the disk, decide turns those facts into a layout without asking the
 * system anything, and forThisProgram keeps the result for the process. enter then acts on it by
 * making folders or changing the process's working directory, so it has to run before anything
 * opens a path relative to that directory. Failures surface as AppError, except that a user's
 * start folder that cannot be recorded is only reported on standard error.
 */
#include "settings/RunLayout.h"

#include "platform/AppError.h"
#include "settings/AutoRun.h"
#include "settings/SettingsFile.h"
#include "settings/StartFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char AppFolder[] = "purlnote";
// Where the install rules put the program's shared files, seen from its bin folder.
constexpr char InstalledShareDir[] = "../share/purlnote";
constexpr mode_t PrivateMode = 0700;
constexpr char StartFoldersFile[] = "start-folders.json";

// An XDG base folder: the variable when it holds an absolute path, else the fallback below
// the home folder (relative values are to be ignored).
QString baseFolder(const QString &value, const QString &home, const char *fallback)
{
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(home + QLatin1Char('/') + QLatin1String(fallback));
}

// Reads errno, so call it straight after the failing call, before another one can overwrite the
// value.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes `path` and its missing parents; a folder made here is private to the user.
void makeFolder(const QString &path, const QString &purpose)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        // Using a folder takes both permissions: write to add files, execute to reach what is
        // inside.
        if (!info.isWritable() || !info.isExecutable())
            throw AppError(QCoreApplication::translate("RunLayout", "Cannot use the %1 folder %2: permission denied").arg(purpose, path));
        return;
    }
    // mkpath makes only the missing parents; the last folder is left to mkdir, which can set its
    // mode at creation.
    const QString parent = info.path();
    if (parent != path && !QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        throw AppError(QCoreApplication::translate("RunLayout", "Cannot create the %1 folder %2").arg(purpose, parent));
    // EEXIST is let through because another process may have made the folder since the check
    // above; the test below then tells a folder from a file of that name.
    if (::mkdir(QFile::encodeName(path).constData(), PrivateMode) != 0 && errno != EEXIST)
        throw AppError(QCoreApplication::translate("RunLayout", "Cannot create the %1 folder %2: %3").arg(purpose, path, systemError()));
    if (!QFileInfo(path).isDir())
        throw AppError(QCoreApplication::translate("RunLayout", "Cannot create the %1 folder %2: a file of that name is in the way").arg(purpose, path));
}

} // namespace

RunLayout RunLayout::decide(const Facts &facts)
{
    RunLayout layout;
    layout.m_programPath = facts.programPath;
    const QFileInfo program(facts.programPath);
    const QString config = baseFolder(facts.configHome, facts.home, ".config") + QLatin1Char('/') + QLatin1String(AppFolder);
    // Being writable is not enough: root can write to /usr/bin, yet a program there with
    // /usr/share/purlnote beside it counts as installed.
    if (facts.programDirWritable && !facts.inInstalledTree) {
        layout.m_kind = Kind::Portable;
        layout.m_settingsFileName = settingsFileNameFor(facts.programPath);
        // Kept below the config folder even for a portable copy, keyed by program path, so several
        // copies can share one record.
        layout.m_startFoldersFile = config + QLatin1Char('/') + QLatin1String(StartFoldersFile);
        return layout;
    }
    layout.m_kind = Kind::Installed;
    // With no XDG_CONFIG_HOME, home /home/u and program /usr/bin/purlnote this gives
    // /home/u/.config/purlnote/purlnote.ini.
    layout.m_settingsFileName = settingsFileNameFor(config + QLatin1Char('/') + program.fileName());
    layout.m_workingDirectory = baseFolder(facts.dataHome, facts.home, ".local/share") + QLatin1Char('/') + QLatin1String(AppFolder);
    return layout;
}

RunLayout::Facts RunLayout::factsFor(const QString &programPath)
{
    Facts facts;
    facts.programPath = programPath;
    const QString dir = QFileInfo(programPath).absolutePath();
    // access() checks with the real user id, on the folder rather than the program file, because
    // the settings file is created beside the program.
    facts.programDirWritable = ::access(QFile::encodeName(dir).constData(), W_OK) == 0;
    facts.inInstalledTree = QFileInfo(dir + QLatin1Char('/') + QLatin1String(InstalledShareDir)).isDir();
    facts.home = QDir::homePath();
    facts.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    facts.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    return facts;
}

const RunLayout &RunLayout::forThisProgram()
{
    // The application object must exist before the first call, as applicationFilePath depends on
    // it. Later changes to the environment have no effect on the layout.
    static const RunLayout layout = decide(factsFor(QCoreApplication::applicationFilePath()));
    return layout;
}

void RunLayout::enter(Start start) const
{
    if (m_kind == Kind::Portable) {
        enterPortable(start);
        return;
    }
    // Both folders are made before the working directory changes, so a failure here leaves the
    // process where it was started.
    makeFolder(QFileInfo(m_settingsFileName).absolutePath(), QCoreApplication::translate("RunLayout", "settings"));
    makeFolder(m_workingDirectory, QCoreApplication::translate("RunLayout", "data"));
    if (!QDir::setCurrent(m_workingDirectory))
        throw AppError(QCoreApplication::translate("RunLayout", "Cannot enter the data folder %1: %2").arg(m_workingDirectory, systemError()));
}

void RunLayout::enterPortable(Start start) const
{
    // record returns true only when the stored folder changed, so a repeated start from the same
    // folder leaves the autostart entry alone.
    const StartFolders folders(m_startFoldersFile);
    // A request start only reads the record. Writing here would replace the user's folder with
    // wherever the request happened to run.
    if (start == Start::ForRequest) {
        // Never recorded: the user has no table elsewhere yet.
        const std::optional<QString> folder = folders.folderOf(m_programPath);
        if (folder && !QDir::setCurrent(*folder))
            throw AppError(QStringLiteral("Cannot enter %1, the folder Purlnote was last started from, where its link "
                                          "table is: %2.\n\nStart Purlnote once from the folder that holds your "
                                          "links (Data/LinkData.mdb).")
                               .arg(*folder, systemError()));
        return;
    }
    // Not kept, the run goes on as before: only a later request start misses the folder.
    try {
        // The login start runs in the entry's folder: it follows the user's starts.
        if (folders.record(m_programPath, QDir::currentPath()) && IsAutoRunSet(QLatin1String(AutoRun::EntryName)))
            SetAutoRun(QLatin1String(AutoRun::EntryName), m_programPath, false);
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QFileInfo(m_programPath).fileName()),
                     qUtf8Printable(error.message()));
    }
}
