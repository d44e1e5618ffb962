// The link manager's filter and the ways it could search, at 1 000 000 links (or the count
// given): each prefix of a typed text in turn, as the user types it, beside a bare SQLite LIKE
// scan of the three columns on one connection (the floor of a search that reads the file).
//  - the program's LinkFilterSearch: its compressed case-folded copy, its cost to read at
//    opening, the memory it holds and the process's rise, each letter's time to its answer;
//  - SQLite's FTS5 with the trigram tokenizer, built on a copy of the file (the table's own file
//    is shared with other programs and keeps its schema): the file's growth, the build, each
//    letter (MATCH cannot look for fewer than three characters: LIKE on the same table then).

#include "store/LinkFilterSearch.h"
#include "store/LinkStore.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace {

constexpr char Typed[] = "site5/page";
constexpr int Runs = 3;

// Runs the event loop until `done` holds.
template<typename Done>
void waitFor(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

double elapsedMs(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// The median over runs of one statement run to its end with `text` bound as ?1.
double statementMs(sqlite3 *db, const char *sql, const QByteArray &text)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::printf("  (%s)\n", sqlite3_errmsg(db));
        return -1;
    }
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_STATIC);
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
        times.push_back(elapsedMs(clock));
    }
    sqlite3_finalize(statement);
    return BenchSupport::median(times);
}

void printRow(const char *name, const std::vector<double> &times, const std::vector<double> &floor)
{
    std::printf("%-34s", name);
    for (size_t i = 0; i < times.size(); ++i)
        std::printf(" %6.1f", times[i]);
    std::printf("   median %6.1f, longest %6.1f ms", BenchSupport::median(times),
                *std::max_element(times.begin(), times.end()));
    if (!floor.empty())
        std::printf(" (%.2f x LIKE)", BenchSupport::median(times) / BenchSupport::median(floor));
    std::printf("\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir root;
    if (BenchSupport::filledFolder(root, count).isEmpty())
        return 1;
    const QString database = QDir::current().absoluteFilePath(QString::fromLatin1(LinkStore::DatabaseFile));
    const QByteArray typed(Typed);
    std::printf("filter of %d links, typing \"%s\": each letter's time (ms) to the rows found\n%-34s", count, Typed, "");
    for (int n = 1; n <= typed.size(); ++n)
        std::printf(" %6s", typed.left(n).right(1).constData());
    std::printf("\n");

    sqlite3 *db = nullptr;
    sqlite3_open_v2(database.toLocal8Bit().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<double> like;
    for (int n = 1; n <= typed.size(); ++n) {
        like.push_back(statementMs(db,
                                   "SELECT ID FROM LinkTable WHERE Link LIKE ?1 OR MemoData LIKE ?1 OR Comments LIKE ?1 "
                                   "ORDER BY ID",
                                   '%' + typed.left(n) + '%'));
    }
    sqlite3_close(db);
    printRow("bare SQLite LIKE, one connection", like, {});

    // The program's search, as the link manager runs it.
    {
        const long before = BenchSupport::residentKiB();
        QElapsedTimer clock;
        clock.start();
        LinkFilterSearch search(database);
        quint64 answered = 0;
        QList<qlonglong> last;
        QObject::connect(&search, &LinkFilterSearch::found, [&](quint64 number, const QList<qlonglong> &ids) {
            answered = number;
            last = ids;
        });
        waitFor([&] { return search.heldBytes() > 0; });
        const double readMs = elapsedMs(clock);
        const long held = BenchSupport::residentKiB();
        std::vector<double> letters;
        std::vector<double> alone;
        for (int pass = 0; pass < 2; ++pass) {
            for (int n = 1; n <= typed.size(); ++n) {
                // First as typed (each letter after the one before), then each text by itself: after
                // a text it does not hold, so that all rows are searched.
                if (pass == 1) {
                    const quint64 other = search.find(QStringLiteral("#"));
                    waitFor([&] { return answered == other; });
                }
                clock.restart();
                const quint64 number = search.find(QString::fromLatin1(typed.left(n)));
                waitFor([&] { return answered == number; });
                (pass == 0 ? letters : alone).push_back(elapsedMs(clock));
            }
        }
        printRow("LinkFilterSearch, as typed", letters, like);
        printRow("LinkFilterSearch, each text alone", alone, like);
        std::printf("  copy read in %.0f ms at opening, holding %.1f MB; process %+.1f MB\n", readMs,
                    double(search.heldBytes()) / 1048576.0, double(held - before) / 1024.0);
    }

    // FTS5 trigram on a copy of the file.
    const QString ftsFile = root.filePath(QStringLiteral("fts.mdb"));
    QFile::copy(database, ftsFile);
    const qint64 plainSize = QFileInfo(database).size();
    sqlite3_open(ftsFile.toLocal8Bit().constData(), &db);
    QElapsedTimer clock;
    clock.start();
    char *error = nullptr;
    sqlite3_exec(db,
                 "CREATE VIRTUAL TABLE LinkText USING fts5(Link, MemoData, Comments, content='LinkTable', "
                 "content_rowid='ID', tokenize='trigram');"
                 "INSERT INTO LinkText(LinkText) VALUES('rebuild');",
                 nullptr, nullptr, &error);
    if (error) {
        std::printf("FTS5: %s\n", error);
        sqlite3_free(error);
    }
    const double buildMs = elapsedMs(clock);
    sqlite3_close(db);
    const qint64 ftsSize = QFileInfo(ftsFile).size();
    sqlite3_open_v2(ftsFile.toLocal8Bit().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<double> fts;
    for (int n = 1; n <= typed.size(); ++n) {
        const QByteArray text = typed.left(n);
        fts.push_back(n >= 3 ? statementMs(db, "SELECT rowid FROM LinkText WHERE LinkText MATCH ?1 ORDER BY rowid",
                                           '"' + text + '"')
                             : statementMs(db,
                                           "SELECT rowid FROM LinkText WHERE Link LIKE ?1 OR MemoData LIKE ?1 OR "
                                           "Comments LIKE ?1 ORDER BY rowid",
                                           '%' + text + '%'));
    }
    sqlite3_close(db);
    printRow("FTS5 trigram (LIKE below 3 letters)", fts, like);
    std::printf("  built in %.0f ms; file %.1f MB -> %.1f MB (%+.1f MB)\n", buildMs, double(plainSize) / 1048576.0,
                double(ftsSize) / 1048576.0, double(ftsSize - plainSize) / 1048576.0);
    return 0;
}
