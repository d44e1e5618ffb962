#include "links/LinkInfoText.h"

#include <QCoreApplication>
#include <QStringList>

namespace LinkInfoText {

QString build(const QString &link, const QString &text, const QString &comments, const QString &disable,
              const QString &enscript)
{
    const QStringList pieces {
        QCoreApplication::translate("LinkInfoText", "---Link---"), link,
        QCoreApplication::translate("LinkInfoText", "---Text---"), text,
        QCoreApplication::translate("LinkInfoText", "---Comments---"), comments,
        QCoreApplication::translate("LinkInfoText", "---Disable ---"), disable,
        QCoreApplication::translate("LinkInfoText", "---Enscript---"), enscript,
    };
    return pieces.join(QLatin1String(LineBreak));
}

QString onScreen(const QString &text)
{
    // A lone carriage return would show as a second break or a box in a label.
    QString shown = text;
    shown.replace(QLatin1String(LineBreak), QStringLiteral("\n"));
    return shown;
}

} // namespace LinkInfoText
