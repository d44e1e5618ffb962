#include "watch/AddressRule.h"

QString ExtractAddress(const QString &reply)
{
    const qsizetype comma = reply.indexOf(QLatin1Char(','));
    const qsizetype p = comma + 1; // 1-based position, 0 when there is none
    if (p < 3)
        return QString();
    return reply.mid(1, p - 3);
}
