#include "ui/ErrorBox.h"
#include "app/MainForm.h"
#include "ui/FormList.h"
#include "platform/AppError.h"
#include "platform/AppTitle.h"
#include "platform/DisplayPlatform.h"
#include "platform/RuntimeDir.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/VersionInfo.h"
#include "settings/RunLayout.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include <cstdio>
#include <optional>

namespace {

constexpr char ProgramName[] = "purlnote";
// The running program file, readable before the application object exists.
constexpr char OwnProgramFile[] = "/proc/self/exe";

// --help and --version answer before the application object, a display or any file exists.
// Every other argument is ignored.
std::optional<int> answerCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows a note when a browser opens a web address that has one. A tray program: it runs\n"
        "until Exit is chosen in its tray menu. Other arguments are ignored."));
    // Qt's own help and version options would need the application object.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the version."));
    parser.addOption(help);
    parser.addOption(version);
    // Qt's own one-dash options (-reverse, -platformtheme NAME, -session ID) must not read as
    // bundles of -h and -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.parse(arguments);
    if (parser.isSet(help)) {
        // Without the application object Qt cannot name the program in its usage line.
        const QString text = parser.helpText().replace(QStringLiteral("<executable_name>"), QLatin1String(ProgramName));
        std::printf("%s", qUtf8Printable(text));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", ProgramName, qUtf8Printable(VersionText(QLatin1String(OwnProgramFile))));
        return 0;
    }
    return std::nullopt;
}

// A start-up failure is told on stderr and in an error box that a termination signal also
// closes; the program then ends with status 1.
int failStart(const QString &text, UnixSignalWatcher &watcher)
{
    std::fprintf(stderr, "%s: %s\n", ProgramName, qUtf8Printable(text));
    std::fflush(stderr);
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok);
    QObject::connect(&watcher, &UnixSignalWatcher::terminationRequested, &box, &QMessageBox::reject);
    box.exec();
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;
    DisplayPlatform::apply(argc, argv);

    QApplication app(argc, argv);
    const QString title = applicationTitle(QCoreApplication::applicationFilePath());
    QApplication::setApplicationName(title);
    // A tray program: closing the last window hides it; only Exit ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    UnixSignalWatcher signalWatcher;

    // The lock and sockets live there: a folder another user took first must not make the
    // program end without a word.
    try {
        RuntimeDir::userRuntimeDir();
    } catch (const AppError &error) {
        return failStart(QStringLiteral("%1.\n\nPurlnote keeps its lock and sockets in that folder and cannot start "
                                        "without it. Set XDG_RUNTIME_DIR to a folder that only you can open, or "
                                        "have that folder removed.")
                             .arg(error.message()),
                         signalWatcher);
    }

    SingleInstance instance;
    if (!instance.tryBecomeFirst(title)) {
        instance.notifyRunningCopy();
        return 0;
    }

    try {
        RunLayout::forThisProgram().enter();
    } catch (const AppError &error) {
        return failStart(error.message(), signalWatcher);
    }

    FormList forms;
    // exit(), unlike quit(), asks no window to close, so neither the main window's close rule nor
    // an open note or box can refuse it; it also ends any nested loop (a modal box) at once.
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &app, [] { QCoreApplication::exit(0); });

    int result = 0;
    {
        TMainForm mainForm;
        QObject::connect(&instance, &SingleInstance::activationRequested, &mainForm, &TMainForm::BringForward);
        // Ending: no browser is asked again, nor waited for.
        QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &mainForm.Watcher,
                         &BrowserWatcher::stop);
        mainForm.show();
        // A signal met during start-up (its error box) ends the run before the loop starts.
        if (!signalWatcher.hasFired())
            result = QApplication::exec();
    }
    return result;
}
