/*
 * Imports XML exports and backup databases into link tables made in temporary folders, and
 * compares the rows left behind with what the merge choice should give. The helpers write the XML
 * records from given texts and run the two steps of an import: a survey that counts and stores
 * nothing, then an apply that writes. Called directly, each step gets a fresh LinkImport and a
 * fresh reader, so only the files carry anything from one to the next. The last test runs the same
 * steps through one LinkImportRun, which must survey before it merges, with an event loop waiting
 * for each.
 */
#include "LinkFiles.h"
#include "links/LinkImport.h"
#include "links/LinkImportRun.h"
#include "links/LinkListModel.h"
#include "platform/AppError.h"
#include "store/BackupLinkReader.h"
#include "store/LinkCache.h"
#include "store/LinkChanges.h"
#include "store/LinkTable.h"
#include "store/XmlExport.h"
#include "store/XmlLinkReader.h"

#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using Choice = LinkMerge::Choice;
// Lets a test table hold a Choice in a column and QFETCH read it back. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Choice)

namespace {

// Returns a null string if the file can't be opened or takes fewer bytes than given. A file of the
// same name is emptied first, which runOnAThreadAndFollow uses to swap the document between survey
// and merge.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// The ID is 9 in each record, so records made here can't be told apart by it. The other fixed
// fields are there to make the record complete; only the link and the two texts vary.
QByteArray record(const QString &link, const QString &memo, const QString &comments = QString())
{
    const auto text = [](const QString &value) {
        // An empty text is written as the word null, so record("", ...) stands for a record
        // without a link. Other texts are escaped, as a bare & or < would break the XML.
        return value.isEmpty() ? QByteArray("null") : value.toHtmlEscaped().toUtf8();
    };
    return "<Records><ID>9</ID><HeaderType>0</HeaderType><TypeOfLink>0</TypeOfLink><Enscript>False</Enscript>"
           "<Disable>True</Disable><Link>" + text(link) + "</Link><MemoData>" + text(memo) + "</MemoData><Comments>"
        + text(comments) + "</Comments><DateRegistered>01/02/2023 03:04:05</DateRegistered><Picture>Picture</Picture></Records>";
}

QByteArray document(const QByteArrayList &records)
{
    return "<links.xml>" + records.join() + "</links.xml>";
}

// No progress callback is passed, so nothing can stop the survey and value() has a summary to
// give. A stopped survey returns an empty result instead.
LinkImportSummary survey(const QString &database, const QString &xml)
{
    LinkImport import(database);
    XmlLinkReader source(xml);
    return import.survey(source).value();
}

// A failing QVERIFY returns from this helper, not from the test that called it: the failure is
// recorded and the caller goes on to its own comparisons.
void merge(const QString &database, const QString &xml, Choice choice)
{
    LinkImport import(database);
    XmlLinkReader source(xml);
    QVERIFY(import.apply(source, choice));
}

// Texts as a row holds them: an empty note, and one the file holds as null, read alike.
QString text(const QVariant &value)
{
    // A null QVariant gives a null QString, and QString compares null and empty as equal.
    return value.toString();
}

} // namespace

class TestLinkImport : public QObject
{
    Q_OBJECT

private slots:
    // The export is given the locale but the reader is not, so a file must read back the same
    // whichever locale wrote it. These four differ in date order and separators, and Egypt's also
    // in its digits.
    void roundTrip_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("fi_FI") << QLocale(QLocale::Finnish, QLocale::Finland);
        QTest::newRow("ar_EG") << QLocale(QLocale::Arabic, QLocale::Egypt);
    }
    // An export imported into an empty table gives its rows back, all but their IDs.
    void roundTrip()
    {
        QFETCH(QLocale, locale);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.mdb"));
        makeLinkFile(source);
        // The rows hold what a trip through XML easily loses: markup characters, a lone carriage
        // return (a parser turns an unescaped one into a line feed), a character beyond 16 bits, a
        // leading U+FEFF, blanks at the ends, a leap day and an empty date.
        addLinkRows(source, {
            {QStringLiteral("http://a.example/"), QStringLiteral("first"), QString(), true, false},
            {QStringLiteral("http://b.example/?q=1&r=<2>"), QStringLiteral("line one\r\nline \"two\"\n\ttabbed\r"),
             QString::fromUtf8("äöü 日本 \U0001F600"), false, true, QStringLiteral("2023-12-31T23:59:59.000")},
            {QStringLiteral("\uFEFFhttp://bom.example/"), QStringLiteral("\uFEFFnote after a mark"),
             QStringLiteral("  blanks kept  "), true, true, QStringLiteral("2000-02-29T00:00:00.000")},
            {QStringLiteral("http://site.example/*"), QString(), QString(), false, false, QString()},
            // The same link twice, as an edit can leave it: both come back.
            {QStringLiteral("http://a.example/"), QStringLiteral("second"), QStringLiteral("again")},
        });
        const QString xml = dir.filePath(QStringLiteral("links.xml"));
        QVERIFY(XmlExport::ExportDatabaseToXml(source, xml, locale));
        const QString target = dir.filePath(QStringLiteral("target.mdb"));
        makeLinkFile(target);
        // The target's IDs are its own: a row gone leaves its ID unused.
        addLinkRows(target, {{QStringLiteral("http://gone.example/"), QString(), QString()}});
        {
            // The inner scope ends this connection before the import opens the same file.
            SqliteDatabase db(target, SqliteDatabase::OpenMode::ExistingFile);
            db.exec("DELETE FROM LinkTable");
        }

        const LinkImportSummary summary = survey(target, xml);
        QCOMPARE(summary.added, 5);
        QCOMPARE(summary.refused + summary.differing + summary.identical, 0);
        merge(target, xml, Choice::KeepMine);

        QList<QVariantList> expected = linkFileRowsWithoutIds(source);
        QList<QVariantList> got = linkFileRowsWithoutIds(target);
        QCOMPARE(got.size(), expected.size());
        for (int row = 0; row < got.size(); ++row) {
            for (int column = 0; column < got.at(row).size(); ++column) {
                // One side can be a string while the other is null, and comparing those as
                // variants would fail. So a string on either side is enough to compare both as
                // text.
                const QVariant &want = expected.at(row).at(column);
                // The export writes empty and null texts alike.
                if (want.typeId() == QMetaType::QString || got.at(row).at(column).typeId() == QMetaType::QString)
                    QCOMPARE(text(got.at(row).at(column)), text(want));
                else
                    QCOMPARE(got.at(row).at(column), want);
            }
        }
        // The deleted row had ID 1, so the first imported row gets 2: a used ID isn't given out
        // again.
        QCOMPARE(linkFileRows(target).first().at(LinkSchema::IdColumn).toLongLong(), 2);
    }

    void summaryAndChoices_data()
    {
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<QStringList>("notes");     // of the rows after the merge, in ID order
        QTest::addColumn<QStringList>("comments");
        // Joined notes need a line feed between them. "mine" and "theirs" make 11 characters and
        // fit, but 200 + 1 + 100 = 301 is over the 250 a note may have.
        const QString longer(200, QLatin1Char('L'));
        const QString other(100, QLatin1Char('O'));
        QTest::newRow("keep mine") << Choice::KeepMine
                                   << QStringList{"same", "mine", longer, "new", "new again"}
                                   << QStringList{"c", "mine", "", "", ""};
        // Taking theirs replaces the whole row's texts: the record has no comment, so the stored
        // comment "mine" becomes empty.
        QTest::newRow("take theirs") << Choice::TakeTheirs
                                     << QStringList{"same", "theirs", other, "new", "new again"}
                                     << QStringList{"c", "", "", "", ""};
        // The note that can't be joined becomes a row of its own, with an ID before those of the
        // new links. An empty comment adds nothing to "mine", not even a line feed.
        QTest::newRow("keep both") << Choice::KeepBoth
                                   << QStringList{"same", "mine\ntheirs", longer, other, "new", "new again"}
                                   << QStringList{"c", "mine", "", "", "", ""};
    }
    void summaryAndChoices()
    {
        QFETCH(Choice, choice);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, comments);
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("LinkData.mdb"));
        makeLinkFile(table);
        const QString longer(200, QLatin1Char('L'));
        const QString other(100, QLatin1Char('O'));
        addLinkRows(table, {{"http://same.example/", "same", "c"},
                            {"http://differs.example/", "mine", "mine"},
                            {"http://long.example/", longer, ""}});
        // Records are counted from 1. Record 1 matches its row in another letter case, 2 and 3
        // differ from theirs, 4 and 6 are new though they share a link, and 5 and 7 to 10 are
        // refused, the last for a date without a time.
        const QString xml = writeFile(dir, QStringLiteral("in.xml"), document({
            record("HTTP://SAME.example/", "same", "c"),
            record("http://differs.example/", "theirs"),
            record("http://long.example/", other),
            record("http://new.example/", "new"),
            record("", "no link"),
            record("http://new.example/", "new again"),
            record("http://tab\texample/", "a control character"),
            record(QStringLiteral("http://x.example/\u2028more"), "a line separator"),
            record("http://over.example/", QString(251, QLatin1Char('x'))),
            "<Records><Link>http://date.example/</Link><DateRegistered>2024-01-01</DateRegistered></Records>",
        }));

        const LinkImportSummary summary = survey(table, xml);
        QCOMPARE(summary.added, 2);
        QCOMPARE(summary.identical, 1);
        QCOMPARE(summary.differing, 2);
        // Counted within the differing ones, not beside them: 2 added, 1 identical, 2 differing
        // and 5 refused already make up the ten records. The survey knows no choice yet, so it
        // reports this for any.
        QCOMPARE(summary.unjoinable, 1);
        QCOMPARE(summary.refused, 5);
        QList<qint64> numbers;
        for (const LinkImportSummary::Refusal &refusal : summary.refusals)
            numbers << refusal.record;
        QCOMPARE(numbers, (QList<qint64>{5, 7, 8, 9, 10}));
        QVERIFY(summary.refusals.at(0).reason.contains(QLatin1String("no link")));
        QVERIFY(summary.refusals.at(1).reason.contains(QLatin1String("control character")));
        QVERIFY(summary.refusals.at(3).reason.contains(QLatin1String("Text is too long")));
        QVERIFY(summary.refusals.at(4).reason.contains(QLatin1String("DateRegistered")));
        QCOMPARE(summary.refusals.at(4).link, QStringLiteral("http://date.example/"));
        // The survey stores nothing.
        QCOMPARE(linkFileRows(table).size(), 3);

        merge(table, xml, choice);
        const QList<QVariantList> rows = linkFileRows(table);
        QStringList gotNotes;
        QStringList gotComments;
        for (const QVariantList &row : rows) {
            gotNotes << row.at(LinkSchema::position("MemoData")).toString();
            gotComments << row.at(LinkSchema::position("Comments")).toString();
        }
        QCOMPARE(gotNotes, notes);
        QCOMPARE(gotComments, comments);
        // A stored link keeps its own letter case and ID.
        QCOMPARE(rows.first().at(LinkSchema::LinkColumn).toString(), QStringLiteral("http://same.example/"));
        QCOMPARE(rows.first().at(LinkSchema::IdColumn).toLongLong(), 1);
    }

    // Stopped, failing or killed half-way, a merge leaves the table as it was.
    void interruptedMergeStoresNothing()
    {
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("LinkData.mdb"));
        makeLinkFile(table);
        addLinkRows(table, {{"http://0.example/", "mine", ""}});
        QByteArrayList many;
        // Record 0 meets the stored row and the other 9999 are new. The number is large so that
        // progress is reported at least twice before the end, which the stops below rely on.
        for (int i = 0; i < 10000; ++i)
            many << record(QStringLiteral("http://%1.example/").arg(i), QStringLiteral("theirs"));
        const QString xml = writeFile(dir, QStringLiteral("many.xml"), document(many));
        // Half the bytes still hold thousands of whole records, so the reader meets the damage
        // only after it has handed out good ones.
        const QByteArray damaged = document(many).left(document(many).size() / 2);
        const QString cut = writeFile(dir, QStringLiteral("cut.xml"), damaged);
        const QList<QVariantList> before = linkFileRows(table);

        // Stopped by Cancel after the first rows were written.
        int calls = 0;
        // The first call returns true and the second false. The counter is captured by reference,
        // so it must be set back to 0 before the next run, or that run would stop at its first
        // call.
        const auto stopLater = [&calls](qint64, qint64) { return ++calls < 2; };
        {
            LinkImport import(table);
            XmlLinkReader source(xml);
            QVERIFY(!import.survey(source, stopLater));
        }
        calls = 0;
        {
            LinkImport import(table);
            XmlLinkReader source(xml);
            QVERIFY(!import.apply(source, Choice::TakeTheirs, stopLater));
            // Exactly two: once told to stop, the import doesn't ask again.
            QCOMPARE(calls, 2);
        }
        QCOMPARE(linkFileRows(table), before);

        // A document found damaged half-way.
        {
            LinkImport import(table);
            XmlLinkReader source(cut);
            // Damage is reported by an exception, while false means that the callback stopped the
            // merge. The import object is gone before the rows are compared.
            QVERIFY_THROWS_EXCEPTION(AppError, import.apply(source, Choice::TakeTheirs));
        }
        QCOMPARE(linkFileRows(table), before);

        // Killed while the transaction holds thousands of rows.
        const pid_t child = fork();
        // The child opens its own connection. The imports above have gone out of scope by now, and
        // must have, as an SQLite connection may not be carried across a fork.
        QVERIFY(child >= 0);
        if (child == 0) {
            try {
                LinkImport import(table);
                XmlLinkReader source(xml);
                int seen = 0;
                import.apply(source, Choice::TakeTheirs, [&seen](qint64, qint64) {
                    // SIGKILL can't be caught, so no destructor runs and nothing is rolled back in
                    // the child. The open transaction stays in the files as a crash would leave
                    // it.
                    if (++seen == 2)
                        raise(SIGKILL);
                    return true;
                });
            } catch (...) {
            }
            // Reached if the merge ended or threw without being killed. _exit keeps the child from
            // running on into the parent's tests, and its normal end then fails the WIFSIGNALED
            // check.
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // Reading the file again makes SQLite drop the transaction that was never committed.
        QCOMPARE(linkFileRows(table), before);
        // And the file takes a merge afterwards.
        merge(table, xml, Choice::TakeTheirs);
        QCOMPARE(linkFileRows(table).size(), 10000);
    }

    // A backup merges by the same rule.
    void backupMerged()
    {
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("LinkData.mdb"));
        const QString backup = dir.filePath(QStringLiteral("backup.mdb"));
        makeLinkFile(table);
        makeLinkFile(backup);
        addLinkRows(table, {{"http://a.example/", "mine", ""}, {"http://b.example/", "b", ""}});
        // The first link matches its row in another letter case. The third has all its fields set,
        // flags and a date with milliseconds included, so that comparing whole rows below shows
        // each one was carried over.
        addLinkRows(backup, {{"http://A.example/", "theirs", ""}, {"http://b.example/", "b", ""},
                             {"http://c.example/", "c", "from the backup", true, true, "2020-01-02T03:04:05.678"}});
        {
            LinkImport import(table);
            BackupLinkReader source(backup);
            const LinkImportSummary summary = import.survey(source).value();
            QCOMPARE(summary.added, 1);
            QCOMPARE(summary.differing, 1);
            QCOMPARE(summary.identical, 1);
        }
        {
            LinkImport import(table);
            BackupLinkReader source(backup);
            QVERIFY(import.apply(source, Choice::TakeTheirs));
        }
        const QList<QVariantList> rows = linkFileRowsWithoutIds(table);
        QCOMPARE(rows.size(), 3);
        // position() counts the ID column, which these rows lack, so the index is one less.
        QCOMPARE(rows.at(0).at(LinkSchema::position("MemoData") - 1).toString(), QStringLiteral("theirs"));
        QCOMPARE(rows.at(2), linkFileRowsWithoutIds(backup).at(2));
    }

    // On its thread, and then the table, the cache and a list follow the file.
    void runOnAThreadAndFollow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LinkData.mdb"));
        makeLinkFile(path);
        addLinkRows(path, {{"http://a.example/", "a", ""}});
        const QString xml = writeFile(dir, QStringLiteral("in.xml"),
                                      document({record("http://b.example/", "b"), record("http://site.example/*", "s")}));
        // Locals are destroyed in reverse order, so the model and the changes object go before the
        // table they were built on.
        LinkTable table;
        LinkCache cache;
        table.open(path, &cache);
        LinkChanges changes(table, cache);
        LinkListModel model(table);
        model.load();
        model.follow(changes);

        // The run takes a function that makes the reader, not a reader. The lambda holds its own
        // copy of the path.
        LinkImportRun run(path, [xml] { return std::make_unique<XmlLinkReader>(xml); });
        QEventLoop loop;
        // One connection serves both stages: finished comes after the survey and again after the
        // merge, and ends the loop that is then waiting.
        connect(&run, &LinkImportRun::finished, &loop, &QEventLoop::quit);
        run.startSurvey();
        loop.exec();
        QCOMPARE(run.error(), QString());
        QCOMPARE(run.summary()->added, 2);
        // The merge stores what the summary told of, whatever the file holds by then.
        QVERIFY(!writeFile(dir, QStringLiteral("in.xml"), document({record("http://other.example/", "o")})).isEmpty());
        run.startMerge(Choice::KeepMine);
        loop.exec();
        QVERIFY(run.stored());
        // The run was given a path and not these objects, so they know nothing of the new rows
        // until this call. Had the merge read the replaced document, there would be 2 rows instead
        // of 3.
        changes.followFile();
        QCOMPARE(table.RowCount(), 3);
        QCOMPARE(cache.count(), 3);
        // Positions count from 0, so 2 is the third row, whose link ends in * and matches any page
        // below it.
        QCOMPARE(cache.match(QStringLiteral("http://site.example/page")).position, 2);
        QCOMPARE(model.rowCount(), 3);
    }
};

// The event loop and the queued signals need an application object, but nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestLinkImport)
#include "tst_linkimport.moc"
