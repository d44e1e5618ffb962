/*
 * Starts the program at login through a desktop entry in the user's autostart folder. Setting
 * writes the entry under the fixed DesktopId name and then drops one stored under the caller's
 * `name`; asking and removing take both places into account. Failures to write or remove are
 * thrown as AppError, while RemoveAutoRun() reports a missing folder or entry in its returned
 * text.
 */
#include "settings/AutoRun.h"

#include "platform/AppError.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr char EntrySuffix[] = ".desktop";

// The general escapes of a Desktop Entry string value.
QString escapeValue(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A blank needs its escape only at the start, where a reader of the file would skip it as
        // space after the equals sign.
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            escaped += QLatin1String("\\s");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

namespace AutoRun {

QString autostartFolder()
{
    // An unset, empty or relative value falls back to .config in the home folder, as the XDG base
    // directory rules ask.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(configHome + QStringLiteral("/autostart"));
}

QString entryPath()
{
    return autostartFolder() + QLatin1Char('/') + QLatin1String(DesktopId) + QLatin1String(EntrySuffix);
}

QString legacyEntryPath(const QString &name)
{
    return autostartFolder() + QLatin1Char('/') + name + QLatin1String(EntrySuffix);
}

QString execArgument(const QString &path)
{
    // Quoted as a whole, so blanks and reserved characters stay one argument; inside the
    // quotes ", `, $ and \ take a backslash, and % is doubled as it would start a field code.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The value is escaped a second time, as a reader undoes the string escapes before the
    // quoting. The path /a$b becomes "/a\$b" in quotes and "/a\\$b" in the file; a single
    // backslash ends up as four.
    return escapeValue(quoted);
}

QByteArray entryText(const QString &name, const QString &program, const QString &workingFolder)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n");
    text += QStringLiteral("Name=") + escapeValue(name) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + execArgument(program) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + escapeValue(workingFolder) + QLatin1Char('\n');
    return text.toUtf8();
}

} // namespace AutoRun

namespace {

// A dangling link is an entry too: exists() follows links.
bool isThere(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

bool IsAutoRunSet(const QString &name)
{
    // The legacy entry is looked at only when there is none at the current path, so a current
    // entry that is switched off is not overruled by an old one.
    QFile entry(isThere(AutoRun::entryPath()) ? AutoRun::entryPath() : AutoRun::legacyEntryPath(name));
    // An entry that exists but cannot be read counts as set. A dangling link does not, since
    // exists() follows it to nothing.
    if (!entry.open(QIODevice::ReadOnly))
        return QFileInfo::exists(entry.fileName());
    // Desktops switch an entry off in their own settings by adding a key rather than removing
    // the file: Hidden=true (the standard's), or GNOME's X-GNOME-Autostart-enabled=false.
    bool inMainGroup = false;
    while (!entry.atEnd()) {
        const QByteArray line = entry.readLine().trimmed();
        if (line.startsWith('[')) {
            // Keys count only in the main group; the same key under another heading, such as an
            // action's, says nothing about autostart.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return true;
}

void SetAutoRun(const QString &name, const QString &data, bool runOnce)
{
    Q_UNUSED(runOnce);
    const QString folder = AutoRun::autostartFolder();
    AtomicFile file(AutoRun::entryPath());
    // The entry's working folder is the one the process has at this moment, so a change of folder
    // before the call ends up in the file.
    const QByteArray text = AutoRun::entryText(name, data, QDir::currentPath());
    // The steps run left to right and stop at the first failure: the folder must exist before the
    // file is opened in it, and commit() is reached only once the whole text was written. As a
    // failure throws, the legacy entry is removed only after the new one is in place.
    if (!QDir().mkpath(folder) || !file.open() || file.device().write(text) != text.size() || !file.commit())
        throw AppError(QCoreApplication::translate("AutoRun", "Failed to set data for '%1'").arg(name));
    // The new entry replaces one of the old name; one left there would start the program too.
    QFile::remove(AutoRun::legacyEntryPath(name));
}

QString RemoveAutoRun(const QString &name)
{
    if (!QFileInfo(AutoRun::autostartFolder()).isDir())
        return QCoreApplication::translate("AutoRun", "Key not found");
    bool removed = false;
    for (const QString &path : {AutoRun::entryPath(), AutoRun::legacyEntryPath(name)}) {
        QFile entry(path);
        // remove() also fails when there was nothing to remove, so isThere() tells that harmless
        // case from an entry that stayed. If the second path throws, the first may already be
        // gone.
        if (entry.remove())
            removed = true;
        else if (isThere(path))
            throw AppError(QCoreApplication::translate("AutoRun", "Failed to remove '%1': %2: %3\n%1 still starts at login.")
                               .arg(name, path, entry.errorString()));
    }
    return removed ? QCoreApplication::translate("AutoRun", "Removed: %1").arg(name)
                   : QCoreApplication::translate("AutoRun", "Not found: %1").arg(name);
}
