/*
 * Feeds XML documents held in memory to XmlLinkReader and checks the records, the problems and the
 * error it gives, and also its readers for single dates, flags and numbers. readAll calls next()
 * until it returns false and asks for error() after that, since only the error tells a finished
 * document from a broken one. Two kinds of trouble are kept apart: a bad value is noted in its
 * record and reading goes on, while an unreadable document ends the reading.
 */
#include "store/XmlLinkReader.h"

#include <QBuffer>
#include <QTimeZone>
#include <QTest>

namespace {

// Stands for a text that is no date.
const QString NotADate = QStringLiteral("not a date");

// Both fields can be filled at once: records read before an error are kept. An empty error means
// the document was read to its end.
struct Read
{
    QList<LinkImportSource::Record> records;
    QString error;
};

Read readAll(const QByteArray &document)
{
    QBuffer buffer;
    // The data must be set before open(), since setData() does nothing on an open buffer. The
    // buffer also has to outlive the reader, which works on it by pointer.
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    XmlLinkReader reader(&buffer);
    Read read;
    // One record serves all calls, so a value left over from one element would show up in the
    // next.
    LinkImportSource::Record record;
    while (reader.next(record))
        read.records << record;
    read.error = reader.error();
    return read;
}

QByteArray records(const QByteArray &inner)
{
    // The inner text is inserted without escaping, so callers pass it as finished XML.
    return "<links.xml><Records>" + inner + "</Records></links.xml>";
}

} // namespace

class TestXmlLinkReader : public QObject
{
    Q_OBJECT

private slots:
    void dateForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        // 03/05 is read month first, so this is 5 March. The first four rows differ only in their
        // separators, the same four styles the export writes.
        const QString may = QStringLiteral("2024-03-05T07:08:09.000");
        QTest::newRow("en_US") << "03/05/2024 07:08:09" << may;
        QTest::newRow("de_DE") << "03.05.2024 07:08:09" << may;
        QTest::newRow("nl_NL") << "03-05-2024 07:08:09" << may;
        QTest::newRow("fi_FI") << "03.05.2024 07.08.09" << may;
        QTest::newRow("blanks around") << " 03/05/2024 07:08:09\n" << may;
        // A date that stands for none gives an empty text, which is a result. NotADate stands for
        // no result at all.
        QTest::newRow("the null date") << "01/01/2000 00:00:00" << QString();
        QTest::newRow("leap day") << "02/29/2024 23:59:59" << QStringLiteral("2024-02-29T23:59:59.000");
        QTest::newRow("no leap day") << "02/29/2023 23:59:59" << NotADate;
        // Month 13 doesn't exist, and the reader doesn't try the other order.
        QTest::newRow("day first is no date") << "13/05/2024 07:08:09" << NotADate;
        QTest::newRow("two-digit year") << "03/05/24 07:08:09" << NotADate;
        QTest::newRow("hour 24") << "03/05/2024 24:00:00" << NotADate;
        // The form in which dates are stored is not accepted as input.
        QTest::newRow("ISO") << "2024-03-05T07:08:09" << NotADate;
    }
    void dateForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const std::optional<QString> read = XmlLinkReader::readDateTime(text);
        if (stored == NotADate) {
            QVERIFY(!read);
        } else {
            QVERIFY(read);
            QCOMPARE(*read, stored);
        }
    }

    void flagsAndNumbers()
    {
        for (const char *text : {"True", "true", "TRUE", "-1", "1"})
            QCOMPARE(XmlLinkReader::readFlag(QString::fromLatin1(text)), std::optional<bool>(true));
        for (const char *text : {"False", "false", "0"})
            QCOMPARE(XmlLinkReader::readFlag(QString::fromLatin1(text)), std::optional<bool>(false));
        QVERIFY(!XmlLinkReader::readFlag(u"Yes"));
        QVERIFY(!XmlLinkReader::readFlag(u"null"));
        // The outer optional tells whether the text is a number, the inner one whether it counts
        // as a value. "0" is a number but gives no value, in line with the export, which writes
        // "0" for an unset field.
        QCOMPARE(XmlLinkReader::readNumber(u"0"), std::optional<std::optional<double>>(std::optional<double>()));
        QCOMPARE(XmlLinkReader::readNumber(u"1,5"), std::optional<std::optional<double>>(1.5));
        QCOMPARE(XmlLinkReader::readNumber(u"1.5"), std::optional<std::optional<double>>(1.5));
        QVERIFY(!XmlLinkReader::readNumber(u"one"));
    }

    void recordValues()
    {
        // Has one column of each kind, plus an unknown element with a child, which must be skipped
        // without a problem. The reference &#13; brings the carriage return past the parser's
        // line-end handling, so the note reads back with CR LF.
        const Read read = readAll(records(
            "<ID>77</ID><HeaderType>0</HeaderType><TypeOfLink>2,5</TypeOfLink><Enscript>True</Enscript>"
            "<Disable>False</Disable><Link>http://a/?x=1&amp;y=&lt;2&gt;</Link><MemoData>line&#13;\nnext</MemoData>"
            "<Comments>null</Comments><DateRegistered>12/31/2023 23:59:58</DateRegistered><Picture>Picture</Picture>"
            "<Later>kept <b>for</b> another day</Later>"));
        QCOMPARE(read.error, QString());
        QCOMPARE(read.records.size(), 1);
        const LinkImportSource::Record &record = read.records.first();
        QCOMPARE(record.problem, QString());
        QVERIFY(record.hasLink);
        QCOMPARE(record.values.id, 0);  // the table gives IDs
        QCOMPARE(record.values.headerType, std::optional<double>());
        QCOMPARE(record.values.typeOfLink, std::optional<double>(2.5));
        QCOMPARE(record.values.enscript, std::optional<bool>(true));
        QCOMPARE(record.values.disable, std::optional<bool>(false));
        QCOMPARE(record.values.link, QStringLiteral("http://a/?x=1&y=<2>"));
        QCOMPARE(record.values.memoData, QStringLiteral("line\r\nnext"));
        QCOMPARE(record.values.comments, QString());
        QCOMPARE(record.registered, QStringLiteral("2023-12-31T23:59:58.000"));
    }

    void problemsNamed()
    {
        // Three faults in three records, and all three are still delivered. The root's name plays
        // no part, and a missing link shows in hasLink. The last date has the day first and no
        // time.
        const Read read = readAll("<r>"
                                  "<Records><MemoData>no link here</MemoData></Records>"
                                  "<Records><Link>http://a</Link><Disable>maybe</Disable></Records>"
                                  "<Records><Link>http://b</Link><DateRegistered>31.12.2023</DateRegistered></Records>"
                                  "</r>");
        QCOMPARE(read.error, QString());
        QCOMPARE(read.records.size(), 3);
        QVERIFY(!read.records.at(0).hasLink);
        QVERIFY(read.records.at(1).problem.contains(QLatin1String("Disable")));
        QVERIFY(read.records.at(2).problem.contains(QLatin1String("DateRegistered")));
    }

    void unreadableDocuments_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("recordsBefore");
        QTest::newRow("empty file") << QByteArray() << 0;
        QTest::newRow("not XML") << QByteArray("ID,Link\n1,http://a\n") << 0;
        // The first record is complete and is delivered. The second breaks off inside its link and
        // must not be.
        QTest::newRow("cut short") << QByteArray("<r><Records><Link>http://a</Link></Records><Records><Link>ht") << 1;
        // Well-formed, but without any "Records" element: having nothing to import is an error
        // here, unlike the bare root in emptyExportHasNoRecords.
        QTest::newRow("foreign document") << QByteArray("<html><body><p>hello</p></body></html>") << 0;
        // The length is given because the bytes contain NULs, at which the array would otherwise
        // end.
        QTest::newRow("binary") << QByteArray("SQLite format 3\0\x10\x00", 19) << 0;
    }
    // An unreadable document is an error, after the records read before it.
    void unreadableDocuments()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, recordsBefore);
        const Read read = readAll(document);
        QVERIFY(!read.error.isEmpty());
        QCOMPARE(read.records.size(), recordsBefore);
    }

    void emptyExportHasNoRecords()
    {
        // Exactly what the export writes for an empty table, so it must read as no records and no
        // error.
        const Read read = readAll("<links.xml/>");
        QCOMPARE(read.error, QString());
        QVERIFY(read.records.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestXmlLinkReader)
#include "tst_xmllinkreader.moc"
