#include "bridge/BridgeCommandLine.h"

#include "bridge/BridgeIds.h"
#include "watch/BrowserSide.h"

namespace {
constexpr char ChromiumOriginScheme[] = "chrome-extension://";
constexpr char ManifestSuffix[] = ".json";
} // namespace

BridgeCommandLine BridgeCommandLine::parse(const QStringList &arguments)
{
    BridgeCommandLine result;
    if (arguments.isEmpty()) {
        result.problem = QStringLiteral("No arguments: a browser starts this program through native messaging.");
        return result;
    }
    const QString &first = arguments.constFirst();
    if (arguments.size() == 1) {
        if (first == QLatin1String("--install")) {
            result.mode = Mode::Install;
            return result;
        }
        if (first == QLatin1String("--uninstall")) {
            result.mode = Mode::Uninstall;
            return result;
        }
        if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
            result.mode = Mode::Help;
            return result;
        }
    }
    // Chromium on Windows adds --parent-window=<n> after the origin; accept extra arguments.
    if (first.startsWith(QLatin1String(ChromiumOriginScheme))) {
        result.mode = Mode::Serve;
        result.service = QString::fromLatin1(IESide.service);
        return result;
    }
    if (arguments.size() == 2 && first.endsWith(QLatin1String(ManifestSuffix)) && !arguments.at(1).isEmpty()) {
        result.mode = Mode::Serve;
        result.service = QString::fromLatin1(FireFoxSide.service);
        return result;
    }
    result.problem = QStringLiteral("Unknown arguments: %1").arg(arguments.join(QLatin1Char(' ')));
    return result;
}

QString BridgeCommandLine::helpText(const QString &programName)
{
    return QStringLiteral(
               "Usage: %1 --install | --uninstall | --help\n"
               "\n"
               "The native-messaging host of the Purlnote browser extension. The browser starts it;\n"
               "it then serves the browser's address on the conversation service \"%2\" (Chromium,\n"
               "Google Chrome, Microsoft Edge, Brave, Vivaldi) or \"%3\" (Firefox), topic \"%4\".\n"
               "\n"
               "  --install    write the host manifest \"%5.json\" for the current user into the\n"
               "               native-messaging folders of Chromium, Google Chrome, Microsoft Edge,\n"
               "               Brave, Vivaldi and Firefox, pointing at this program\n"
               "  --uninstall  remove those manifests\n"
               "  --help       show this text\n"
               "\n"
               "Extension ids: %6 (Chromium family), %7 (Firefox).\n")
        .arg(programName, QLatin1String(IESide.service), QLatin1String(FireFoxSide.service),
             QLatin1String(BrowserTopic), QLatin1String(BridgeIds::HostName),
             QLatin1String(BridgeIds::ChromiumExtensionId), QLatin1String(BridgeIds::FirefoxAddonId));
}
