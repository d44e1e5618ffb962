/*
 * Turns link requests into single text lines and back, and checks that what one copy writes
 * another reads unchanged. Blanks separate the parts of a line and a newline ends it, so such
 * characters inside an address, a title or a path travel percent-encoded. fromLine() returns an
 * empty optional for lines that break these rules. The length helpers cut() and fitAddress() are
 * checked here as well; they count characters, not QString units, so a surrogate pair is one.
 */
#include "platform/LinkRequest.h"

#include <QTest>

// The line a later copy sends to note a page, and the texts it is made of.
class TestLinkRequestLine : public QObject
{
    Q_OBJECT

private slots:
    void linkRequestLine_data();
    void linkRequestLine();
    void refusedLines_data();
    void refusedLines();
    void cutCountsCharactersAsTheTable();
    void addressFittedToALink_data();
    void addressFittedToALink();
    void importRequestLine();
};

// A file to import goes as its own line, whatever its name holds; an add is never one.
void TestLinkRequestLine::importRequestLine()
{
    // The blank, the percent sign, the plus and the letter beyond ASCII would each come back
    // changed if the path were not encoded and decoded by the same rules.
    const QString path = QString::fromUtf8("/home/u/my links ß/100%/a b+c.xml");
    const std::optional<LinkRequest> back = LinkRequest::fromLine(LinkRequest::importOf(path).toLine());
    QVERIFY(back && back->isImport());
    QCOMPARE(back->importFile, path);
    QVERIFY(back->address.isEmpty());
    QVERIFY(!LinkRequest::fromLine(LinkRequest{QStringLiteral("http://a.example/"), {}}.toLine())->isImport());
    // An import needs a path, may not hide a line break behind %0A, and has exactly one part
    // behind its verb.
    QVERIFY(!LinkRequest::fromLine("IMPORT \n"));
    QVERIFY(!LinkRequest::fromLine("IMPORT /a%0Ab\n"));
    QVERIFY(!LinkRequest::fromLine("IMPORT /a /b\n"));
}

void TestLinkRequestLine::linkRequestLine_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("titleTaken");

    QTest::newRow("plain") << "http://example.com/" << "Example" << "Example";
    // The address itself contains "%20", which must come back as these three characters and not as
    // a blank. The empty title is allowed.
    QTest::newRow("blanks, percent signs, no title") << "http://a.example/x y%20z?q=1&r=2#f" << "" << "";
    // A line break in the title becomes one blank, while the two blanks between the words stay
    // two.
    QTest::newRow("blanks and line breaks in the title") << "http://a.example/" << "two  words\nand a line"
                                                         << "two  words and a line";
    QTest::newRow("beyond Latin-1, surrogate pairs") << QString::fromUtf8("http://例え.jp/\xF0\x9F\x98\x80")
                                                     << QString::fromUtf8("\xF0\x9F\x98\x80 Stern ß")
                                                     << QString::fromUtf8("\xF0\x9F\x98\x80 Stern ß");
    // A UTF-8 decoder may take a leading U+FEFF for a byte order mark and drop it. Here it is part
    // of the text and has to survive, once or twice.
    const QString mark(QChar(0xFEFF));
    QTest::newRow("leading U+FEFF") << mark + "http://a.example/" << mark + "Title" << mark + "Title";
    QTest::newRow("U+FEFF alone") << mark << mark + mark << mark + mark;
}

void TestLinkRequestLine::linkRequestLine()
{
    QFETCH(QString, address);
    QFETCH(QString, title);
    QFETCH(QString, titleTaken);

    const QByteArray line = LinkRequest{address, title}.toLine();
    QVERIFY(line.endsWith('\n'));
    // The reader takes the first newline as the end of the request, so one inside the line would
    // cut it short.
    QCOMPARE(line.count('\n'), 1);
    const std::optional<LinkRequest> back = LinkRequest::fromLine(line);
    QVERIFY(back);
    QCOMPARE(back->address, address);
    QCOMPARE(back->title, titleTaken);
}

void TestLinkRequestLine::refusedLines_data()
{
    QTest::addColumn<QByteArray>("line");

    // A valid line for a running copy, but it carries no link, so fromLine() refuses it.
    QTest::newRow("activation") << QByteArray("ACTIVATE\n");
    QTest::newRow("other verb") << QByteArray("NOTE http://a.example/ t\n");
    // A missing title differs from an empty one: the blank behind the address has to be there even
    // when no title follows.
    QTest::newRow("no title part") << QByteArray("ADD http://a.example/\n");
    QTest::newRow("a part too many") << QByteArray("ADD http://a.example/ t u\n");
    QTest::newRow("no line end") << QByteArray("ADD http://a.example/ t");
    QTest::newRow("empty address") << QByteArray("ADD  t\n");
    // Control characters are looked for after decoding, so %0A does not slip through as harmless
    // text. The next row does the same with U+0085, which UTF-8 writes as two bytes.
    QTest::newRow("control character in the address") << QByteArray("ADD http://a.example/%0Ax t\n");
    QTest::newRow("C1 control in the address") << QByteArray("ADD http://a.example/%C2%85 t\n");
}

void TestLinkRequestLine::refusedLines()
{
    QFETCH(QByteArray, line);
    QVERIFY(!LinkRequest::fromLine(line));
}

void TestLinkRequestLine::cutCountsCharactersAsTheTable()
{
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Two characters are three QString units here, as the face is a surrogate pair. Counting units
    // would cut the pair in half.
    QCOMPARE(LinkRequest::cut(QStringLiteral("a") + face + QStringLiteral("b"), 2), QStringLiteral("a") + face);
    QCOMPARE(LinkRequest::cut(face + face, 1), face);
    QCOMPARE(LinkRequest::cut(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    QCOMPARE(LinkRequest::cut(QStringLiteral("abc"), 5), QStringLiteral("abc"));
}

// An address that does not fit a link becomes the site link of its first 149 characters,
// counted as the table counts them; one that fits stays as it is.
void TestLinkRequestLine::addressFittedToALink_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("fitted");
    const QString page = QStringLiteral("http://a.example/") + QString(300, QLatin1Char('x'));
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("short") << QStringLiteral("http://a.example/") << QStringLiteral("http://a.example/") << false;
    QTest::newRow("just fits") << page.left(150) << page.left(150) << false;
    // 151 characters are one too many: the first 149 stay and the "*" makes 150 again.
    QTest::newRow("one too many") << page.left(151) << page.left(149) + QStringLiteral("*") << true;
    QTest::newRow("far too long") << page << page.left(149) + QStringLiteral("*") << true;
    // 150 characters in 151 units fit; the 149th character is never split.
    const QString faces = page.left(148) + face + QStringLiteral("yz");
    // Without its last letter the text has 148 + 1 + 1 = 150 characters and is left alone. With it
    // there are 151, so the next row keeps 148 letters and the face, then adds the "*".
    QTest::newRow("pair within the width") << faces.chopped(1) << faces.chopped(1) << false;
    QTest::newRow("pair at the cut") << faces << page.left(148) + face + QStringLiteral("*") << true;
}

void TestLinkRequestLine::addressFittedToALink()
{
    QFETCH(QString, address);
    QFETCH(QString, link);
    QFETCH(bool, fitted);
    const QString made = LinkRequest::fitAddress(address);
    QCOMPARE(made, link);
    QCOMPARE(LinkRequest::isFittedAddress(made), fitted);
    QVERIFY(fitted ? address.startsWith(made.chopped(1)) : made == address);
    // Fitting twice changes nothing, since a fitted address has 150 characters and so fits
    // already.
    QCOMPARE(LinkRequest::fitAddress(made), made);
}

QTEST_GUILESS_MAIN(TestLinkRequestLine)
#include "tst_linkrequestline.moc"
