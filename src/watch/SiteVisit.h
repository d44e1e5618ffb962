#pragma once

#include <QString>

class LinkCache;

// Whether a side's move from `last` to `address` stays within one site for its note: both
// addresses match the same site link, so the note that link opened is not left. Any other
// move, one to or from an exact link's page included, is the tick's address change.
bool SameSiteVisit(const LinkCache &links, const QString &last, const QString &address);
