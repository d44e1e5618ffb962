/*
 * Decides from the arguments alone whether a browser or a user started the program, and returns
 * the outcome as one value: a mode with its service or folders, or a problem text. parse looks at
 * the first argument and passes anything that begins with a dash to parseCommand, which reads the
 * whole list before it checks which options go together. Nothing is printed or written here; the
 * help text is only built for the caller.
 */
#include "bridge/BridgeCommandLine.h"

#include "bridge/BridgeIds.h"
#include "platform/BrowserServices.h"

namespace {

constexpr char ChromiumOriginScheme[] = "chrome-extension://";
constexpr char ManifestSuffix[] = ".json";
constexpr char DirOption[] = "--dir";

BridgeCommandLine invalid(const QString &problem)
{
    BridgeCommandLine result;
    result.problem = problem;
    return result;
}

// The user's commands: one of --install, --uninstall, --help, --version, with --all and
// --dir DIR (repeatable) after --install or --uninstall.
BridgeCommandLine parseCommand(const QStringList &arguments)
{
    using Mode = BridgeCommandLine::Mode;
    BridgeCommandLine result;
    bool commandSeen = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Invalid stands here for "not a command word"; the argument is then tried as an option
        // below.
        Mode command = Mode::Invalid;
        if (argument == QLatin1String("--install"))
            command = Mode::Install;
        else if (argument == QLatin1String("--uninstall"))
            command = Mode::Uninstall;
        else if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            command = Mode::Help;
        else if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            command = Mode::Version;

        if (command != Mode::Invalid) {
            // The same command given twice is refused too, as in --install --install.
            if (commandSeen)
                return invalid(QStringLiteral("Give one command only, not %1 after another").arg(argument));
            commandSeen = true;
            result.mode = command;
        } else if (argument == QLatin1String("--all")) {
            result.all = true;
        } else if (argument == QLatin1String(DirOption)) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
                return invalid(QStringLiteral("--dir needs a folder"));
            // The increment consumes the folder, so the loop does not read it as an argument.
            // Whatever follows --dir is taken as the folder, even a word with dashes: --dir --all
            // gives a folder named "--all".
            result.dataDirs << arguments.at(++i);
        } else if (argument.startsWith(QLatin1String(DirOption) + QLatin1Char('='))) {
            // sizeof counts the array's closing NUL, which here makes up for the equals sign:
            // "--dir" gives 6, the length of "--dir=", so --dir=/a leaves "/a". This holds only
            // while DirOption is an array; for a pointer, sizeof would be the pointer's size.
            const QString dir = argument.mid(qsizetype(sizeof DirOption));
            if (dir.isEmpty())
                return invalid(QStringLiteral("--dir needs a folder"));
            result.dataDirs << dir;
        } else {
            return invalid(QStringLiteral("Unknown arguments: %1 (at %2)").arg(arguments.join(QLatin1Char(' ')), argument));
        }
    }
    const bool forFiles = result.mode == Mode::Install || result.mode == Mode::Uninstall;
    // The combinations are checked after the loop, so the order of the arguments does not matter:
    // --all --install is as good as --install --all. The first rule broken gives the message;
    // --all alone is told that a command is missing.
    if (!commandSeen)
        return invalid(QStringLiteral("No command: give --install, --uninstall, --help or --version"));
    if (!forFiles && (result.all || !result.dataDirs.isEmpty()))
        return invalid(QStringLiteral("--all and --dir go with --install or --uninstall"));
    if (result.mode == Mode::Uninstall && result.all)
        return invalid(QStringLiteral("--uninstall always looks everywhere; --all is for --install"));
    if (result.all && !result.dataDirs.isEmpty())
        return invalid(QStringLiteral("--all and --dir do not go together"));
    return result;
}

} // namespace

BridgeCommandLine BridgeCommandLine::parse(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return invalid(QStringLiteral("No arguments: a browser starts this program through native messaging."));
    // The order of the tests matters: a first argument with a dash is always a user's command,
    // even when it ends in .json.
    const QString &first = arguments.constFirst();
    // Chromium on Windows adds --parent-window=<n> after the origin; accept extra arguments.
    if (first.startsWith(QLatin1String(ChromiumOriginScheme))) {
        BridgeCommandLine result;
        result.mode = Mode::Serve;
        result.service = QString::fromLatin1(IEService);
        return result;
    }
    if (first.startsWith(QLatin1Char('-')))
        return parseCommand(arguments);
    // Firefox starts a host with the manifest's path and the add-on's id, so exactly two arguments
    // are expected, the second not empty.
    if (arguments.size() == 2 && first.endsWith(QLatin1String(ManifestSuffix)) && !arguments.at(1).isEmpty()) {
        BridgeCommandLine result;
        result.mode = Mode::Serve;
        result.service = QString::fromLatin1(FireFoxService);
        return result;
    }
    return invalid(QStringLiteral("Unknown arguments: %1").arg(arguments.join(QLatin1Char(' '))));
}

QString BridgeCommandLine::helpText(const QString &programName)
{
    // The seven values are filled in by a single arg call, which replaces all places in one pass;
    // with chained calls, a "%2" inside the program's name would be replaced as well. Their order
    // must follow the numbers in the text.
    return QStringLiteral(
               "Usage: %1 --install [--all | --dir DIR...]\n"
               "       %1 --uninstall [--dir DIR...]\n"
               "       %1 --help | --version\n"
               "\n"
               "The native-messaging host of the Purlnote browser extension. The browser starts it;\n"
               "it then serves the browser's address on the conversation service \"%2\" (Chromium,\n"
               "Google Chrome, Microsoft Edge, Brave, Vivaldi) or \"%3\" (Firefox), topic \"%4\".\n"
               "\n"
               "  --install      write the host manifest \"%5.json\", pointing at this\n"
               "                 program, for each browser this user has run: Chromium, Google\n"
               "                 Chrome, Microsoft Edge, Brave, Vivaldi (below $XDG_CONFIG_HOME, else\n"
               "                 ~/.config), Firefox (into ~/.mozilla, whether its profiles are there\n"
               "                 or in $XDG_CONFIG_HOME/mozilla/firefox), and their Flatpak packages\n"
               "                 (below ~/.var/app, with a wrapper that starts this program outside\n"
               "                 the sandbox); a browser whose folder is not there is skipped\n"
               "  --all          with --install: write for every browser above, found or not\n"
               "  --dir DIR      only for a Chromium-family browser started with --user-data-dir=DIR:\n"
               "                 the manifest goes to DIR/NativeMessagingHosts/ (may be repeated)\n"
               "  --uninstall    remove the manifests and wrappers that --install writes\n"
               "  -h, --help     show this text\n"
               "  -v, --version  show the version\n"
               "\n"
               "Extension ids: %6 (Chromium family), %7 (Firefox).\n")
        .arg(programName, QLatin1String(IEService), QLatin1String(FireFoxService),
             QLatin1String(BrowserTopic), QLatin1String(BridgeIds::HostName),
             QLatin1String(BridgeIds::ChromiumExtensionId), QLatin1String(BridgeIds::FirefoxAddonId));
}
