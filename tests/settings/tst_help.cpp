/*
 * Drives the help viewer through its router and checks the help document built into the program.
 * Two tests ask a HelpRouter for a document and look at the window it brings up; the other two go
 * straight to the pages, through the folder and page list that HelpWindow gives out. That folder
 * is a resource path starting with a colon, so it opens as a file as it stands and becomes a
 * browser address once "qrc" is put before it.
 */
#include "settings/HelpRouter.h"
#include "settings/HelpWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

class TestHelp : public QObject
{
    Q_OBJECT

private slots:
    void secondRequestReusesTheViewer();
    void pagesAreCompleteAndLinked();
    void picturesLeaveNoGapBelow();
    void missingDocumentIsReported();
};

void TestHelp::secondRequestReusesTheViewer()
{
    HelpRouter router;
    ShowHelpFile(router);
    HelpWindow *viewer = router.viewer();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(router.helpFile(), QStringLiteral("purlnote.chm"));
    QCOMPARE(router.helpType(), HelpRouter::HelpType::HtmlHelp);
    const QUrl start = HelpWindow::defaultTopic(QStringLiteral("purlnote.chm"));
    QCOMPARE(viewer->browser()->source(), start);
    QVERIFY(!viewer->browser()->toPlainText().isEmpty());
    QCOMPARE(viewer->contents()->rowCount(), HelpWindow::contentsPages(QStringLiteral("purlnote.chm")).size());

    // Moved on and closed; the next request shows the same viewer at the start page again.
    viewer->browser()->setSource(QUrl(QStringLiteral("qrc:/help/purlnote.chm/options.html")));
    viewer->close();
    ShowHelpFile(router);
    QCOMPARE(router.viewer(), viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->browser()->source(), start);
    // Going back to the start page has to be an ordinary step in the browser's history, so the
    // reader can still return to options.html; a cleared history fails here.
    QVERIFY(viewer->browser()->isBackwardAvailable());
    int viewers = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        viewers += qobject_cast<HelpWindow *>(window) != nullptr;
    QCOMPARE(viewers, 1);
}

// Every page of the contents has a title; every link and picture in every page leads to a
// page or picture of the help, or is a web address for the browser.
void TestHelp::pagesAreCompleteAndLinked()
{
    const QString name = QStringLiteral("purlnote.chm");
    const QString folder = HelpWindow::documentFolder(name);
    const QStringList contents = HelpWindow::contentsPages(name);
    QVERIFY(contents.size() >= 6);
    QCOMPARE(contents.first(), QStringLiteral("index.html"));

    static const QRegularExpression reference(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    static const QRegularExpression title(QStringLiteral("<title>[^<]+</title>"));
    const QStringList pages = QDir(folder).entryList({QStringLiteral("*.html")});
    for (const QString &page : pages) {
        // Together with the last loop this makes folder and contents the same set: a page file
        // left out of the contents fails here, a listed page without a file fails there.
        QVERIFY2(contents.contains(page), qPrintable(page + QStringLiteral(" is not in the contents")));
        QFile file(folder + page);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        QVERIFY2(title.match(html).hasMatch(), qPrintable(page));
        for (const QRegularExpressionMatch &match : reference.globalMatch(html)) {
            const QUrl target(match.captured(1));
            if (!target.isRelative()) {
                QVERIFY2(target.scheme() == QLatin1String("https") || target.scheme() == QLatin1String("http"),
                         qPrintable(page + QStringLiteral(": ") + match.captured(1)));
                continue;
            }
            // Resolves the link as a browser would, then turns the address back into a resource
            // path. On index.html, options.html becomes qrc:/help/purlnote.chm/options.html, whose
            // path gets a colon in front for QFile::exists(). path() drops the fragment, so a link
            // to a place within a page is checked for its page.
            const QString path = QUrl(QStringLiteral("qrc") + folder + page).resolved(target).path();
            QVERIFY2(path.isEmpty() || QFile::exists(QLatin1Char(':') + path),
                     qPrintable(page + QStringLiteral(": ") + match.captured(1)));
        }
    }
    for (const QString &page : contents)
        QVERIFY2(pages.contains(page), qPrintable(page));
}

// A screenshot stands in a paragraph of its own; the pages' line height for text must not
// stretch that line, or a band of empty page follows every picture.
void TestHelp::picturesLeaveNoGapBelow()
{
    // Two paragraph margins of the pages' style and a little rounding.
    constexpr qreal MaxGapBelowPicture = 32;
    const QString name = QStringLiteral("purlnote.chm");
    const QString folder = HelpWindow::documentFolder(name);
    int pictures = 0;
    for (const QString &page : HelpWindow::contentsPages(name)) {
        QTextBrowser browser;
        browser.setSource(QUrl(QStringLiteral("qrc") + folder + page));
        QTextDocument *document = browser.document();
        // A fixed layout width keeps the measured positions independent of the size of the
        // browser, which is not shown.
        document->setTextWidth(2000);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isImageFormat())
                    continue;
                ++pictures;
                const QString source = format.toImageFormat().name();
                const QImage picture(QLatin1Char(':') + QUrl(QStringLiteral("qrc") + folder + page).resolved(QUrl(source)).path());
                // A picture that fails to load has height 0 and would distort the gap worked out
                // below, so it is ruled out first.
                QVERIFY2(!picture.isNull(), qPrintable(page + QStringLiteral(": ") + source));
                // The line's own rectangle leaves the added spacing out: measure to the next block.
                const QRectF line = document->documentLayout()->blockBoundingRect(block);
                const QTextBlock next = block.next();
                // Measures from the picture's lower edge to the next block, or to the end of the
                // document after the last block. With the line at 100, a picture 200 high and the
                // next block at 316, 316 - 100 - 200 leaves 16, within the limit of 32.
                const qreal gap = (next.isValid() ? document->documentLayout()->blockBoundingRect(next).top()
                                                  : document->size().height())
                    - line.top() - picture.height();
                QVERIFY2(gap <= MaxGapBelowPicture,
                         qPrintable(QStringLiteral("%1: %2 is followed by %3 pixels of blank page").arg(page, source).arg(gap)));
            }
        }
    }
    // Without this the test would pass on help that has no pictures at all.
    QVERIFY(pictures > 0);
}

// An unknown name still brings up a viewer, so the reader gets an answer: the page names the
// document in quotes and the contents list stays empty.
void TestHelp::missingDocumentIsReported()
{
    HelpRouter router;
    QVERIFY(router.isHtmlHelpAvailable());
    router.showHelpFile(QStringLiteral("nosuch.chm"));
    QVERIFY(router.viewer()->browser()->toPlainText().contains(QStringLiteral("\"nosuch.chm\"")));
    QCOMPARE(router.viewer()->contents()->rowCount(), 0);
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
