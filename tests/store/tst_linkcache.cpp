#include "cacheedits_helper.h"
#include "platform/AppError.h"
#include "store/LinkCache.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// What a lookup must give: the first entry equal ignoring case, by plain scan.
int scan(const QStringList &entries, const QString &text)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

class TestLinkCache : public QObject
{
    Q_OBJECT

private slots:
    void indexOf_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");

        const QStringList links { "http://a.example/", "http://B.example/", "http://b.example/", "http://a.example/" };
        QTest::newRow("same text") << links << "http://a.example/" << 0;
        QTest::newRow("other case finds first of equal entries") << links << "HTTP://B.EXAMPLE/" << 1;
        QTest::newRow("beginning of an entry is no match") << links << "http://a.example" << -1;
        QTest::newRow("longer text is no match") << links << "http://a.example/x" << -1;
        QTest::newRow("missing") << links << "http://z.example/" << -1;
        QTest::newRow("empty list") << QStringList() << "http://a.example/" << -1;
        QTest::newRow("empty entry") << QStringList { "x", "" } << "" << 1;
        QTest::newRow("letters beyond A to Z")
            << QStringList { "http://xn.example/\u00C4\u03A3" } << "http://XN.example/\u00E4\u03C3" << 0;
    }

    void indexOf()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        QFETCH(int, index);
        QCOMPARE(cacheOf(entries).indexOf(text), index);
    }

    void replaceAndRemoveKeepFirstMatch()
    {
        LinkCache cache = cacheOf({ "a", "b", "A", "c" });

        cache.replace(0, "c");  // the later "A" is now the first "a"; "c" now first at 0
        QCOMPARE(cache.indexOf("a"), 2);
        QCOMPARE(cache.indexOf("C"), 0);
        QCOMPARE(cache.at(0), "c");

        cache.replace(3, "b");  // a later duplicate does not take over the lookup
        QCOMPARE(cache.indexOf("b"), 1);

        cache.removeAt(1);      // later positions move up
        QCOMPARE(cache.count(), 3);
        QCOMPARE(cache.indexOf("b"), 2);
        QCOMPARE(cache.indexOf("a"), 1);

        cache.removeAt(0);
        QCOMPARE(cache.indexOf("c"), -1);
        cache.append("C");
        QCOMPARE(cache.indexOf("c"), 2);

        cache.clear();
        QCOMPARE(cache.count(), 0);
        QCOMPARE(cache.indexOf("a"), -1);
    }

    void badIndexRaisesListError()
    {
        LinkCache cache = cacheOf({ "a" });
        try {
            cache.removeAt(-1);  // a caption the cache does not hold
            QFAIL("no error");
        } catch (const AppError &error) {
            QCOMPARE(error.message(), "List index out of bounds (-1)");
        }
        QVERIFY_THROWS_EXCEPTION(AppError, cache.replace(1, "b"));
        QVERIFY_THROWS_EXCEPTION(AppError, cache.at(1));
        QCOMPARE(cache.count(), 1);
        QCOMPARE(cache.indexOf("a"), 0);
    }

    // Many mixed edits against a plain list: every lookup must agree with a scan. A few texts
    // give many duplicates; many texts make the index grow, and removals pull back runs of it.
    void agreesWithScanThroughEdits_data()
    {
        QTest::addColumn<QStringList>("pool");
        QTest::addColumn<int>("steps");
        QTest::newRow("few texts, many duplicates")
            << QStringList { "http://a/", "HTTP://A/", "http://b/", "http://B/", "http://c/", "" } << 2000;
        // Non-ASCII texts, one folding to an ASCII one (KELVIN SIGN to k).
        QTest::newRow("letters beyond A to Z")
            << QStringList { "http://\u00E4/", "HTTP://\u00C4/", "http://\u212A/", "http://k/", "http://K/",
                             "http://\U0001F600/" }
            << 2000;
        QStringList many;
        for (int i = 0; i < 400; ++i)
            many << QStringLiteral("http://site%1.example/").arg(i) << QStringLiteral("HTTP://Site%1.example/").arg(i);
        QTest::newRow("many texts") << many << 6000;
    }

    void agreesWithScanThroughEdits()
    {
        QFETCH(QStringList, pool);
        QFETCH(int, steps);
        QRandomGenerator random(20240305);
        LinkCache cache;
        QStringList model;
        for (int step = 0; step < steps; ++step) {
            const QString text = randomEdit(random, pool, cache, model);
            QCOMPARE(cache.count(), model.size());
            QCOMPARE(cache.indexOf(text), scan(model, text));
            for (int probe = 0; probe < 6; ++probe) {
                const QString other = pool.at(random.bounded(int(pool.size())));
                QCOMPARE(cache.indexOf(other), scan(model, other));
            }
        }
        for (int i = 0; i < model.size(); ++i)
            QCOMPARE(cache.at(i), model.at(i));
        for (const QString &probe : pool)
            QCOMPARE(cache.indexOf(probe), scan(model, probe));
    }

    // Replaced and removed texts are dropped from the text buffer once they are many; the
    // entries left must read and be found as before.
    void manyReplacementsKeepEntries()
    {
        LinkCache cache;
        QStringList model;
        const QString letters = QStringLiteral("\u00E9").repeated(140);  // 280 bytes of UTF-8
        for (int i = 0; i < 3000; ++i) {
            model << QStringLiteral("http://%1/").arg(i) + letters;
            cache.append(model.last());
        }
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < model.size(); i += 2) {
                model[i] = QStringLiteral("HTTP://%1-%2/").arg(i).arg(round) + letters;
                cache.replace(i, model[i]);
            }
            cache.removeAt(1);
            model.removeAt(1);
        }
        for (int i = 0; i < model.size(); ++i) {
            QCOMPARE(cache.at(i), model.at(i));
            QCOMPARE(cache.indexOf(model.at(i).toLower()), i);
        }
    }

    // A copy shares its storage until one side changes; neither may then see the other's change.
    void copiesChangeApart()
    {
        LinkCache original = cacheOf({ "a", "b", "a" });
        LinkCache copy = original;
        copy.removeAt(0);
        copy.append("c");
        original.replace(1, "c");
        QCOMPARE(original.indexOf("a"), 0);
        QCOMPARE(original.indexOf("c"), 1);
        QCOMPARE(original.indexOf("b"), -1);
        QCOMPARE(copy.indexOf("a"), 1);
        QCOMPARE(copy.indexOf("b"), 0);
        QCOMPARE(copy.indexOf("c"), 2);
    }
};

QTEST_APPLESS_MAIN(TestLinkCache)
#include "tst_linkcache.moc"
