/*
 * Derives the settings file's path from a program path and defines the global that holds it.
 */
#include "settings/SettingsFile.h"

QString SettingsFileName;

QString settingsFileNameFor(const QString &programPath)
{
    const qsizetype slash = programPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = programPath.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "/a.b/run" gives "/a.b/run.ini".
    const QString stem = dot > slash ? programPath.left(dot) : programPath;
    return stem + QStringLiteral(".ini");
}
