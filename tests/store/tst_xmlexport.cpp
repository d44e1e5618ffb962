/*
 * Exports the link table to XML, directly with XmlExport::ExportTableToXml or on a worker with
 * XmlExportRun, and checks what ends up on disk. A test fills a temporary StoreFolder, alters rows
 * by SQL where it needs odd values, exports into that folder and parses the file back with
 * readDocument. Columns are then addressed by position: ID, HeaderType, TypeOfLink, Enscript,
 * Disable, Link, MemoData, Comments, DateRegistered, Picture are 0 to 9. Failure tests look at the
 * error text and at what is left in the target folder instead. Worker runs go through runToEnd,
 * whose event loop delivers their signals.
 */
#include "commentsrewriter_helper.h"
#include "platform/AppError.h"
#include "storefolder_helper.h"
#include "store/XmlExport.h"
#include "store/XmlExportRun.h"
#include "store/XmlRules.h"

#include <QEventLoop>
#include <QLocale>
#include <QSet>
#include <QTimeZone>
#include <QTest>
#include <QXmlStreamReader>

namespace {

using Records = QList<QStringList>;

// The document as read back by a parser: the root's name and, per "Records" element, the
// column elements' names and texts. Anything else in it (attributes, declaration, stray text
// or whitespace, deeper elements) is reported in `problem`.
struct Document
{
    QString root;
    QStringList names;      // the column names of the first row
    Records rows;
    QString problem;
};

Document readDocument(const QString &path)
{
    Document doc;
    QFile file(path);
    // A file that can't be opened is reported in `problem` too, so callers check that field before
    // they look at any row.
    if (!file.open(QIODevice::ReadOnly)) {
        doc.problem = file.errorString();
        return doc;
    }
    QXmlStreamReader reader(&file);
    // Keeps the first problem only: later ones are often just consequences of it. Reading goes on,
    // so the rows stay as complete as the document allows.
    auto unexpected = [&] {
        if (doc.problem.isEmpty())
            doc.problem = QStringLiteral("unexpected %1 at line %2").arg(reader.tokenString()).arg(reader.lineNumber());
    };
    // 1 is the root, 2 a "Records" element, 3 a column. StartElement raises it before the checks,
    // EndElement lowers it after them, so both see the same depth for one element.
    int depth = 0;
    QString columnText;
    bool inColumn = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            // The version is empty when the document has no XML declaration, so this reports a
            // declaration as unexpected.
            if (!reader.documentVersion().isEmpty())
                unexpected();
            break;
        case QXmlStreamReader::EndDocument:
            break;
        case QXmlStreamReader::StartElement:
            if (!reader.attributes().isEmpty())
                unexpected();
            ++depth;
            if (depth == 1) {
                doc.root = reader.qualifiedName().toString();
            } else if (depth == 2) {
                if (reader.qualifiedName() != QLatin1String("Records"))
                    unexpected();
                doc.rows.append(QStringList());
            } else if (depth == 3) {
                // The first row sets the names and later rows must repeat them in order. A text is
                // appended only when its column ends, so the row's size is the index of the column
                // now starting: with five texts read, the next name must be names[5], "Link".
                // value() gives an empty name past the end, so a surplus column is reported as
                // well.
                if (doc.rows.size() == 1)
                    doc.names << reader.qualifiedName().toString();
                else if (doc.names.value(doc.rows.last().size()) != reader.qualifiedName())
                    unexpected();
                inColumn = true;
                columnText.clear();
            } else {
                unexpected();
            }
            break;
        case QXmlStreamReader::Characters:
            // Whitespace between elements arrives here too, so an indented document would be
            // reported.
            if (!inColumn)
                unexpected();
            // Appended, not assigned: the parser may deliver one column's text in several pieces.
            columnText += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            // The text is stored at the end tag, so a column without any characters still counts
            // as an empty text. Clearing inColumn makes text between two columns unexpected again.
            if (depth == 3) {
                doc.rows.last() << columnText;
                inColumn = false;
            }
            --depth;
            break;
        // Comments, processing instructions and DTDs come here, as does the Invalid token of a
        // parse error.
        default:
            unexpected();
        }
    }
    // The parser's own message replaces an earlier one, since it names the actual error. A
    // document that ends too soon is also caught here.
    if (reader.hasError())
        doc.problem = reader.errorString();
    return doc;
}

// The export writes an empty text and a NULL alike as the word "null", so the two can't be told
// apart in the document.
QString orNull(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("null") : text;
}

// What each row should read back as, worked out from the table by the table's own reads.
Records expectedRecords(LinkTable &table)
{
    // Moves the table's cursor from the first row to the end. Fits only rows whose HeaderType and
    // TypeOfLink were left unset, as these are expected as "0", and exports made with the English
    // locale, whose separators are fixed in the date pattern.
    Records rows;
    for (table.GoFirst(); !table.AtEnd(); table.GoNext()) {
        const QDateTime registered = table.fieldAsDateTime(QStringLiteral("DateRegistered"));
        rows << QStringList {
            table.fieldAsString(QStringLiteral("ID")),
            QStringLiteral("0"),
            QStringLiteral("0"),
            table.fieldAsBool(QStringLiteral("Enscript")) ? QStringLiteral("True") : QStringLiteral("False"),
            table.fieldAsBool(QStringLiteral("Disable")) ? QStringLiteral("True") : QStringLiteral("False"),
            orNull(table.fieldAsString(QStringLiteral("Link"))),
            orNull(table.fieldAsString(QStringLiteral("MemoData"))),
            orNull(table.fieldAsString(QStringLiteral("Comments"))),
            registered.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")),
            QStringLiteral("Picture"),
        };
    }
    return rows;
}

QStringList columnNames(const LinkTable &table)
{
    // The table's field order, which the order of the elements in each row has to equal.
    QStringList names;
    for (int i = 0; i < table.fieldCount(); ++i)
        names << table.fieldName(i);
    return names;
}

// Passed explicitly so that the results don't depend on the settings of the machine: slashes in
// dates, colons in times, a point in numbers.
const QLocale English(QLocale::English, QLocale::UnitedStates);

// `count` rows added in one statement, each with the comment "0".
void addRows(const QString &database, int count)
{
    SqliteDatabase db(database, SqliteDatabase::OpenMode::ExistingFile);
    db.exec(QByteArray("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ") + QByteArray::number(count)
            + ") INSERT INTO LinkTable (Link, MemoData, Comments, Enscript, Disable) "
              "SELECT 'http://' || i || '.example/', 'note ' || i, '0', 0, 0 FROM n");
}

// Runs the export to its end, as the program's event loop does.
void runToEnd(XmlExportRun &run)
{
    // The connection is made before start(), so that finished can't be missed. It has to arrive
    // while the loop runs, because quit() before exec() has no effect. Slots on progressed run
    // inside this loop as well, which lets a test act in the middle of an export.
    QEventLoop loop;
    QObject::connect(&run, &XmlExportRun::finished, &loop, &QEventLoop::quit);
    run.start();
    loop.exec();
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// "_data" if there is one. Tests that need a table build their own StoreFolder, so neither tests
// nor data rows see each other's files.
class TestXmlExport : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("file name") << "links.xml" << true;
        QTest::newRow("column name") << "DateRegistered" << true;
        // isName takes the colon as XML does. The export is stricter with file names: see the
        // "colon" row of failureWritesNothing.
        QTest::newRow("underscore, colon, hyphen") << "_a:b-c" << true;
        QTest::newRow("letters beyond ASCII") << QString::fromUtf8("Liens-été.日本") << true;
        // The middle dot may continue a name but not start one. The row "middle dot first" below
        // is the other half of this pair.
        QTest::newRow("middle dot inside") << QString::fromUtf8("a·b") << true;
        // A character beyond U+FFFF takes two QChars. Only a check that joins the surrogate pair
        // can accept it, while the lone surrogate in the last row must fail.
        QTest::newRow("astral letter first") << QString::fromUcs4(U"\U00010400x") << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "my links.xml" << false;
        QTest::newRow("leading digit") << "1links.xml" << false;
        QTest::newRow("parenthesis") << "links(1).xml" << false;
        QTest::newRow("leading hyphen") << "-links" << false;
        QTest::newRow("leading point") << ".links" << false;
        QTest::newRow("middle dot first") << QString::fromUtf8("·ab") << false;
        // U+00D7 lies in the midst of the accented Latin letters, so a check by one wide range
        // would let it through.
        QTest::newRow("multiplication sign") << QString::fromUtf8("a×b") << false;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "a" << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(XmlRules::isName(name), valid);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << true;
        // These three are the only characters below the blank that XML 1.0 allows.
        QTest::newRow("tab, line feed, carriage return") << "a\tb\nc\r" << true;
        // Valid because isText judges the characters alone. Escaping is left to the writing, which
        // documentMatchesTable checks with "&" and "<" in a link.
        QTest::newRow("markup characters") << "<a href=\"x\">&amp;</a>" << true;
        QTest::newRow("astral") << QString::fromUcs4(U"\U0001F600") << true;
        QTest::newRow("delete is a Char") << "a\x7f" << true;
        QTest::newRow("control character") << "note\x01" << false;
        // Built from a QChar because a C string literal would end at the NUL and give the "empty"
        // case again.
        QTest::newRow("nul") << QString(QChar(0)) << false;
        QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) << false;
        QTest::newRow("lone low surrogate") << "a" + QString(QChar(0xDC00)) << false;
    }

    void texts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(XmlRules::isText(text), valid);
    }

    void emptyTableGivesOnlyTheRoot()
    {
        StoreFolder store;
        QVERIFY(store.isValid());
        const QString path = store.filePath(QStringLiteral("links.xml"));
        XmlExport::ExportTableToXml(store.table, path, English);
        // Compared byte for byte: the root takes the file's name, extension included, and there is
        // no declaration and no line break at the end.
        QCOMPARE(bytesOf(path), QByteArray("<links.xml/>"));
    }

    void documentMatchesTable()
    {
        StoreFolder store;
        QVERIFY(store.isValid());
        // The rows differ where a mix-up would hide: the flags are true/false, then false/true,
        // and each text column is empty in at least one row. The second row carries markup
        // characters, line breaks, a tab and a character beyond U+FFFF. The third has blanks at
        // both ends, which must not be trimmed.
        store.addRow(QStringLiteral("http://a.example/"), QStringLiteral("first note"), QString(), true, false);
        store.addRow(QStringLiteral("http://b.example/?q=1&r=<2>"), QStringLiteral("line one\r\nline \"two\"\n\ttabbed"),
                     QString::fromUtf8("äöü 日本 \U0001F600"), false, true);
        store.addRow(QString(), QString(), QStringLiteral("  blanks kept  "));
        // A folder of its own for the target, so that the listing at the end shows the export's
        // files without the table's.
        QDir().mkdir(store.filePath(QStringLiteral("out")));
        // Over an existing, longer file: replaced without a trace of the old content.
        const QString path = store.filePath(QStringLiteral("out/links.xml"));
        QVERIFY(writeBytes(path, QByteArray(100000, 'x')));

        XmlExport::ExportTableToXml(store.table, path, English);
        // The export walks the table's own cursor and leaves it behind the last row.
        QVERIFY(store.table.AtEnd());

        const Document doc = readDocument(path);
        QVERIFY2(doc.problem.isEmpty(), qPrintable(doc.problem));
        QVERIFY(bytesOf(path).startsWith("<links.xml><Records><ID>"));
        QCOMPARE(doc.root, QStringLiteral("links.xml"));
        QCOMPARE(doc.names, columnNames(store.table));
        // Starts again with GoFirst, so it doesn't matter where the export left the cursor.
        const Records expected = expectedRecords(store.table);
        QCOMPARE(doc.rows.size(), 3);
        for (int row = 0; row < doc.rows.size(); ++row)
            QCOMPARE(doc.rows.at(row), expected.at(row));
        // Spot checks against fixed texts, in case the table's reads and the export agree on a fault.
        QCOMPARE(doc.rows.at(0).at(7), QStringLiteral("null"));
        // A parser turns a literal CR LF into LF, so the carriage return comes back only if the
        // export wrote it as a character reference.
        QCOMPARE(doc.rows.at(1).at(6), QStringLiteral("line one\r\nline \"two\"\n\ttabbed"));
        QCOMPARE(doc.rows.at(2).at(5), QStringLiteral("null"));
        // addRow was given no date here, so only the length can be fixed: 10 for the date, a blank
        // and 8 for the time make 19.
        QCOMPARE(doc.rows.at(2).at(8).size(), 19);
        // No temporary file may stay behind next to the export.
        QCOMPARE(QFileInfo(path).dir().entryList(QDir::Files), QStringList { QStringLiteral("links.xml") });
    }

    void separatorsFromTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("registered");
        QTest::addColumn<QString>("number");
        // Only the separators follow the locale. The order stays month, day, year, so 03.05.2024
        // in the German row is 5 March, not 3 May.
        QTest::newRow("en_US") << English << "03/05/2024 07:08:09" << "1.5";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "03.05.2024 07:08:09" << "1,5";
        QTest::newRow("nl_NL") << QLocale(QLocale::Dutch, QLocale::Netherlands) << "03-05-2024 07:08:09" << "1,5";
        QTest::newRow("fi_FI") << QLocale(QLocale::Finnish, QLocale::Finland) << "03.05.2024 07.08.09" << "1,5";
    }

    void separatorsFromTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, registered);
        QFETCH(QString, number);
        StoreFolder store;
        QVERIFY(store.isValid());
        // The 654 milliseconds are to be cut off, not rounded: the expected texts end in 09, not
        // 10.
        store.addRow(QStringLiteral("http://a.example/"), QStringLiteral("memo"), QStringLiteral("c"), false, false,
                     QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 654)));
        store.addRow(QStringLiteral("http://b.example/"), QStringLiteral("memo"), QStringLiteral("c"));
        store.addRow(QStringLiteral("http://c.example/"), QStringLiteral("memo"), QStringLiteral("c"));
        // Set by SQL, one odd value per column, with the expected texts below: 1.5 shows the
        // decimal separator and the 18-digit number shows the rounding. In row 2, the negative
        // HeaderType is expected as "0", the same text as for an unset one.
        store.update("UPDATE LinkTable SET HeaderType = 1.5, TypeOfLink = 123456789012345678 WHERE ID = 1");
        store.update("UPDATE LinkTable SET HeaderType = -2, TypeOfLink = 0.000001 WHERE ID = 2");
        store.update("UPDATE LinkTable SET DateRegistered = NULL WHERE ID = 3");

        const QString path = store.filePath(QStringLiteral("links.xml"));
        XmlExport::ExportTableToXml(store.table, path, locale);
        const Document doc = readDocument(path);
        QVERIFY2(doc.problem.isEmpty(), qPrintable(doc.problem));
        QCOMPARE(doc.rows.size(), 3);
        const QString decimal = locale.decimalPoint();
        QCOMPARE(doc.rows.at(0).at(8), registered);
        QCOMPARE(doc.rows.at(0).at(1), number);
        // Fifteen significant digits: 123456789012345678 is cut after its fifteenth digit, 5, and
        // the 6 that follows rounds it up, giving 1.23456789012346e+17. The point is then
        // exchanged for the locale's separator.
        QCOMPARE(doc.rows.at(0).at(2), QStringLiteral("1.23456789012346e+17").replace('.', decimal));
        QCOMPARE(doc.rows.at(1).at(1), QStringLiteral("0"));
        // The mantissa has no decimals, so this text is the same for every locale.
        QCOMPARE(doc.rows.at(1).at(2), QStringLiteral("1e-06"));
        // The null fallback is literal whatever the separators.
        QCOMPARE(doc.rows.at(2).at(8), QStringLiteral("01/01/2000 00:00:00"));
    }

    // Date-times other programs write: without a zone as local time, with one shown in the
    // system's zone; any other value is refused with its row, whatever its length or type.
    void foreignDateForms_data()
    {
        // Pasted into the UPDATE statement as it stands, so a text brings its own quotes, while
        // numbers and the blob are SQL literals.
        QTest::addColumn<QByteArray>("stored");  // an SQL value
        QTest::addColumn<QString>("written");   // empty: the export fails on it
        // The expected text depends on the zone of the machine that runs the test, so it is worked
        // out here instead of being fixed.
        const auto local = [](const QDateTime &moment) { return moment.toLocalTime().toString("MM/dd/yyyy HH:mm:ss"); };
        QTest::newRow("blank between") << QByteArray("'2024-03-05 07:08:09'") << "03/05/2024 07:08:09";
        QTest::newRow("minutes only") << QByteArray("'2024-03-05T07:08'") << "03/05/2024 07:08:00";
        QTest::newRow("date only") << QByteArray("'2024-03-05'") << "03/05/2024 00:00:00";
        QTest::newRow("date, blanks around") << QByteArray("' 2024-03-05 '") << "03/05/2024 00:00:00";
        QTest::newRow("UTC") << QByteArray("'2024-03-05T07:08:09Z'")
                             << local(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), QTimeZone::utc()));
        // 23:08:09.5 at +05:00 is 18:08:09.5 UTC. The half second is dropped in the output.
        QTest::newRow("offset") << QByteArray("'2024-07-05T23:08:09.5+05:00'")
                                << local(QDateTime(QDate(2024, 7, 5), QTime(18, 8, 9, 500), QTimeZone::utc()));
        QTest::newRow("no date") << QByteArray("'yesterday'") << "";
        QTest::newRow("empty text") << QByteArray("''") << "";
        QTest::newRow("one character") << QByteArray("'T'") << "";
        // Nine characters, one fewer than a full date: the day needs both its digits.
        QTest::newRow("a day short") << QByteArray("'2024-03-5'") << "";
        QTest::newRow("date and T only") << QByteArray("'2024-03-05T'") << "";
        QTest::newRow("ten letters") << QByteArray("'tomorrows!'") << "";
        QTest::newRow("whole number") << QByteArray("45000") << "";
        QTest::newRow("real number") << QByteArray("2460374.5") << "";
        QTest::newRow("blob") << QByteArray("X'00FF'") << "";
        // The shape is right and only the day doesn't exist, so checking the form isn't enough.
        QTest::newRow("no such day, program's form") << QByteArray("'2024-02-30T07:08:09.000'") << "";
        QTest::newRow("no such hour") << QByteArray("'2024-03-05 25:08:09'") << "";
    }

    void foreignDateForms()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, written);
        StoreFolder store;
        QVERIFY(store.isValid());
        store.addRow(QStringLiteral("http://a.example/"), QStringLiteral("memo"), QString());
        store.update("UPDATE LinkTable SET DateRegistered = " + stored);
        const QString path = store.filePath(QStringLiteral("links.xml"));
        // Both outcomes are checked here. If the export returns, `written` must hold the expected
        // text. If it throws, `written` must be empty and the message must name the row and
        // column.
        try {
            XmlExport::ExportTableToXml(store.table, path, English);
            QVERIFY2(!written.isEmpty(), "the export did not fail");
        } catch (const AppError &error) {
            QVERIFY2(written.isEmpty() && error.message().contains("row 1: DateRegistered holds no valid date and time"),
                     qPrintable(error.message()));
            // After a failure there is no document to read.
            return;
        }
        const Document doc = readDocument(path);
        QVERIFY2(doc.problem.isEmpty(), qPrintable(doc.problem));
        // value() yields an empty text for a missing row or column, so the comparison fails
        // instead of the program stopping on an index out of range.
        QCOMPARE(doc.rows.value(0).value(8), written);
    }

    // Texts another program stored with bytes that are not UTF-8: each value is read on its
    // own, the bad bytes become U+FFFD there, and the next row's text is exported as stored.
    void undecodableBytesStayInTheirValue_data()
    {
        QTest::addColumn<QByteArray>("first");   // SQL values of the two rows' notes
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("firstWritten");
        QTest::addColumn<QString>("secondWritten");
        const QString bad(QChar(0xFFFD));
        const QString cafe = QString::fromUtf8("caf\xC3\xA9");
        // Joining a text and a blob with || puts the raw bytes behind the text, which gives "note"
        // and a lone C3. If a decoder carried that byte over, it would spoil the next value it
        // read.
        QTest::newRow("two-byte sequence cut") << QByteArray("'note' || X'C3'") << QByteArray("'caf' || X'C3A9'")
                                               << "note" + bad << cafe;
        // Each byte of a cut sequence stands for one U+FFFD.
        QTest::newRow("cut before a text starting beyond ASCII")
            << QByteArray("'note' || X'E697'") << QByteArray("X'E697A5' || 'x'") << "note" + bad + bad
            << QString::fromUtf8("\xE6\x97\xA5x");
        // Three bytes of a four-byte sequence give three U+FFFD. The next text begins with EF BB
        // BF, which must stay a character of the text and not be dropped as a byte-order mark.
        QTest::newRow("cut before a leading U+FEFF") << QByteArray("'n' || X'F09F98'") << QByteArray("X'EFBBBF' || 'mark'")
                                                     << "n" + bad + bad + bad << QChar(0xFEFF) + QStringLiteral("mark");
        QTest::newRow("stray continuation byte") << QByteArray("X'80' || 'x'") << QByteArray("'caf' || X'C3A9'")
                                                 << bad + "x" << cafe;
    }

    void undecodableBytesStayInTheirValue()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, firstWritten);
        QFETCH(QString, secondWritten);
        StoreFolder store;
        QVERIFY(store.isValid());
        store.addRow(QStringLiteral("http://a.example/"), QString(), QString());
        store.addRow(QStringLiteral("http://b.example/"), QString(), QString());
        store.update("UPDATE LinkTable SET MemoData = " + first + " WHERE ID = 1");
        // The second text goes into two columns, so it is read once after the first row's damaged
        // note and once more within its own row.
        store.update("UPDATE LinkTable SET MemoData = " + second + ", Comments = " + second + " WHERE ID = 2");
        const QString path = store.filePath(QStringLiteral("links.xml"));
        XmlExport::ExportTableToXml(store.table, path, English);
        const Document doc = readDocument(path);
        QVERIFY2(doc.problem.isEmpty(), qPrintable(doc.problem));
        QCOMPARE(doc.rows.size(), 2);
        QCOMPARE(doc.rows.at(0).at(6), firstWritten);
        QCOMPARE(doc.rows.at(1).at(6), secondWritten);
        QCOMPARE(doc.rows.at(1).at(7), secondWritten);
    }

    void failureWritesNothing_data()
    {
        QTest::addColumn<QString>("fileName");
        // An empty statement leaves the table as it is: in those rows the file name alone must
        // cause the failure.
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("reason");
        QTest::newRow("blank in the name") << "my links.xml" << QByteArray() << "not a valid XML element name";
        QTest::newRow("leading digit") << "1links.xml" << QByteArray() << "not a valid XML element name";
        QTest::newRow("parenthesis") << "links(1).xml" << QByteArray() << "not a valid XML element name";
        // A Name, but namespace-aware readers take "a" for an undeclared prefix.
        QTest::newRow("colon") << "a:b.xml" << QByteArray() << "not a valid XML element name";
        QTest::newRow("control character in a note") << "links.xml"
            << QByteArray("UPDATE LinkTable SET MemoData = 'bell' || char(7) WHERE ID = 2") << "row 2: MemoData";
        // A NULL flag is an error, whereas a NULL text or date has a fallback. Being in the last
        // row, it is met after two good rows, so output already begun must be discarded.
        QTest::newRow("null flag") << "links.xml" << QByteArray("UPDATE LinkTable SET Disable = NULL WHERE ID = 3")
                                   << "row 3: Disable holds no value";
    }

    void failureWritesNothing()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, sql);
        QFETCH(QString, reason);
        StoreFolder store;
        QVERIFY(store.isValid());
        for (int i = 0; i < 3; ++i)
            store.addRow(QStringLiteral("http://%1.example/").arg(i), QStringLiteral("memo"), QString());
        if (!sql.isEmpty())
            store.update(sql);
        QDir().mkdir(store.filePath(QStringLiteral("out")));
        const QString path = store.filePath(QStringLiteral("out/") + fileName);

        // The order matters: the first round needs a folder without the file and must leave it
        // empty. The second puts an earlier export there, which must survive unchanged.
        for (const bool existing : { false, true }) {
            if (existing)
                QVERIFY(writeBytes(path, "previous export"));
            try {
                XmlExport::ExportTableToXml(store.table, path, English);
                QFAIL("the export did not fail");
            } catch (const AppError &error) {
                QVERIFY2(error.message().contains(path) && error.message().contains(reason), qPrintable(error.message()));
            }
            // Hidden files are listed too, so a temporary file with a leading point would be
            // noticed.
            const QStringList left = QDir(store.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
            QCOMPARE(left, existing ? QStringList { fileName } : QStringList());
            if (existing)
                QCOMPARE(bytesOf(path), QByteArray("previous export"));
        }
    }

    // Another program's rows and texts as the file holds them: a note that starts with a
    // byte-order mark keeps it, and rows added or changed behind the open table are exported.
    void exportsTheFileAsItStands()
    {
        StoreFolder store;
        QVERIFY(store.isValid());
        const QString bom(QChar(0xFEFF));
        store.addRow(QStringLiteral("http://a.example/"), bom + QStringLiteral("starts with a mark"), bom);
        {
            // The block closes this second connection before the export starts. The new row names
            // neither Comments nor DateRegistered, so the fallbacks for both are seen below.
            SqliteDatabase other(QString::fromLatin1(LinkStore::DatabaseFile), SqliteDatabase::OpenMode::ExistingFile);
            other.exec("INSERT INTO LinkTable (Link, MemoData, Enscript, Disable) VALUES ('http://b.example/', 'theirs', 0, 1)");
            other.exec("UPDATE LinkTable SET Comments = 'changed' WHERE ID = 1");
        }
        // The premise of the test: the table still counts one row, so a second row in the document
        // can only come from a fresh look at the file.
        QCOMPARE(store.table.RowCount(), 1);  // the table has not looked again

        const QString path = store.filePath(QStringLiteral("links.xml"));
        XmlExport::ExportTableToXml(store.table, path, English);
        const Document doc = readDocument(path);
        QVERIFY2(doc.problem.isEmpty(), qPrintable(doc.problem));
        QVERIFY(!doc.rows.isEmpty());
        QCOMPARE(doc.rows.at(0).at(6), bom + QStringLiteral("starts with a mark"));
        QCOMPARE(doc.rows.size(), 2);
        QCOMPARE(doc.rows.at(0).at(7), QStringLiteral("changed"));
        // Five columns from index 3 on: Enscript, Disable, Link, MemoData, Comments.
        QCOMPARE(doc.rows.at(1).mid(3, 5),
                 QStringList({ "False", "True", "http://b.example/", "theirs", "null" }));
        QCOMPARE(doc.rows.at(1).at(8), QStringLiteral("01/01/2000 00:00:00"));
        // The parser alone wouldn't show how the mark was written. It must be there as its three
        // UTF-8 bytes, right behind the tag.
        QVERIFY(bytesOf(path).contains("<MemoData>\xEF\xBB\xBFstarts with a mark</MemoData>"));
    }

    // On its own thread and connection, while another program rewrites one column of every
    // row in one transaction after another: the document holds one transaction's state.
    void runOnAThreadIsOneState()
    {
        StoreFolder store;
        QVERIFY(store.isValid());
        // Large enough for the rewriting to commit several times while the run is reading.
        constexpr int Rows = 50000;
        addRows(store.table.databasePath(), Rows);
        CommentsRewriter writer(store.table.databasePath());
        const QString path = store.filePath(QStringLiteral("links.xml"));
        QList<qint64> totals;
        XmlExportRun run(store.table.databasePath(), path, English);
        connect(&run, &XmlExportRun::progressed, this, [&totals](qint64, qint64 total) { totals << total; });
        runToEnd(run);
        // Stopped only after the run has ended, so that the rewriting spans the whole export.
        const int commits = writer.stop();
        QVERIFY2(run.written() && run.error().isEmpty(), qPrintable(run.error()));
        QVERIFY(!totals.isEmpty());
        QCOMPARE(totals.last(), Rows);

        const Document doc = readDocument(path);
        QVERIFY2(doc.problem.isEmpty(), qPrintable(doc.problem));
        QCOMPARE(doc.rows.size(), Rows);
        // Each transaction gives all rows the same comment, so rows read from two different states
        // would leave two values in this set.
        QSet<QString> states;
        for (const QStringList &row : doc.rows)
            states.insert(row.at(7));
        QCOMPARE(states.size(), 1);
        // Without several commits, a single state in the document would prove nothing.
        QVERIFY(commits > 1);
    }

    // NEW, EDIT and DELETE through the open table while a run reads a large table: each is
    // stored at once (no "database is locked"), the run goes on, and its document is the state
    // it started from. The file then holds every change by itself, as a plain copy sees it.
    void tableWritesDuringARun()
    {
        StoreFolder store;
        QVERIFY(store.isValid());
        constexpr int Rows = 200000;
        addRows(store.table.databasePath(), Rows);
        // addRows used its own connection, so the open table must read again before LocateLink and
        // RowCount can see the rows.
        store.table.RereadRows();
        const QString path = store.filePath(QStringLiteral("links.xml"));
        XmlExportRun run(store.table.databasePath(), path, English);
        QString writeError;
        bool written = false;
        int reportsAfterWrites = 0;
        // The first report triggers the three writes and later ones only count. A report with done
        // equal to total is left out, since it doesn't show that rows were still to be read.
        connect(&run, &XmlExportRun::progressed, this, [&](qint64 done, qint64 total) {
            if (written) {
                if (done < total)
                    ++reportsAfterWrites;
                return;
            }
            // Set before the writes, so that a failed write isn't tried again at the next report.
            written = true;
            try {
                store.addRow(QStringLiteral("http://new.example/"), QStringLiteral("added meanwhile"), QString());
                // A failing QVERIFY leaves only this lambda. The test is marked as failed, but the
                // run goes on to its end.
                QVERIFY(store.table.LocateLink(QStringLiteral("http://2.example/")));
                store.table.BeginEdit();
                store.table.setFieldString(QStringLiteral("MemoData"), QStringLiteral("edited meanwhile"));
                store.table.PostRow();
                QVERIFY(store.table.LocateLink(QStringLiteral("http://3.example/")));
                store.table.DeleteRow();
            } catch (const AppError &error) {
                // Kept for the check after the run, because an exception must not leave a slot
                // called by the event loop.
                writeError = error.message();
            }
        });
        runToEnd(run);
        QVERIFY2(writeError.isEmpty(), qPrintable(writeError));
        QVERIFY(written);
        // One report is posted before the writes at most: the second was made after them, so
        // the run was still reading while they were stored.
        QVERIFY2(reportsAfterWrites >= 2, qPrintable(QString::number(reportsAfterWrites)));
        QVERIFY2(run.written() && run.error().isEmpty(), qPrintable(run.error()));

        const Document doc = readDocument(path);
        QVERIFY2(doc.problem.isEmpty(), qPrintable(doc.problem));
        // The same count would also result from one row more and one fewer, so the rows are
        // checked one by one: note 2 is unedited, link 3 is still there and the last row isn't the
        // new one.
        QCOMPARE(doc.rows.size(), Rows);
        QCOMPARE(doc.rows.at(1).at(6), QStringLiteral("note 2"));
        QCOMPARE(doc.rows.at(2).at(5), QStringLiteral("http://3.example/"));
        QCOMPARE(doc.rows.last().at(5), QStringLiteral("http://%1.example/").arg(Rows));

        // One row added and one deleted give 200000 again, hence the two LocateLink checks after
        // it.
        QCOMPARE(store.table.RowCount(), Rows);
        QVERIFY(store.table.LocateLink(QStringLiteral("http://new.example/")));
        QVERIFY(!store.table.LocateLink(QStringLiteral("http://3.example/")));
        // A copy of the file alone, as a user or another backup tool makes it while the program
        // runs, holds the changes made during the run.
        const QString copy = store.filePath(QStringLiteral("copy.mdb"));
        // Copies this single file and nothing that may lie beside it, so changes still waiting in
        // a separate journal would be absent from the copy.
        QVERIFY(QFile::copy(store.table.databasePath(), copy));
        SqliteDatabase copied(copy, SqliteDatabase::OpenMode::ExistingFile);
        // Row 2 has its new note, row 3 is gone and the new row has the highest ID, so two notes
        // are expected, in this order.
        SqliteStatement memo = copied.prepare("SELECT MemoData FROM LinkTable WHERE ID IN (2, 3) OR Link = 'http://new.example/' ORDER BY ID");
        QStringList memos;
        while (memo.step())
            memos << memo.columnText(0);
        QCOMPARE(memos, QStringList({ "edited meanwhile", "added meanwhile" }));
    }

    // A cancelled or failed run leaves an earlier file as it was and no file of its own, also
    // when Cancel comes after the last report of the walk, as its last row is written.
    void stoppedRunLeavesTheOldFile_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("error");
        QTest::newRow("cancelled") << 100000 << true << QByteArray() << QString();
        // Fewer rows than come between two reports: none after the first, and every row is
        // the last part, written after the Cancel of the first report.
        QTest::newRow("cancelled after the last report")
            << 4095 << true << QByteArray("UPDATE LinkTable SET MemoData = hex(zeroblob(125)), Comments = hex(zeroblob(75))")
            << QString();
        // The bad row lies far into the table, so the worker has output under way when it fails.
        QTest::newRow("failed on the worker") << 100000 << false
                                             << QByteArray("UPDATE LinkTable SET Disable = NULL WHERE ID = 70000")
                                             << "row 70000: Disable holds no value";
    }

    void stoppedRunLeavesTheOldFile()
    {
        QFETCH(int, rows);
        QFETCH(bool, cancel);
        QFETCH(QByteArray, sql);
        QFETCH(QString, error);
        StoreFolder store;
        QVERIFY(store.isValid());
        addRows(store.table.databasePath(), rows);
        // In the 4095-row case this makes the rows long: 125 and 75 zero bytes in hex are 250 and
        // 150 characters, about 1.6 million for the whole table. That gives the last part, written
        // after the Cancel, some size.
        if (!sql.isEmpty())
            store.update(sql);
        QDir().mkdir(store.filePath(QStringLiteral("out")));
        const QString path = store.filePath(QStringLiteral("out/links.xml"));
        QVERIFY(writeBytes(path, "previous export"));

        XmlExportRun run(store.table.databasePath(), path, English);
        // Stays -1 if no report comes, which the check below would notice.
        qint64 reported = -1;
        bool stopped = true;
        connect(&run, &XmlExportRun::progressed, this, [&](qint64 done, qint64) {
            reported = done;
            // cancel() stands first in the condition so that it is called at each report. A single
            // false from it keeps `stopped` false. In the failing case it isn't called and
            // `stopped` stays true.
            if (cancel)
                stopped = run.cancel() && stopped;
        });
        runToEnd(run);
        QVERIFY(stopped);
        QVERIFY(!run.written());
        // A cancelled run has no error text. A failed one names both the row and the target path.
        QVERIFY2(error.isEmpty() ? run.error().isEmpty() : run.error().contains(error) && run.error().contains(path),
                 qPrintable(run.error()));
        // The last report seen must lie before the end, otherwise the run was stopped too late to
        // show anything.
        QVERIFY(reported >= 0 && reported < rows);
        QCOMPARE(bytesOf(path), QByteArray("previous export"));
        QCOMPARE(QDir(store.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList { "links.xml" });
    }

    // "LinkData.mdb" is a valid element name: exported onto, the table's own file would be
    // replaced by the XML and every link lost at the next start.
    void exportOntoTheLinkTableFails()
    {
        StoreFolder store;
        QVERIFY(store.isValid());
        store.addRow(QStringLiteral("http://a.example/"), QStringLiteral("memo"), QString());
        const QString database = store.table.databasePath();
        const QByteArray before = bytesOf(database);
        // Guards the comparisons below: two empty contents would be equal whatever happened.
        QVERIFY(!before.isEmpty());
        const QString throughLink = store.filePath(QStringLiteral("LinkData.mdb"));
        // A second name for the same file. Comparing the path texts would miss it, so the export
        // has to find out which file the target leads to.
        QVERIFY(QFile::link(database, throughLink));

        for (const QString &path : { database, throughLink }) {
            try {
                XmlExport::ExportTableToXml(store.table, path, English);
                QFAIL("the export did not fail");
            } catch (const AppError &error) {
                QVERIFY2(error.message().contains(path) && error.message().contains("the link table itself"),
                         qPrintable(error.message()));
            }
            QCOMPARE(bytesOf(database), before);
            // Replacing the target would have put an ordinary file in the link's place, even with
            // the database unchanged.
            QVERIFY(QFileInfo(throughLink).isSymLink());
        }
    }

    void unwritableTargetFails()
    {
        StoreFolder store;
        QVERIFY(store.isValid());
        // The export doesn't create the folder it is to write into.
        const QString path = store.filePath(QStringLiteral("missing/links.xml"));
        QVERIFY_THROWS_EXCEPTION(AppError, XmlExport::ExportTableToXml(store.table, path, English));
        // A table that was never opened is refused as well, and the last check shows that no file
        // was created for it.
        LinkTable closed;
        QVERIFY_THROWS_EXCEPTION(AppError, XmlExport::ExportTableToXml(closed, store.filePath("links.xml"), English));
        QVERIFY(!QFileInfo::exists(store.filePath("links.xml")));
    }
};

// Needs no display, but still provides the application object whose events XmlExportRun and
// runToEnd depend on.
QTEST_GUILESS_MAIN(TestXmlExport)
#include "tst_xmlexport.moc"
