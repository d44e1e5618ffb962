#pragma once

#include "DesktopSession.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

// The desktop's environment for a program the benchmarks start, with its runtime,
// conversation and settings folders of its own under `root`, private as the program wants them.
inline QProcessEnvironment programEnvironment(const DesktopSession &desktop, const QString &root)
{
    QProcessEnvironment env = desktop.environment();
    for (const char *folder : {"runtime", "dde", "config"}) {
        const QString path = root + QLatin1Char('/') + QLatin1String(folder);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("PURLNOTE_CONVERSATION_DIR"), root + QStringLiteral("/dde"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    return env;
}
