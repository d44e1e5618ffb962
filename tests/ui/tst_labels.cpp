/*
 * Checks two labels: one by the pixels it draws, the other by the addresses it agrees to open. The
 * drawing test renders onto a coloured ground, finds the bounds of the ink and looks at which
 * colours touch each edge. The address tests are driven by tables, first asking the rule directly
 * and then sending mouse events to a real label. During the click test, URL handlers send whatever
 * would be opened to a UrlRecorder instead of the desktop.
 */
#include "ui/EffectLabel.h"
#include "ui/WebLinkLabel.h"
#include "platform/Maker.h"

#include <QDesktopServices>
#include <QImage>
#include <QtTest>

// Stands in for the desktop's browser: records what a click would open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by the name "open", so it has to remain a slot that takes one
    // QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

class LabelsTest : public QObject
{
    Q_OBJECT

private slots:
    void effectLabelDrawsRaisedText();
    void openableWebAddress_data();
    void openableWebAddress();
    void clickOpensOnlyWebAddresses_data();
    void clickOpensOnlyWebAddresses();
};

void LabelsTest::effectLabelDrawsRaisedText()
{
    const QColor ground(0, 128, 0);
    EffectLabel label(QStringLiteral("Purlnote"));
    QFont font;
    font.setPixelSize(32);
    font.setBold(true);
    // Without smoothing, the ink keeps its pure colours, so the exact comparisons with red, white
    // and black below can hold.
    font.setStyleStrategy(QFont::NoAntialias);
    label.setFont(font);
    label.setTextColour(Qt::red);
    label.resize(415, 40);

    QImage image(label.size(), QImage::Format_RGB32);
    image.fill(ground);
    // Passing DrawChildren alone leaves out DrawWindowBackground, which would otherwise paint over
    // the green ground.
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    // The label paints no background, so the ground shows around the text; the
    // highlight sticks out up-left and the shadow down-right of the red text.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    bool sawRed = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == ground)
                continue;
            sawRed |= c == QColor(Qt::red);
            // The bounds start inverted, left at 415 and right at -1, so the first ink pixel
            // replaces both. If nothing is drawn they stay that way and right > left fails.
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    QVERIFY(sawRed);
    QVERIFY(right > left);
    QCOMPARE(image.pixelColor(0, image.height() - 1), ground);

    auto columnHas = [&](int x, const QColor &colour) {
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) == colour)
                return true;
        return false;
    };
    auto rowHas = [&](int y, const QColor &colour) {
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
        return false;
    };
    // Each outermost line of ink must show one edge colour and not the other: white at the left
    // and top, black at the right and bottom.
    QVERIFY(columnHas(left, Qt::white) && !columnHas(left, Qt::black));
    QVERIFY(columnHas(right, Qt::black) && !columnHas(right, Qt::white));
    QVERIFY(rowHas(top, Qt::white) && !rowHas(top, Qt::black));
    QVERIFY(rowHas(bottom, Qt::black) && !rowHas(bottom, Qt::white));
    // Centred across the label's width.
    QVERIFY2(std::abs((left + right) / 2 - image.width() / 2) <= 2,
             qPrintable(QStringLiteral("ink from %1 to %2").arg(left).arg(right)));
}

void LabelsTest::openableWebAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("openable");
    QTest::newRow("maker's address") << QString::fromLatin1(Maker::WebAddress) << true;
    QTest::newRow("http with path and query") << "http://example.org/a/b?c=d#e" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://EXAMPLE.ORG" << true;
    QTest::newRow("ftp") << "ftp://example.org/file" << false;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("mail") << "mailto:someone@example.org" << false;
    // This one has an accepted scheme but an empty host; the next has no scheme at all, since QUrl
    // reads it as a relative path.
    QTest::newRow("no host") << "http://" << false;
    QTest::newRow("relative") << "example.org/page" << false;
    QTest::newRow("empty") << "" << false;
}

void LabelsTest::openableWebAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, openable);
    QCOMPARE(WebLinkLabel::isOpenableWebAddress(QUrl(address)), openable);
}

void LabelsTest::clickOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    // The empty address is a marker: the test then skips setUrl and clicks the label with the
    // address it was built with.
    QTest::newRow("maker's address") << QString() << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("mail") << "mailto:someone@example.org" << false;
}

void LabelsTest::clickOpensOnlyWebAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);

    UrlRecorder recorder;
    // The refused schemes get handlers too, so a file or mail address opened by mistake is
    // recorded rather than passed to the desktop.
    const QStringList schemes{"http", "https", "file", "mailto"};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    // The handlers are global and point at the local recorder. The guard removes them even when a
    // failed check returns early, and being declared after the recorder it runs before the
    // recorder is destroyed.
    auto unregister = qScopeGuard([&] {
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    });

    WebLinkLabel label;
    QCOMPARE(label.text(), QString::fromLatin1(Maker::WebAddress));
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(label.toolTip(), QString::fromLatin1(Maker::CompanyName) + " web site");
    if (!address.isEmpty())
        label.setUrl(QUrl(address));
    // At 305 pixels wide, x = 10 falls inside the label and the release at x = 400 falls outside.
    label.resize(305, 41);

    // A press that leaves the label before release is no click.
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(400, 10));
    QVERIFY(recorder.opened.isEmpty());

    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(10, 10));
    if (opened)
        QCOMPARE(recorder.opened, QList<QUrl>{label.url()});
    else
        QVERIFY(recorder.opened.isEmpty());
}

QTEST_MAIN(LabelsTest)
#include "tst_labels.moc"
