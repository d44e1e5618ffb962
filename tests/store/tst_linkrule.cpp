/*
 * Checks how a stored list of links answers an address: an entry equal ignoring case comes first,
 * then the longest entry ending in a star whose text begins the address. The rule is written out
 * as a slow scan over a plain list, and the cache's answers are held against it. Fixed rows pin
 * the scan itself; random edits and generated chains then rely on the scan where no answer is
 * written by hand. The comparisons need the cache and the plain list to hold the same entries in
 * the same order, since a match is a position.
 */
#include "cacheedits_helper.h"
#include "store/LinkCache.h"
#include "store/LinkIndex.h"

#include <QRandomGenerator>
#include <QTest>

// Shown by QCOMPARE when a match differs.
char *toString(const LinkMatch &match)
{
    // QTest::toString hands back a new char array, which the failing comparison frees. Position 0
    // of a site link prints as "0 site", an exact one as "0".
    return QTest::toString(QStringLiteral("%1%2").arg(match.position).arg(match.site ? " site" : ""));
}

namespace {

// The same entries filled at once, as a table's read fills the cache.
LinkCache filledAtOnce(const QStringList &entries)
{
    // The texts lie end to end and ends holds the byte offset after each one: "x" and "é" give
    // three bytes with ends 1 and 3. Offsets count UTF-8 bytes, while the hash is taken from the
    // QString.
    QByteArray texts;
    QList<qsizetype> ends;
    QList<quint32> hashes;
    for (const QString &entry : entries) {
        texts += entry.toUtf8();
        ends.append(texts.size());
        hashes.append(LinkIndex::hashOf(entry));
    }
    return LinkCache::fromUtf8(texts, ends, hashes);
}

// What a match must give, by plain scan: the first entry equal ignoring case; else, of the
// entries ending in "*" with text before it that the address begins with ignoring case, the
// first with the longest text.
LinkMatch scanMatch(const QStringList &entries, const QString &address)
{
    const auto isSite = [](const QString &entry) { return entry.size() > 1 && entry.endsWith(u'*'); };
    // Equality is tried over the whole list before prefixes, so an exact entry at the end still
    // beats a site link at the front.
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).compare(address, Qt::CaseInsensitive) == 0)
            return {i, isSite(entries.at(i))};
    }
    LinkMatch best;
    qsizetype bestSize = -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (!isSite(entries.at(i)))
            continue;
        const QStringView prefix = QStringView(entries.at(i)).chopped(1);
        // The strict comparison keeps the earlier of two equally long prefixes. Lengths are UTF-16
        // units, and the size test drops prefixes longer than the address.
        if (address.size() >= prefix.size() && prefix.size() > bestSize
            && QStringView(address).left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0) {
            best = {i, true};
            bestSize = prefix.size();
        }
    }
    return best;
}

} // namespace

class TestLinkRule : public QObject
{
    Q_OBJECT

private slots:
    void match_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("site");

        // The prefixes are 21, 26 and 15 characters long and nested in one another. The longest
        // does not come first, so taking the first hit would fail for the docs address.
        const QStringList bank { "https://bank.example/*", "https://bank.example/login", "https://bank.example/docs/*",
                                 "https://bank.ex*" };
        QTest::newRow("exact link wins over the site") << bank << "https://BANK.example/LOGIN" << 1 << false;
        QTest::newRow("site link covers its own start") << bank << "https://bank.example/" << 0 << true;
        QTest::newRow("site link ignores letter case") << bank << "HTTPS://Bank.Example/login?next=/" << 0 << true;
        QTest::newRow("longest site link wins") << bank << "https://bank.example/docs/a.html" << 2 << true;
        // These 24 characters fall short of the 26 in the docs prefix, so the 21 of entry 0
        // decide.
        QTest::newRow("longer prefix only where it begins the address")
            << bank << "https://bank.example/doc" << 0 << true;
        QTest::newRow("shortest site link for the rest") << bank << "https://bank.exotic/" << 3 << true;
        QTest::newRow("address shorter than every prefix") << bank << "https://bank.e" << -1 << false;
        QTest::newRow("address equal to a site link is its exact match")
            << bank << "https://BANK.example/*" << 0 << true;
        QTest::newRow("first in table order among equal prefixes")
            << QStringList { "x", "HTTPS://A.example/*", "https://a.example/*" } << "https://a.example/p" << 1 << true;
        QTest::newRow("empty prefix is no site link") << QStringList { "*" } << "https://a.example/" << -1 << false;
        QTest::newRow("a lone star is an exact link") << QStringList { "*" } << "*" << 0 << false;
        QTest::newRow("star inside is no wildcard")
            << QStringList { "https://*.example/" } << "https://www.example/" << -1 << false;
        QTest::newRow("star before the end is no site link")
            << QStringList { "https://a.example/*x" } << "https://a.example/yx" << -1 << false;
        QTest::newRow("only the last star is the mark")
            << QStringList { "https://a.example/**" } << "https://a.example/*x" << 0 << true;
        QTest::newRow("an earlier star is a plain character")
            << QStringList { "https://a.example/**" } << "https://a.example/xx" << -1 << false;
        QTest::newRow("letters beyond A to Z")
            << QStringList { "https://\u00C4\u03A3.example/*" } << "https://\u00E4\u03C3.EXAMPLE/x" << 0 << true;
        // U+212A takes three UTF-8 bytes and k one: the prefix is 17 characters but 19 bytes,
        // longer than the 18 bytes of the whole address. A length check in bytes would wrongly
        // rule it out.
        QTest::newRow("a sign folding to an ASCII letter")
            << QStringList { "http://\u212A.example/*" } << "http://k.example/x" << 0 << true;
        QTest::newRow("no site links") << QStringList { "https://a.example/" } << "https://a.example/x" << -1 << false;
        QTest::newRow("empty list") << QStringList() << "https://a.example/" << -1 << false;
    }

    void match()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, address);
        QFETCH(int, position);
        QFETCH(bool, site);
        const LinkMatch expected { position, site };
        QCOMPARE(scanMatch(entries, address), expected);  // the table states the rule
        QCOMPARE(cacheOf(entries).match(address), expected);
        QCOMPARE(filledAtOnce(entries).match(address), expected);
    }

    // Random edits of nested, equal and unrelated site links among exact links: every match
    // must agree with the scan, for a cache edited step by step and for one filled at once.
    void agreesWithScanThroughEdits()
    {
        const QStringList pool { "https://a.example/*", "HTTPS://A.EXAMPLE/*", "https://a.example/docs/*",
                                 "https://a.example/docs/x/*", "https://a.ex*", "https://a.example/docs/x",
                                 "https://b.example/*", "https://\u00E4.example/*", "https://\u00C4.example/b/*",
                                 "https://a.example/", "*", "h*", "https://c.example/p" };
        const QStringList probes { "https://a.example/", "https://A.example/docs/", "https://a.example/docs/x",
                                   "https://a.example/docs/x/1", "https://a.exotic", "https://b.example/q",
                                   "https://\u00C4.EXAMPLE/b/c", "https://\u00E4.example/", "https://c.example/p",
                                   "https://a.example/docs/y", "https://a.example/e", "https://a.exz", "http://z/",
                                   "h", "*", "" };
        // A fixed seed repeats the same edits on each run, so a failure can be reproduced.
        QRandomGenerator random(20240611);
        LinkCache cache;
        QStringList model;
        for (int step = 0; step < 3000; ++step) {
            // Cache and model take the same edit; a step applied to one alone would shift
            // positions and make later comparisons meaningless.
            randomEdit(random, pool, cache, model);
            for (const QString &probe : probes)
                QCOMPARE(cache.match(probe), scanMatch(model, probe));
            if (step % 100 == 0) {
                const LinkCache filled = filledAtOnce(model);
                for (const QString &probe : probes)
                    QCOMPARE(filled.match(probe), scanMatch(model, probe));
            }
        }
        cache.clear();
        QCOMPARE(cache.match(probes.first()), LinkMatch());
    }

    // Many site links, so that the sorted prefixes run deep: prefixes nested in chains, with
    // siblings between them, and addresses cut short, lengthened or turned aside anywhere.
    void manySiteLinks()
    {
        QStringList entries;
        // Each site gives 11 entries, its root and then a side and a deeper link for five depths,
        // so 40 sites make 440.
        for (int site = 0; site < 40; ++site) {
            QString prefix = QStringLiteral("https://site%1.example/").arg(site);
            entries << prefix + u'*';
            for (int depth = 0; depth < 5; ++depth) {
                entries << prefix + QStringLiteral("side%1/*").arg(depth);
                prefix += QStringLiteral("d%1/").arg(depth);
                entries << prefix + u'*';
            }
        }
        LinkCache stepwise = cacheOf(entries);
        const LinkCache filled = filledAtOnce(entries);
        QRandomGenerator random(7);
        for (int i = 0; i < 3000; ++i) {
            // Later, links in the middle of the chains go, so the prefixes they held re-link.
            if (i == 2000) {
                // Runs from index 438 down to 3 and takes out 146 entries, leaving 294. Going
                // backwards keeps the indexes still to come valid, and both lists lose the same
                // position.
                for (qsizetype at = entries.size() - 2; at > 0; at -= 3) {
                    stepwise.removeAt(int(at));
                    entries.removeAt(at);
                }
            }
            QString address = entries.at(random.bounded(int(entries.size()))).chopped(1);
            // bounded excludes its upper limit, so the added one lets the cut fall at the very
            // end; a cut at 0 gives an empty address or one starting with the tilde.
            const int cut = random.bounded(int(address.size()) + 1);
            switch (random.bounded(3)) {
            case 0: address.truncate(cut); break;
            case 1: address += QStringLiteral("d9/page"); break;
            default: address = address.left(cut) + u'~' + address.mid(cut); break;
            }
            const LinkMatch expected = scanMatch(entries, address);
            QCOMPARE(stepwise.match(address), expected);
            // filled keeps all 440 entries, so it no longer fits the list once links are removed.
            if (i < 2000)
                QCOMPARE(filled.match(address), expected);
        }
    }
};

QTEST_MAIN(TestLinkRule)
#include "tst_linkrule.moc"
