/*
 * Checks the shaded margin of the tray menu twice: first as numbers, then as painted pixels. The
 * gradient tests build a MarginGradient directly and inspect its bands and bevel line positions
 * without a window. The last test shows a real TrayPopupMenu, grabs it as an image and samples
 * single pixels, so it needs a platform that can expose windows.
 */
#include "ui/MarginGradient.h"
#include "app/TrayPopupMenu.h"

#include <QAction>
#include <QImage>
#include <QtTest>

class TrayMenuLookTest : public QObject
{
    Q_OBJECT

private slots:
    void gradientRunsFromTopToQuarter();
    void bandsCoverMarginWithoutGaps_data();
    void bandsCoverMarginWithoutGaps();
    void renderedMenuColours();
};

// Both the start colour handed to the gradient and the colour expected in the painted menu, so the
// menu's own colour must match it.
static const QColor LightBlue(80, 222, 248);

void TrayMenuLookTest::gradientRunsFromTopToQuarter()
{
    const MarginGradient gradient(QRect(0, 0, 70, 400), LightBlue);
    const auto bands = gradient.bands();
    QCOMPARE(bands.size(), MarginGradient::BandCount);
    QCOMPARE(bands.first().colour, LightBlue);
    // A quarter of each channel of LightBlue: 222 / 4 = 55.5 gives 55.
    QCOMPARE(bands.last().colour, QColor(20, 55, 62));
    // Rounded down, not to nearest: 255 / 4 = 63.75.
    QCOMPARE(MarginGradient::quarterOf(QColor(255, 3, 7)), QColor(63, 0, 1));
}

// Qt Test runs this first, then calls the test of the same name once per row.
void TrayMenuLookTest::bandsCoverMarginWithoutGaps_data()
{
    QTest::addColumn<QRect>("margin");
    QTest::newRow("even height") << QRect(0, 0, 70, 320);
    QTest::newRow("uneven height") << QRect(0, 0, 70, 333);
    QTest::newRow("lower than the band count") << QRect(0, 0, 70, 20);
    QTest::newRow("offset margin") << QRect(5, 7, 40, 100);
}

void TrayMenuLookTest::bandsCoverMarginWithoutGaps()
{
    QFETCH(QRect, margin);
    const MarginGradient gradient(margin, LightBlue);
    const auto bands = gradient.bands();
    QCOMPARE(bands.size(), MarginGradient::BandCount);

    int nextTop = margin.top();
    for (const auto &band : bands) {
        QCOMPARE(band.rect.top(), nextTop);
        // Zero is allowed: with fewer pixel rows than bands, some bands must be empty.
        QVERIFY(band.rect.height() >= 0);
        QCOMPARE(band.rect.left(), margin.left());
        // The right-most three columns belong to the bevel lines.
        QCOMPARE(band.rect.width(), margin.width() - 3);
        nextTop += band.rect.height();
    }
    // One past the last row: the offset margin starts at 7 and must end at 107.
    QCOMPARE(nextTop, margin.top() + margin.height());
    QCOMPARE(gradient.shadowLineX(), margin.left() + margin.width() - 2);
    QCOMPARE(gradient.highlightLineX(), margin.left() + margin.width() - 1);
}

void TrayMenuLookTest::renderedMenuColours()
{
    TrayPopupMenu menu;
    menu.setVersionText(QStringLiteral("1.0.0.2"));
    QAction *first = menu.addAction(QStringLiteral("Trigger again"));
    menu.addSeparator();
    QAction *checked = menu.addAction(QStringLiteral("Disabled All"));
    checked->setCheckable(true);
    checked->setChecked(true);
    QAction *last = menu.addAction(QStringLiteral("Exit"));
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(first);

    const QRect selectedRect = menu.actionGeometry(first);
    const QRect plainRect = menu.actionGeometry(last);
    QCOMPARE(selectedRect.left(), TrayPopupMenu::ItemIndent);

    const QImage image = menu.grab().toImage();
    // Holds at a device pixel ratio of 1, which lets widget coordinates below serve as image
    // coordinates.
    QCOMPARE(image.size(), menu.size());
    // Right end of each item, clear of caption and check mark.
    const QPoint selectedPixel(selectedRect.right() - 3, selectedRect.center().y());
    const QPoint plainPixel(plainRect.right() - 3, plainRect.center().y());
    QCOMPARE(image.pixelColor(selectedPixel), LightBlue);
    QCOMPARE(image.pixelColor(plainPixel), QColor(192, 192, 192));
    QCOMPARE(image.pixelColor(0, 0), LightBlue);
    // Bottom of the gradient, left of the product name's cell.
    const QColor bottom = image.pixelColor(66, image.height() - 1);
    // Limits just above the quarter colour (20, 55, 62), far below LightBlue.
    QVERIFY2(bottom.red() < 40 && bottom.green() < 80 && bottom.blue() < 90,
             qPrintable(bottom.name()));
}

QTEST_MAIN(TrayMenuLookTest)
#include "tst_traymenulook.moc"
