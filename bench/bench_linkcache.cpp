// Lookup cost in LinkCache at 100 000 links, beside the plain case-blind scan it replaces.
// The watcher looks up each browser's address twenty times a second, mostly for addresses
// that have no note, so misses matter as much as hits.

#include "store/LinkCache.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

namespace {

constexpr int LinkCount = 100000;
constexpr int CacheLookups = 200000;
constexpr int ScanLookups = 200;

int scan(const QStringList &links, const QString &text)
{
    for (int i = 0; i < links.size(); ++i) {
        if (links.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

struct Probes
{
    QStringList hits;    // stored links in another letter case
    QStringList misses;  // same shape, not stored
};

Probes makeProbes(const QStringList &links, int count, QRandomGenerator &random)
{
    Probes probes;
    for (int i = 0; i < count; ++i) {
        probes.hits << links.at(random.bounded(int(links.size()))).toUpper();
        probes.misses << QStringLiteral("https://www.example.org/missing/%1/page.html").arg(random.generate());
    }
    return probes;
}

// Nanoseconds per lookup; `found` counts the hits so the work cannot be optimised away.
template<typename Lookup>
double timePerLookup(const QStringList &probes, Lookup lookup, int &found)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &probe : probes)
        found += lookup(probe) >= 0 ? 1 : 0;
    return double(timer.nsecsElapsed()) / double(probes.size());
}

} // namespace

int main()
{
    QRandomGenerator random(20240305);
    QStringList links;
    LinkCache cache;
    for (int i = 0; i < LinkCount; ++i) {
        const QString link = QStringLiteral("https://www.Example.com/section-%1/article/%2.html")
                                 .arg(i % 97)
                                 .arg(random.generate());
        links << link;
        cache.append(link);
    }

    const Probes cacheProbes = makeProbes(links, CacheLookups, random);
    const Probes scanProbes = makeProbes(links, ScanLookups, random);
    auto viaCache = [&cache](const QString &text) { return cache.indexOf(text); };
    auto viaScan = [&links](const QString &text) { return scan(links, text); };

    int found = 0;
    const double cacheHit = timePerLookup(cacheProbes.hits, viaCache, found);
    const double cacheMiss = timePerLookup(cacheProbes.misses, viaCache, found);
    const double scanHit = timePerLookup(scanProbes.hits, viaScan, found);
    const double scanMiss = timePerLookup(scanProbes.misses, viaScan, found);

    int agree = 0;
    for (const QString &probe : scanProbes.hits + scanProbes.misses)
        agree += cache.indexOf(probe) == scan(links, probe) ? 1 : 0;

    std::printf("LinkCache lookup at %d links\n", LinkCount);
    std::printf("  %-28s %12s %12s\n", "", "hit (ns)", "miss (ns)");
    std::printf("  %-28s %12.0f %12.0f   (%d lookups each)\n", "LinkCache::indexOf", cacheHit, cacheMiss,
                CacheLookups);
    std::printf("  %-28s %12.0f %12.0f   (%d lookups each)\n", "linear case-insensitive scan", scanHit,
                scanMiss, ScanLookups);
    std::printf("  results agreeing with the scan: %d of %d; hits counted: %d\n", agree, 2 * ScanLookups, found);
    return 0;
}
