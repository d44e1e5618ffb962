/*
 * Works out where a service's socket lies and creates the folders on the way. socketPath() checks
 * the name before it calls path(), so an unusable name throws without any folder being made;
 * path() prefers the folder the environment chooses and otherwise builds one under the user's
 * runtime folder.
 */
#include "platform/ConversationFolder.h"

#include "platform/AppError.h"
#include "platform/ConversationProtocol.h"
#include "platform/RuntimeDir.h"

#include <QDir>

namespace ConversationFolder {

namespace {

constexpr char AppFolder[] = "/purlnote";
constexpr char SocketFolder[] = "/dde";

} // namespace

QString chosenPath()
{
    const QString chosen = qEnvironmentVariable(DirVariable);
    // A variable set to an empty value counts as not set.
    return chosen.isEmpty() ? qEnvironmentVariable(OldDirVariable) : chosen;
}

QString path()
{
    const QString own = chosenPath();
    if (!own.isEmpty())
        return RuntimeDir::ensurePrivate(own);
    // userRuntimeDir() gives $XDG_RUNTIME_DIR only when that is private; otherwise a folder
    // that is ours alone already, which needs no "purlnote" level of its own.
    const QString base = RuntimeDir::userRuntimeDir();
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Both sides are compared in cleaned form, so "/run/user/1000/" in the variable still matches
    // a base of "/run/user/1000". The inner ensurePrivate() runs first, so the parent exists
    // before "/dde" is made in it.
    if (!xdg.isEmpty() && base == QDir::cleanPath(QDir(xdg).absolutePath()))
        return RuntimeDir::ensurePrivate(RuntimeDir::ensurePrivate(base + QLatin1String(AppFolder))
                                         + QLatin1String(SocketFolder));
    return RuntimeDir::ensurePrivate(base + QLatin1String(SocketFolder));
}

bool isServiceName(const QString &service)
{
    return ConversationProtocol::isSendableName(service) && !service.contains(QLatin1Char('/'))
        && service != QLatin1String(".") && service != QLatin1String("..");
}

QString socketPath(const QString &service)
{
    if (!isServiceName(service))
        throw AppError(QStringLiteral("Invalid service name \"%1\"").arg(service));
    return path() + QLatin1Char('/') + service.toLower();
}

} // namespace ConversationFolder
