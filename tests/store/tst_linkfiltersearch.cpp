#include "storefolder_helper.h"

#include "store/LinkFilterSearch.h"
#include "store/SqliteDatabase.h"

#include <QRandomGenerator>
#include <QThread>
#include <QTest>

#include <map>

namespace {

struct Texts
{
    QString link;
    QString note;
    QString comments;
};

using Rows = std::map<qlonglong, Texts>;

// What the filter must give: every row holding the text in a column, compared as QString does
// ignoring letter case.
QList<qlonglong> plainScan(const Rows &rows, const QString &text)
{
    QList<qlonglong> ids;
    for (const auto &[id, t] : rows) {
        if (t.link.contains(text, Qt::CaseInsensitive) || t.note.contains(text, Qt::CaseInsensitive)
            || t.comments.contains(text, Qt::CaseInsensitive))
            ids.append(id);
    }
    return ids;
}

// Pieces of several scripts, with letters whose case folding is not a plain lowering: final
// sigma, the Kelvin sign, long s, sharp s, dotted and dotless i, letters beyond the BMP.
const QStringList Pieces = {
    QStringLiteral("http://"), QStringLiteral("Example"), QStringLiteral("/PAGE/"), QStringLiteral("note"),
    QStringLiteral("Caf\u00e9"), QStringLiteral("CAF\u00c9"), QStringLiteral("\u03a3\u03bf\u03c6\u03af\u03b1\u03c2"),
    QStringLiteral("\u03c3\u03a3\u03c2"), QStringLiteral("\u041c\u043e\u0441\u043a\u0432\u0430"),
    QStringLiteral("\u041c\u041e\u0421"), QStringLiteral("\u212a"), QStringLiteral("k"), QStringLiteral("\u017f"),
    QStringLiteral("S"), QStringLiteral("stra\u00dfe"), QStringLiteral("STRASSE"), QStringLiteral("\u0130stanbul"),
    QStringLiteral("\u0131"), QStringLiteral("I"), QStringLiteral("\u65e5\u672c\u8a9e"),
    QStringLiteral("\U00010400\U00010428"), QStringLiteral("\U0001f600"), QStringLiteral(" "), QStringLiteral("0"),
    QStringLiteral("42"),
};

QString randomText(QRandomGenerator &random, int mostPieces)
{
    QString text;
    for (int n = int(random.bounded(mostPieces + 1)); n > 0; --n)
        text += Pieces.at(random.bounded(int(Pieces.size())));
    return text;
}

// A text to look for: a piece of a stored text with its letters' case flipped at random, or
// any text.
QString randomNeedle(QRandomGenerator &random, const Rows &rows)
{
    if (rows.empty() || random.bounded(4) == 0)
        return randomText(random, 2);
    auto row = rows.begin();
    std::advance(row, random.bounded(int(rows.size())));
    const QString &from = random.bounded(2) ? row->second.link : row->second.note;
    const QList<uint> points = from.toUcs4();
    if (points.isEmpty())
        return QStringLiteral("e");
    const int start = int(random.bounded(int(points.size())));
    const int length = 1 + int(random.bounded(int(std::min<qsizetype>(6, points.size() - start))));
    QString needle;
    for (int i = start; i < start + length; ++i) {
        const char32_t c = points.at(i);
        needle += QString::fromUcs4(&c, 1);
    }
    return random.bounded(2) ? needle.toUpper() : needle;
}

void insert(SqliteDatabase &db, qlonglong id, const Texts &t)
{
    SqliteStatement statement = db.prepare("INSERT INTO LinkTable (ID, Link, MemoData, Comments) VALUES (?1, ?2, ?3, ?4)");
    statement.bind(1, id);
    statement.bind(2, t.link);
    statement.bind(3, t.note);
    statement.bind(4, t.comments);
    statement.step();
}

// The search's answers, as the user-interface thread receives them.
class Answers : public QObject
{
public:
    explicit Answers(LinkFilterSearch &search)
    {
        connect(&search, &LinkFilterSearch::found, this,
                [this](quint64 number, const QList<qlonglong> &ids) { got.append({number, ids}); });
        connect(&search, &LinkFilterSearch::failed, this, [this](quint64, const QString &message) { failures << message; });
    }

    // The answer to search `number`; an answer to another search is a fault, {-1}.
    QList<qlonglong> to(quint64 number)
    {
        if (!QTest::qWaitFor([this] { return !got.isEmpty(); }, 20000))
            return {-2};
        const auto [answered, ids] = got.takeFirst();
        return answered == number ? ids : QList<qlonglong>{-1};
    }

    QList<std::pair<quint64, QList<qlonglong>>> got;
    QStringList failures;
};

} // namespace

class TestLinkFilterSearch : public QObject
{
    Q_OBJECT

private slots:
    // The search gives what a plain case-blind scan of every row gives: on random tables of
    // several scripts and letter cases, typed letter by letter (each text the one before and one
    // more letter, so that most are looked for among the rows found before), with rows stored,
    // changed and deleted after the copy was read, and small tables and large ones (searched in
    // parts side by side).
    void equalsAPlainScan_data()
    {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("small") << 40 << 1U;
        QTest::newRow("small, other rows") << 300 << 2U;
        QTest::newRow("in parts") << 20000 << 3U;
    }

    void equalsAPlainScan()
    {
        QFETCH(int, rowCount);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        StoreFolder folder;
        QVERIFY(folder.isValid());
        Rows rows;
        {
            SqliteDatabase db(folder.table.databasePath(), SqliteDatabase::OpenMode::ExistingFile);
            db.writeInTransaction([&] {
                qlonglong id = 0;
                for (int i = 0; i < rowCount; ++i) {
                    id += 1 + random.bounded(3);
                    const Texts t{randomText(random, 5), randomText(random, 8), randomText(random, 3)};
                    rows[id] = t;
                    insert(db, id, t);
                }
            });
        }
        LinkFilterSearch search(folder.table.databasePath());
        Answers answers(search);
        for (int round = 0; round < 30; ++round) {
            const QString needle = randomNeedle(random, rows);
            for (qsizetype n = 1; n <= needle.size(); ++n) {
                // A surrogate pair is typed as one letter.
                if (needle.at(n - 1).isHighSurrogate())
                    continue;
                const QString text = needle.left(n);
                const quint64 number = search.find(text);
                QCOMPARE(answers.to(number), plainScan(rows, text));
            }
            // Rows written after the copy was read: a new one, a changed one, a deleted one.
            if (round % 3 == 2) {
                const qlonglong added = rows.rbegin()->first + 1;
                rows[added] = {randomText(random, 4), randomText(random, 4), {}};
                search.rowStored(added, rows[added].link, rows[added].note, rows[added].comments);
                auto changed = rows.begin();
                std::advance(changed, random.bounded(int(rows.size())));
                changed->second.note = randomText(random, 6);
                search.rowStored(changed->first, changed->second.link, changed->second.note, changed->second.comments);
                auto gone = rows.begin();
                std::advance(gone, random.bounded(int(rows.size())));
                search.rowRemoved(gone->first);
                rows.erase(gone);
            }
        }
        QCOMPARE(answers.failures, QStringList());
    }

    // A text typed while a search runs abandons it: only the newer text is answered, with its
    // own rows, and the file read again after another program's write is what is searched.
    void aNewerTextAbandonsTheSearch()
    {
        StoreFolder folder;
        QVERIFY(folder.isValid());
        constexpr int Rows = 300000;
        {
            SqliteDatabase db(folder.table.databasePath(), SqliteDatabase::OpenMode::ExistingFile);
            db.exec(QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ")
                    + QByteArray::number(Rows)
                    + ") INSERT INTO LinkTable (ID, Link, MemoData, Comments) SELECT i, 'http://site' || (i % 97) "
                      "|| '.example/' || i, 'Note ' || i, NULL FROM n");
        }
        LinkFilterSearch search(folder.table.databasePath());
        QTRY_VERIFY_WITH_TIMEOUT(search.heldBytes() > 0, 20000);
        Answers answers(search);
        search.find(QStringLiteral("e"));   // every row, the longest search
        QThread::msleep(1);
        const quint64 newer = search.find(QStringLiteral("SITE5.example/77"));
        QVERIFY(QTest::qWaitFor([&] { return !answers.got.isEmpty(); }, 20000));
        QTest::qWait(200);
        QCOMPARE(answers.got.size(), 1);
        QCOMPARE(answers.got.at(0).first, newer);
        QList<qlonglong> expected;
        for (int i = 1; i <= Rows; ++i) {
            if (i % 97 == 5 && QString::number(i).startsWith(QStringLiteral("77")))
                expected << i;
        }
        QCOMPARE(answers.got.takeFirst().second, expected);

        // Another program's write, once told, is searched.
        {
            SqliteDatabase db(folder.table.databasePath(), SqliteDatabase::OpenMode::ExistingFile);
            db.exec("UPDATE LinkTable SET Comments = 'Elsewhere' WHERE ID = 12");
        }
        search.fileChanged();
        const quint64 after = search.find(QStringLiteral("elsewhere"));
        QCOMPARE(answers.to(after), QList<qlonglong>{12});
    }
};

QTEST_MAIN(TestLinkFilterSearch)
#include "tst_linkfiltersearch.moc"
