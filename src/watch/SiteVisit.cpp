/*
 * Matches the new address first; without a site match, `last` is not looked up.
 */
#include "watch/SiteVisit.h"

#include "store/LinkCache.h"

bool SameSiteVisit(const LinkCache &links, const QString &last, const QString &address)
{
    const LinkMatch now = links.match(address);
    return now.site && links.match(last) == now;
}
