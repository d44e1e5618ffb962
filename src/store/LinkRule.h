#pragma once

#include "store/SitePrefixes.h"

#include <QString>
#include <QStringView>

// The entry of a list of links that an address matches; position -1: none.
struct LinkMatch
{
    int position = -1;
    bool site = false;  // the entry is a site link

    bool found() const { return position >= 0; }
    bool operator==(const LinkMatch &) const = default;
};

// Which link an address matches. An exact link first: the first entry equal to the address
// ignoring letter case. Otherwise a site link, a link ending in "*" with text before it, which
// matches every address that begins with that text ignoring case the same way: the one with
// the longest such text, the first in list order among equals. Whether the link is disabled is
// the table's: a disabled site link still is the match, so it hands nothing to a shorter one.
//
// Holds the site links' prefixes, kept in step with the list by its owner.
class LinkRule
{
public:
    // The one equality of links: the same text ignoring letter case. Folding keeps the length
    // in UTF-16 units, so texts of other lengths never match.
    static bool sameLink(QStringView a, QStringView b)
    {
        return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
    }
    static bool isSiteLink(QStringView link);
    static bool isSiteLinkUtf8(const char *bytes, qsizetype size);
    // The text before the "*" of a site link.
    static QStringView sitePrefix(QStringView link);

    // `exact`: the position of the first entry equal to the address ignoring case, or -1;
    // `exactIsSite`: that entry is a site link; `begins(position, size)`: the site link at
    // `position` has a prefix of `size` UTF-16 units that begins the address ignoring case.
    template<typename Begins>
    LinkMatch match(QStringView address, int exact, bool exactIsSite, Begins begins) const
    {
        if (exact >= 0)
            return {exact, exactIsSite};
        const int site = m_sites.longest(address, begins);
        return site >= 0 ? LinkMatch{site, true} : LinkMatch{};
    }

    void added(int position, QStringView link);
    void replaced(int position, QStringView old, QStringView link);
    // Every later position then moves up by one.
    void removed(int position, QStringView link);
    void clear();
    // All site links of a list read in one pass.
    void assign(SitePrefixes::Gathered &&sites);

private:
    SitePrefixes m_sites;
};
