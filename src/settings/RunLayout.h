#pragma once

#include <QString>

// Where one run keeps its settings file and its data, decided once at start-up.
//
// Portable (the program's folder is writable and is not part of an installed tree, as in the
// build folder): the settings file beside the program file, "Data/LinkData.mdb" below the
// working directory the program was started in.
// A portable copy the user starts records that folder (StartFolders, in
// $XDG_CONFIG_HOME/purlnote/); one started to note a page works in the folder recorded.
// Installed: the settings file in $XDG_CONFIG_HOME/purlnote/, and the program works in
// $XDG_DATA_HOME/purlnote, so every path relative to the working directory lands there.
class RunLayout
{
public:
    enum class Kind { Portable, Installed };
    // Who started this run: the user (a command, the menu, the login), or a request to note a
    // page (`purlnote --add`, which the browser's button runs).
    enum class Start { ByUser, ForRequest };

    // What the decision looks at, gathered from the system by factsFor().
    struct Facts
    {
        QString programPath;           // absolute path of the program file
        bool programDirWritable = false;
        bool inInstalledTree = false;  // <program folder>/../share/purlnote exists
        QString home;
        QString configHome;            // $XDG_CONFIG_HOME as set, maybe empty or relative
        QString dataHome;              // $XDG_DATA_HOME as set
    };

    static RunLayout decide(const Facts &facts);
    static Facts factsFor(const QString &programPath);

    // The layout of the running program, decided on first use and kept for the whole run.
    static const RunLayout &forThisProgram();

    Kind kind() const { return m_kind; }
    QString settingsFileName() const { return m_settingsFileName; }
    // The folder the program works in when installed; empty for a portable run, which keeps
    // the folder it was started in.
    QString workingDirectory() const { return m_workingDirectory; }

    // Makes the settings and data folders of an installed run (mode 0700 when new) and enters
    // the data folder. Throws AppError naming the folder that cannot be made or used.
    // A portable run started by the user records the folder it was started in (and brings the
    // autostart entry, when set, to it); one started for a request enters the folder recorded,
    // and throws AppError when that folder is gone rather than make a table elsewhere.
    void enter(Start start = Start::ByUser) const;

private:
    void enterPortable(Start start) const;

    Kind m_kind = Kind::Portable;
    QString m_programPath;
    QString m_settingsFileName;
    QString m_workingDirectory;
    QString m_startFoldersFile;  // portable: where StartFolders keeps its record
};
