#pragma once

#include "ui/ErrorBox.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// What a test of the main window needs around it: an empty working folder made current (the
// link store lives below it), a private conversation folder and configuration folder of its
// own, no settings file, and the error box recording instead of blocking.
class MainFormFixture
{
public:
    MainFormFixture()
        : m_oldCwd(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
        const QString dde = m_dir.filePath(QStringLiteral("dde"));
        QDir().mkpath(dde);
        QFile::setPermissions(dde, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PURLNOTE_DDE_DIR", dde.toUtf8());
        // The options dialog looks at the autostart entry: never the user's own.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        QFile::remove(settingsFileNameFor(QCoreApplication::applicationFilePath()));
        ErrorBox::setPresenter([this](const QString &text) { errors << text; });
    }

    ~MainFormFixture()
    {
        ErrorBox::setPresenter({});
        QDir::setCurrent(m_oldCwd);
    }

    MainFormFixture(const MainFormFixture &) = delete;
    MainFormFixture &operator=(const MainFormFixture &) = delete;

    bool isValid() const { return m_dir.isValid(); }

    // Texts the error box was asked to show.
    QStringList errors;

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
};
