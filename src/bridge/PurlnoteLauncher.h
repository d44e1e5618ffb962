#pragma once

#include <QString>

#include <optional>

struct AddRequest;

// Hands an add request to Purlnote by starting `purlnote --add`: the program beside the bridge,
// else the one the package installs. Started detached and without a shell, so that it outlives
// the bridge and no text of the page is ever read as a command.
class PurlnoteLauncher
{
public:
    static constexpr char InstalledProgram[] = "/usr/bin/purlnote";

    explicit PurlnoteLauncher(const QString &bridgeDir);

    // The program that would be started, or empty when there is none.
    QString program() const;
    // Nothing when Purlnote was started; else why not, as the user is told.
    std::optional<QString> start(const AddRequest &request) const;

private:
    QString m_bridgeDir;
};
