#include "ui/ErrorBox.h"
#include "ui/FocusMarkStyle.h"
#include "app/AddArguments.h"
#include "app/MainForm.h"
#include "ui/FormList.h"
#include "ui/LanguageCatalogs.h"
#include "platform/AppError.h"
#include "platform/AppTitle.h"
#include "platform/DisplayPlatform.h"
#include "platform/LinkRequest.h"
#include "platform/RuntimeDir.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/Utf8Text.h"
#include "platform/VersionInfo.h"
#include "settings/RunLayout.h"
#include "settings/SyncSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <optional>
#include <string>
#include <variant>

namespace {

constexpr char ProgramName[] = "purlnote";
// The running program file, readable before the application object exists.
constexpr char OwnProgramFile[] = "/proc/self/exe";

// A command-line mistake: told on stderr, and the program ends with this status.
constexpr int UsageStatus = 2;

int usageError(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", ProgramName, qUtf8Printable(text));
    return UsageStatus;
}

// The request of --add URL [--title TEXT], fitted to the widths the table stores (an address
// that does not fit becomes a site link that still matches the page); an address with a
// control character is refused rather than cleaned, as it would not be the page's.
std::variant<LinkRequest, int> linkRequestFrom(const QString &address, const QString &title)
{
    if (address.isEmpty())
        return usageError(QCoreApplication::translate("CommandLine", "--add needs the address of a page."));
    if (LinkRequest::hasControlCharacter(address))
        return usageError(QCoreApplication::translate("CommandLine", "the address given to --add holds a control character; nothing was noted."));
    return LinkRequest{LinkRequest::fitAddress(address),
                       LinkRequest::cut(LinkRequest::oneLine(title), LinkRequest::TitleWidth)};
}

// --help and --version answer before the widgets' application object, a display or any file exists;
// so does a mistake in --add or --title. --add leaves its request in `request`. Every other
// argument is ignored.
std::optional<int> answerCommandLine(int argc, char *argv[], std::optional<LinkRequest> &request,
                                     std::optional<QString> &syncFolder)
{
    QStringList arguments;
    // UTF-8, as Qt takes every local 8-bit text on Linux, but an address given to --add
    // keeps a leading U+FEFF.
    for (int i = 0; i < argc; ++i)
        arguments << textFromUtf8(argv[i]);
    // Only for the answers' translations: a core application opens no display and makes no
    // file. Qt's usage line names the program by its first argument.
    std::string coreName = ProgramName;
    char *coreArgv[] = {coreName.data(), nullptr};
    int coreArgc = 1;
    QCoreApplication core(coreArgc, coreArgv);
    const LanguageCatalogs catalogs;
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("CommandLine",
        "Shows a note when a browser opens a web address that has one. A tray program: it runs\n"
        "until Exit is chosen in its tray menu. Other arguments are ignored.\n"
        "\n"
        "With --add the link editor opens for the page in the running copy (or in this one, which\n"
        "then goes on running): a new link, or the stored link with that address. Nothing is\n"
        "stored until OK is pressed there. With --import the running copy (or this one) reads the\n"
        "file and tells what it would add or change; nothing is stored until that is confirmed."));
    // Qt's own help and version options would need the application object.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                   QCoreApplication::translate("CommandLine", "Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                      QCoreApplication::translate("CommandLine", "Show the version."));
    const QCommandLineOption add(QStringLiteral("add"),
                                 QCoreApplication::translate("CommandLine",
                                                             "Note the page at <url>: the link editor opens with it. An "
                                                             "address longer than %1 characters becomes the site link of its "
                                                             "first %2 and \"*\", which covers the page.")
                                     .arg(LinkRequest::AddressWidth)
                                     .arg(LinkRequest::AddressWidth - 1),
                                 QStringLiteral("url"));
    const QCommandLineOption title(QStringLiteral("title"),
                                   QCoreApplication::translate("CommandLine", "With --add: the page's title, put in the link's comment."),
                                   QStringLiteral("text"));
    const QCommandLineOption importOption(QStringLiteral("import"),
                                          QCoreApplication::translate("CommandLine",
                                                                      "Import the links of <file>, an XML export or a backup's "
                                                                      "LinkData.mdb, into the running copy (or this one): a summary "
                                                                      "shows first, and nothing is stored until it is confirmed there."),
                                    QStringLiteral("file"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(add);
    parser.addOption(title);
    parser.addOption(importOption);
    const QCommandLineOption syncOption(QStringLiteral("sync-folder"),
                                        QCoreApplication::translate("CommandLine",
                                                                    "Sync the links through <dir>, a folder that a sync "
                                                                    "tool keeps the same on each of your computers (kept "
                                                                    "in the settings, as Options' Sync folder); an empty "
                                                                    "<dir> turns syncing off."),
                                        QStringLiteral("dir"));
    parser.addOption(syncOption);
    // Qt's own one-dash options (-reverse, -platformtheme NAME, -session ID) must not read as
    // bundles of -h and -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.parse(arguments);
    if (parser.isSet(help)) {
        std::printf("%s", qUtf8Printable(parser.helpText()));
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", ProgramName, qUtf8Printable(VersionText(QLatin1String(OwnProgramFile))));
        return 0;
    }
    if (parser.isSet(title) && !parser.isSet(add))
        return usageError(QCoreApplication::translate("CommandLine", "--title goes with --add."));
    if (parser.isSet(importOption)) {
        if (parser.isSet(add))
            return usageError(QCoreApplication::translate("CommandLine", "--import and --add go one at a time."));
        if (parser.value(importOption).isEmpty())
            return usageError(QCoreApplication::translate("CommandLine", "--import needs the file to import."));
        // The running copy has a folder of its own.
        const QString file = QFileInfo(parser.value(importOption)).absoluteFilePath();
        if (LinkRequest::hasControlCharacter(file))
            return usageError(QCoreApplication::translate("CommandLine", "the file given to --import holds a control character in its name."));
        request = LinkRequest::importOf(file);
    }
    if (parser.isSet(syncOption)) {
        const QString folder = parser.value(syncOption);
        syncFolder = folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
    }
    if (parser.isSet(add)) {
        // A missing value leaves the option set with no value.
        const std::variant<LinkRequest, int> made = linkRequestFrom(parser.value(add), parser.value(title));
        if (const int *status = std::get_if<int>(&made))
            return *status;
        request = std::get<LinkRequest>(made);
    }
    return std::nullopt;
}

// A running copy that took no request is told on stderr; the page may not be noted, the file
// not imported.
int unanswered(const LinkRequest &request)
{
    if (request.isImport()) {
        std::fprintf(stderr, "%s: %s\n", ProgramName,
                     qUtf8Printable(QCoreApplication::translate("Startup", "the running copy did not answer; %1 may not be imported.")
                                        .arg(request.importFile)));
    } else {
        std::fprintf(stderr, "%s: %s\n", ProgramName,
                     qUtf8Printable(QCoreApplication::translate("Startup", "the running copy did not answer; %1 may not be noted.")
                                        .arg(request.address)));
    }
    return 1;
}

// A page (or a file to import) for a copy that runs already is handed to it before this one
// opens a display (the display connection costs more than everything else this copy does): the
// running copy shows the editor. Nothing when no copy runs.
std::optional<int> handToRunningCopy(char *programArgument, const LinkRequest &request)
{
    // The core application object the socket needs, named as the widgets' one will be, so
    // both find the same lock.
    int coreArgc = 1;
    char *coreArgv[] = {programArgument, nullptr};
    QCoreApplication core(coreArgc, coreArgv);
    const std::optional<bool> taken =
        SingleInstance::sendToRunningCopy(applicationTitle(QCoreApplication::applicationFilePath()), request);
    if (!taken)
        return std::nullopt;
    if (*taken)
        return 0;
    const LanguageCatalogs catalogs;
    return unanswered(request);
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
    std::optional<LinkRequest> linkRequest;
    std::optional<QString> syncFolder;
    if (const std::optional<int> answered = answerCommandLine(argc, argv, linkRequest, syncFolder))
        return *answered;
    // A sync folder is refused by the running copy's rule below, with its own words.
    if (linkRequest && !syncFolder) {
        if (const std::optional<int> handed = handToRunningCopy(argv[0], *linkRequest))
            return *handed;
    }
    AddArguments::remove(argc, argv);
    if (!DisplayPlatform::apply(argc, argv))
        return 1;

    QApplication app(argc, argv);
    const QString title = applicationTitle(QCoreApplication::applicationFilePath());
    QApplication::setApplicationName(title);
    // A tray program: closing the last window hides it; only Exit ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    FocusMarkStyle::install();
    const LanguageCatalogs catalogs;
    UnixSignalWatcher signalWatcher;

    // The lock and sockets live there: a folder another user took first must not make the
    // program end without a word.
    try {
        RuntimeDir::userRuntimeDir();
    } catch (const AppError &error) {
        return failStart(QCoreApplication::translate("Startup", "%1.\n\nPurlnote keeps its lock and sockets in that folder and cannot start "
                                        "without it. Set XDG_RUNTIME_DIR to a folder that only you can open, or "
                                        "have that folder removed.")
                             .arg(error.message()),
                         signalWatcher);
    }

    SingleInstance instance;
    if (!instance.tryBecomeFirst(title)) {
        if (syncFolder)
            std::fprintf(stderr, "%s: %s\n", ProgramName,
                         qUtf8Printable(QCoreApplication::translate(
                             "Startup", "a copy is running already; choose the sync folder in its Options.")));
        if (!linkRequest) {
            instance.notifyRunningCopy();
            return 0;
        }
        if (instance.sendLinkRequest(*linkRequest))
            return 0;
        return unanswered(*linkRequest);
    }

    try {
        RunLayout::forThisProgram().enter(linkRequest ? RunLayout::Start::ForRequest : RunLayout::Start::ByUser);
        if (syncFolder)
            SyncSettings::setFolder(RunLayout::forThisProgram().settingsFileName(), *syncFolder);
    } catch (const AppError &error) {
        return failStart(error.message(), signalWatcher);
    }

    FormList forms;
    // exit(), unlike quit(), asks no window to close, so neither the main window's close rule nor
    // an open note or box can refuse it; it also ends any nested loop (a modal box) at once.
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &app, [] { QCoreApplication::exit(0); });

    int result = 0;
    {
        // Pages to note: our own first, then those that later copies sent while a start-up
        // error box kept the loop running before the main window existed (they were answered).
        QList<LinkRequest> earlyRequests;
        if (linkRequest)
            earlyRequests << *linkRequest;
        const QMetaObject::Connection early = QObject::connect(
            &instance, &SingleInstance::linkRequested, [&earlyRequests](const LinkRequest &r) { earlyRequests << r; });
        TMainForm mainForm;
        QObject::disconnect(early);
        QObject::connect(&instance, &SingleInstance::activationRequested, &mainForm, &TMainForm::BringForward);
        QObject::connect(&instance, &SingleInstance::linkRequested, &mainForm, &TMainForm::LinkRequested);
        // Ending: no browser is asked again, nor waited for.
        QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &mainForm.Watcher,
                         &BrowserWatcher::stop);
        mainForm.show();
        for (const LinkRequest &request : std::as_const(earlyRequests))
            mainForm.LinkRequested(request);
        // A signal met during start-up (its error box) ends the run before the loop starts.
        if (!signalWatcher.hasFired())
            result = QApplication::exec();
    }
    return result;
}
