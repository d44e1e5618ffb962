#include "bridge/PurlnoteLauncher.h"

#include "bridge/AddRequest.h"

#include <QFileInfo>
#include <QProcess>

namespace {
constexpr char ProgramName[] = "purlnote";

bool isProgram(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}
} // namespace

PurlnoteLauncher::PurlnoteLauncher(const QString &bridgeDir)
    : m_bridgeDir(bridgeDir)
{
}

QString PurlnoteLauncher::program() const
{
    const QString beside = m_bridgeDir + QLatin1Char('/') + QLatin1String(ProgramName);
    if (isProgram(beside))
        return beside;
    if (isProgram(QLatin1String(InstalledProgram)))
        return QLatin1String(InstalledProgram);
    return {};
}

std::optional<QString> PurlnoteLauncher::start(const AddRequest &request) const
{
    const QString path = program();
    if (path.isEmpty())
        return QStringLiteral("Purlnote is not installed beside the bridge");
    QProcess process;
    process.setProgram(path);
    process.setArguments(request.arguments());
    // A portable copy keeps its data relative to where it starts: its own folder, not the browser's.
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
    // The browser's pipe is the bridge's alone; stderr, the browser's log, is shared.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return QStringLiteral("Purlnote could not be started: %1").arg(process.errorString());
    return std::nullopt;
}
