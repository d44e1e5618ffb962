#pragma once

#include <QString>
#include <QStringList>

// What the bridge was started for. A Chromium-family browser passes the calling extension's
// origin ("chrome-extension://<id>/") first; Firefox passes the host manifest's path and the
// add-on id. Anything starting with "-" is a command typed by the user.
struct BridgeCommandLine
{
    enum class Mode { Serve, Install, Uninstall, Help, Version, Invalid };

    Mode mode = Mode::Invalid;
    QString service;       // for Serve: the conversation service of the starting browser
    bool all = false;      // for Install: every known browser, used or not
    QStringList dataDirs;  // for Install and Uninstall: only these --user-data-dir folders
    QString problem;       // for Invalid: what was wrong

    // `arguments` without the program name.
    static BridgeCommandLine parse(const QStringList &arguments);

    static QString helpText(const QString &programName);
};
