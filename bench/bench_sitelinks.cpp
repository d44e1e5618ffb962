// Site links beside exact links, each figure beside its peer from the same run:
//  - the watcher's lookup (LinkCache::match: an exact link, else the longest site link) with
//    0, 1 000 and 100 000 site links beside the exact lookup alone (LinkCache::indexOf) in the
//    same cache of 100 000 exact links, for the same addresses: exact hits, pages within a
//    site, and misses; and a site page's match beside an exact hit's indexOf, each finding its
//    link. Goal: match within 2x indexOf at 100 000 site links;
//  - the cache fill from a table's read, 100 000 site links beside 100 000 exact links;
//  - start-up of the program with 100 000 site links beside 100 000 exact links: the parent
//    starts itself as a child in each data folder and times it from QProcess::start to its
//    "shown" line, as bench_startup does (StartupChild); and the table's open with its cache
//    fill, in this process. Goal: within 1.05x.

#include "store/LinkCache.h"
#include "store/LinkIndex.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "BenchSupport.h"
#include "StartupChild.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using BenchSupport::median;

constexpr int ExactLinks = 100000;
constexpr int SiteCounts[] = { 0, 1000, 100000 };
constexpr int Probes = 200000;
constexpr int Rounds = 5;
constexpr int StartRuns = 7;
constexpr int StartLinks = 100000;

QString exactLink(int i, QRandomGenerator &random)
{
    return QStringLiteral("https://www.Example.com/section-%1/article/%2.html").arg(i % 97).arg(random.generate());
}

// Hosts with a link for the whole site and four for its sections within it.
QString siteLink(int i)
{
    const int host = i / 5;
    if (i % 5 == 0)
        return QStringLiteral("https://site%1.example/*").arg(host);
    return QStringLiteral("https://site%1.example/sec%2/*").arg(host).arg(i % 5);
}

QString sitePage(int i, QRandomGenerator &random)
{
    return QStringLiteral("https://SITE%1.example/sec%2/page%3.html").arg(i / 5).arg(random.bounded(7)).arg(
        random.generate());
}

// Nanoseconds per lookup, the best of a few rounds; `found` keeps the work from being dropped.
template<typename Lookup>
double timePerLookup(const QStringList &probes, Lookup lookup, long &found)
{
    double best = 1e300;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (const QString &probe : probes)
            found += lookup(probe);
        best = std::min(best, double(timer.nsecsElapsed()) / double(probes.size()));
    }
    return best;
}

// Every link of the table in the current folder becomes a site link of about the same length.
bool makeSiteLinks()
{
    sqlite3 *db = nullptr;
    const bool ok = sqlite3_open(LinkStore::DatabaseFile, &db) == SQLITE_OK
        && sqlite3_exec(db, "UPDATE LinkTable SET Link = Link || '/*'", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    if (StartupChild::isChild(argc, argv))
        return StartupChild::run(argc, argv);
    QCoreApplication app(argc, argv);

    QRandomGenerator random(20240611);
    QStringList exact;
    for (int i = 0; i < ExactLinks; ++i)
        exact << exactLink(i, random);
    long found = 0;
    std::printf("LinkCache lookup with %d exact links and N site links (ns per lookup, best of %d rounds"
                " of %d)\n", ExactLinks, Rounds, Probes);
    std::printf("  %8s %-14s %10s %10s %8s\n", "N", "addresses", "indexOf", "match", "ratio");
    for (const int sites : SiteCounts) {
        LinkCache cache;
        for (const QString &link : std::as_const(exact))
            cache.append(link);
        for (int i = 0; i < sites; ++i)
            cache.append(siteLink(i));
        struct Kind
        {
            const char *name;
            QStringList probes;
        };
        Kind kinds[3] = { { "exact hits", {} }, { "site pages", {} }, { "misses", {} } };
        for (int i = 0; i < Probes; ++i) {
            kinds[0].probes << exact.at(random.bounded(ExactLinks)).toUpper();
            kinds[1].probes << sitePage(random.bounded(std::max(sites, 1)), random);
            kinds[2].probes << QStringLiteral("https://www.example.org/missing/%1/page.html").arg(random.generate());
        }
        double byIndex[3];
        double byMatch[3];
        for (int k = 0; k < 3; ++k) {
            byIndex[k] = timePerLookup(kinds[k].probes, [&](const QString &p) { return cache.indexOf(p) >= 0; },
                                       found);
            byMatch[k] = timePerLookup(kinds[k].probes, [&](const QString &p) { return cache.match(p).found(); },
                                       found);
            std::printf("  %8d %-14s %10.0f %10.0f %8.2f\n", sites, kinds[k].name, byIndex[k], byMatch[k],
                        byMatch[k] / byIndex[k]);
        }
        // indexOf of a site page is a plain miss; finding its site link is better set beside
        // finding an exact link.
        if (sites > 0)
            std::printf("  %8d %-14s %10.0f %10.0f %8.2f   (site pages' match beside exact hits' indexOf)\n",
                        sites, "found links", byIndex[0], byMatch[1], byMatch[1] / byIndex[0]);
    }
    std::printf("  goal: match within 2x indexOf at 100 000 site links (found %ld)\n\n", found);

    // The cache fill of a table's read, which a start-up waits for, from the same texts.
    double fills[2] = { 1e300, 1e300 };
    for (int kind = 0; kind < 2; ++kind) {
        QByteArray texts;
        QList<qsizetype> ends;
        QList<quint32> hashes;
        for (int i = 0; i < StartLinks; ++i) {
            const QString link = BenchSupport::linkOf(i) + (kind == 1 ? QStringLiteral("/*") : QString());
            texts += link.toUtf8();
            ends.append(texts.size());
            hashes.append(LinkIndex::hashOf(link));
        }
        LinkIndex index;
        index.assign(hashes);
        for (int round = 0; round < Rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            const LinkCache cache = LinkCache::fromUtf8(texts, ends, hashes, &index);
            fills[kind] = std::min(fills[kind], double(timer.nsecsElapsed()) / 1e6);
            found += cache.count();
        }
    }
    std::printf("cache fill from a table's read of %d links (ms, best of %d): exact %.2f, site %.2f, ratio %.2f\n\n",
                StartLinks, Rounds, fills[0], fills[1], fills[1] / fills[0]);

    QTemporaryDir root;
    const QProcessEnvironment env = StartupChild::environment(root);
    const char *names[2] = { "exact links", "site links" };
    QString folders[2];
    for (int kind = 0; kind < 2; ++kind) {
        folders[kind] = root.filePath(QString::fromLatin1(names[kind]));
        QDir().mkpath(folders[kind]);
        if (!QDir::setCurrent(folders[kind]) || !BenchSupport::fillLinks(StartLinks) || (kind == 1 && !makeSiteLinks())) {
            std::printf("could not fill %d links\n", StartLinks);
            return 1;
        }
    }
    // Runs alternate between the two tables, so a change in the machine's load meets both alike.
    std::vector<double> starts[2];
    std::vector<double> opens[2];
    for (int run = 0; run < StartRuns; ++run) {
        for (int kind = 0; kind < 2; ++kind) {
            QProcess child;
            const std::optional<StartupChild::Shown> shown = StartupChild::start(child, env, folders[kind], StartLinks);
            if (!shown)
                return 1;
            StartupChild::quit(child);
            starts[kind].push_back(shown->ms);
            QDir::setCurrent(folders[kind]);
            LinkTable table;
            LinkCache cache;
            QElapsedTimer clock;
            clock.start();
            LinkStore::OpenLinkStore(table, cache);
            opens[kind].push_back(double(clock.nsecsElapsed()) / 1e6);
            found += cache.match(QStringLiteral("https://site1.example/page/998/x")).found() ? 1 : 0;
        }
    }
    std::printf("start-up with %d links (%d runs each, medians, ms)\n", StartLinks, StartRuns);
    std::printf("  %-12s %14s %14s\n", "", "window shown", "table opened");
    for (int kind = 0; kind < 2; ++kind)
        std::printf("  %-12s %14.1f %14.1f\n", names[kind], median(starts[kind]), median(opens[kind]));
    std::printf("  %-12s %14.2f %14.2f\n", "ratio", median(starts[1]) / median(starts[0]),
                median(opens[1]) / median(opens[0]));
    std::printf("  goal: site links within 1.05x exact links (found %ld)\n", found);
    return 0;
}
