#pragma once

#include <QString>

// Full path of the settings file: the program file's path with ".ini" in place of its
// extension. Set once at start-up, before anything reads the file.
extern QString SettingsFileName;

// The program file's path with its extension replaced by ".ini".
QString settingsFileNameFor(const QString &programPath);
