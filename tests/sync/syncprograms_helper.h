#pragma once

#include "store/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <memory>

// One computer as the user has it: a copy of the program in a folder of its own (so that its
// settings file, and with it its computer id, is its own), its own home, runtime folder and
// working folder, and the link table below that.
class SyncProgram
{
public:
    // Generous: a loaded machine starts a Qt program slowly.
    static constexpr int WaitMs = 60000;

    SyncProgram(const QString &root, const QString &syncFolder)
        : m_root(root)
        , m_syncFolder(syncFolder)
    {
        for (const char *sub : {"bin", "home", "runtime", "dde", "work/Data"})
            QDir().mkpath(QDir(root).filePath(QLatin1String(sub)));
        QFile::setPermissions(QDir(root).filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(QDir(root).filePath(QStringLiteral("dde")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(QStringLiteral(PURLNOTE_EXE), program());
    }

    ~SyncProgram() { end(); }

    QString program() const { return QDir(m_root).filePath(QStringLiteral("bin/purlnote")); }
    QString databasePath() const { return QDir(m_root).filePath(QStringLiteral("work/Data/LinkData.mdb")); }

    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), QDir(m_root).filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(m_root).filePath(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(m_root).filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), QDir(m_root).filePath(QStringLiteral("dde")));
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        m_process->setWorkingDirectory(QDir(m_root).filePath(QStringLiteral("work")));
        m_process->setProcessChannelMode(QProcess::ForwardedChannels);
        m_process->start(program(), {QStringLiteral("--sync-folder"), m_syncFolder});
        QVERIFY(m_process->waitForStarted(WaitMs));
    }

    void kill()
    {
        m_process->kill();
        m_process->waitForFinished(WaitMs);
    }

    void end()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        m_process->terminate();
        if (!m_process->waitForFinished(WaitMs))
            kill();
    }

    bool running() const { return m_process && m_process->state() == QProcess::Running; }

    // What another program (or the test, for the user) writes into this computer's table.
    void exec(const QByteArray &sql)
    {
        SqliteDatabase db(databasePath(), SqliteDatabase::OpenMode::ExistingFile);
        db.exec("PRAGMA busy_timeout = 10000");
        db.useWriteAheadLog();
        db.exec(sql);
    }

    // Every row's link, note and flags, in link order ignoring case; empty before the table exists.
    QStringList table() const
    {
        QStringList rows;
        if (!QFile::exists(databasePath()))
            return rows;
        try {
            SqliteDatabase db(databasePath(), SqliteDatabase::OpenMode::ExistingFile);
            db.exec("PRAGMA busy_timeout = 10000");
            SqliteStatement select = db.prepare("SELECT Link, MemoData, Disable FROM LinkTable");
            while (select.step())
                rows << select.columnText(0) + QLatin1Char('|') + select.columnText(1) + QLatin1Char('|')
                        + select.column(2).toString();
        } catch (const std::exception &) {
            return {};
        }
        std::sort(rows.begin(), rows.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return rows;
    }

private:
    QString m_root;
    QString m_syncFolder;
    std::unique_ptr<QProcess> m_process;
};
