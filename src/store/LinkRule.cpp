/*
 * Keeps the site links' prefixes in step with a list of links held elsewhere. Edits arrive with
 * their position in that list, and only site links enter the prefixes.
 */
#include "store/LinkRule.h"

#include "platform/LinkRequest.h"

namespace {

constexpr char16_t SiteMark = LinkRequest::SiteMark;

} // namespace

bool LinkRule::isSiteLink(QStringView link)
{
    // A mark alone has an empty prefix, which would begin every address, so it does not count.
    return link.size() > 1 && link.back() == QChar(SiteMark);
}

bool LinkRule::isSiteLinkUtf8(const char *bytes, qsizetype size)
{
    // "*" is one byte in UTF-8, and no other character's bytes include it.
    return size > 1 && bytes[size - 1] == char(SiteMark);
}

QStringView LinkRule::sitePrefix(QStringView link)
{
    Q_ASSERT(isSiteLink(link));
    return link.chopped(1);
}

void LinkRule::added(int position, QStringView link)
{
    if (isSiteLink(link))
        m_sites.insert(position, sitePrefix(link));
}

void LinkRule::replaced(int position, QStringView old, QStringView link)
{
    if (isSiteLink(old))
        m_sites.remove(position, sitePrefix(old));
    added(position, link);
}

void LinkRule::removed(int position, QStringView link)
{
    if (isSiteLink(link))
        m_sites.remove(position, sitePrefix(link));
    // Needed for plain links too, since the entries behind them also move up; the removed entry
    // must be gone from the prefixes first.
    if (!m_sites.isEmpty())
        m_sites.closeGap(position);
}

void LinkRule::clear()
{
    m_sites.clear();
}

void LinkRule::assign(SitePrefixes::Gathered &&sites)
{
    m_sites.assign(std::move(sites));
}
