// LinkCache at 100 000 links, each figure beside its floor from the same run:
//  - lookups beside a hash of case-folded texts (QHash<QString, QList<int>>, the index the cache
//    used before) and beside the plain case-blind scan. The watcher looks up each browser's
//    address twenty times a second, mostly for addresses that have no note, so misses matter
//    as much as hits;
//  - append, replace and removal, as the link manager makes them, beside the same operation
//    on a plain QStringList (no index), against the goal of 1 ms each.

#include "BenchSupport.h"
#include "store/LinkCache.h"
#include "store/LinkIndex.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>

#include <QHash>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using BenchSupport::median;

constexpr int LinkCount = 100000;
constexpr int CacheLookups = 200000;
constexpr int ScanLookups = 200;
constexpr int Changes = 1000;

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

double maximum(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

// Microseconds of each of `Changes` calls of `change(i)`.
template<typename Change>
std::vector<double> timeEach(Change change)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < Changes; ++i) {
        timer.start();
        change(i);
        times.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    return times;
}

void printChange(const char *name, const std::vector<double> &cache, const std::vector<double> &list)
{
    std::printf("  %-10s %12.2f %12.2f %16.2f %14.2f\n", name, median(cache), maximum(cache), median(list),
                maximum(list));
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

    // The index the cache had before: case-folded text -> its positions.
    QHash<QString, QList<int>> folded;
    for (int i = 0; i < links.size(); ++i)
        folded[links.at(i).toCaseFolded()].append(i);
    auto viaFolded = [&folded](const QString &text) {
        const auto found = folded.constFind(text.toCaseFolded());
        return found == folded.cend() ? -1 : found->first();
    };

    const Probes cacheProbes = makeProbes(links, CacheLookups, random);
    const Probes scanProbes = makeProbes(links, ScanLookups, random);
    auto viaCache = [&cache](const QString &text) { return cache.indexOf(text); };
    auto viaScan = [&links](const QString &text) { return scan(links, text); };

    int found = 0;
    const double cacheHit = timePerLookup(cacheProbes.hits, viaCache, found);
    const double cacheMiss = timePerLookup(cacheProbes.misses, viaCache, found);
    const double foldedHit = timePerLookup(cacheProbes.hits, viaFolded, found);
    const double foldedMiss = timePerLookup(cacheProbes.misses, viaFolded, found);
    const double scanHit = timePerLookup(scanProbes.hits, viaScan, found);
    const double scanMiss = timePerLookup(scanProbes.misses, viaScan, found);

    int agree = 0;
    for (const QString &probe : scanProbes.hits + scanProbes.misses)
        agree += cache.indexOf(probe) == scan(links, probe) ? 1 : 0;

    std::printf("LinkCache lookup at %d links\n", LinkCount);
    std::printf("  %-28s %12s %12s\n", "", "hit (ns)", "miss (ns)");
    std::printf("  %-28s %12.0f %12.0f   (%d lookups each)\n", "LinkCache::indexOf", cacheHit, cacheMiss,
                CacheLookups);
    std::printf("  %-28s %12.0f %12.0f   (%d lookups each)\n", "floor: hash of folded texts", foldedHit,
                foldedMiss, CacheLookups);
    std::printf("  %-28s %12.0f %12.0f   (%d lookups each)\n", "linear case-insensitive scan", scanHit,
                scanMiss, ScanLookups);
    std::printf("  results agreeing with the scan: %d of %d; hits counted: %d\n", agree, 2 * ScanLookups, found);

    // Changes at random places, each timed alone; the list stays near 100 000 entries. First
    // the first change of each kind on a cache filled at once, as the start-up fills it.
    QByteArray texts;
    QList<qsizetype> ends;
    QList<quint32> hashes;
    for (const QString &link : std::as_const(links)) {
        texts += link.toUtf8();
        ends.append(texts.size());
        hashes.append(LinkIndex::hashOf(link));
    }
    std::vector<double> firstChanges;
    QElapsedTimer timer;
    for (int kind = 0; kind < 3; ++kind) {
        LinkCache filled = LinkCache::fromUtf8(QByteArray(texts.constData(), texts.size()), ends, hashes);
        timer.start();
        if (kind == 0)
            filled.append(QStringLiteral("https://first.example/"));
        else if (kind == 1)
            filled.replace(LinkCount / 2, QStringLiteral("https://first.example/"));
        else
            filled.removeAt(LinkCount / 2);
        firstChanges.push_back(double(timer.nsecsElapsed()) / 1e3);
    }

    QStringList list = links;
    list.detach();
    std::vector<int> places;
    for (int i = 0; i < Changes; ++i)
        places.push_back(random.bounded(LinkCount - Changes));
    const auto newLink = [](int i) { return QStringLiteral("https://www.example.net/new/%1.html").arg(i); };
    const std::vector<double> cacheAppend = timeEach([&](int i) { cache.append(newLink(i)); });
    const std::vector<double> listAppend = timeEach([&](int i) { list.append(newLink(i)); });
    const std::vector<double> cacheReplace = timeEach([&](int i) { cache.replace(places[i], newLink(-i)); });
    const std::vector<double> listReplace = timeEach([&](int i) { list[places[i]] = newLink(-i); });
    const std::vector<double> cacheRemove = timeEach([&](int i) { cache.removeAt(places[i]); });
    const std::vector<double> listRemove = timeEach([&](int i) { list.removeAt(places[i]); });
    int same = 0;
    for (int i = 0; i < list.size(); i += 97)
        same += cache.at(i) == list.at(i) && cache.indexOf(list.at(i)) <= i ? 1 : 0;

    std::printf("\nLinkCache changes at %d links (%d each, us)   goal: 1000 us each\n", LinkCount, Changes);
    std::printf("  %-10s %12s %12s %16s %14s\n", "", "median", "max", "floor: QStringList", "its max");
    printChange("append", cacheAppend, listAppend);
    printChange("replace", cacheReplace, listReplace);
    printChange("removeAt", cacheRemove, listRemove);
    std::printf("  first change on a cache filled at once: append %.0f, replace %.0f, removeAt %.0f\n",
                firstChanges[0], firstChanges[1], firstChanges[2]);
    std::printf("  entries agreeing with the list afterwards: %d of %d\n", same, int((list.size() + 96) / 97));
    return 0;
}
