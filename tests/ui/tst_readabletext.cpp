/*
 * Checks the contrast ratio between two colours, then the choice of text colour that builds on
 * readability against a ground. Both tests are table-driven and need no window.
 */
#include "ui/ReadableText.h"

#include <QTest>

class TestReadableText : public QObject
{
    Q_OBJECT

private slots:
    void contrast_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("either way") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("same") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
        // WCAG's worked value for #777777 on white.
        QTest::newRow("mid grey on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    }

    void contrast()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected ratios are rounded to two decimals, hence the tolerance: grey 0x77 on white
        // comes to about 4.478, which is within 0.01 of 4.48.
        QVERIFY2(qAbs(ReadableText::contrast(a, b) - ratio) < 0.01, qPrintable(QString::number(ReadableText::contrast(a, b))));
    }

    void on_data()
    {
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("shown");
        QTest::newRow("reads: kept") << QColor(Qt::white) << QColor(Qt::darkBlue) << QColor(Qt::darkBlue);
        // Text too close to its ground is replaced, not adjusted: near-white on near-white becomes
        // black, and the next row's dark pair becomes white.
        QTest::newRow("light on light") << QColor(252, 252, 252) << QColor(239, 240, 241) << QColor(Qt::black);
        QTest::newRow("dark on dark") << QColor(35, 38, 41) << QColor(60, 60, 60) << QColor(Qt::white);
    }

    void on()
    {
        QFETCH(QColor, ground);
        QFETCH(QColor, text);
        QFETCH(QColor, shown);
        QCOMPARE(ReadableText::on(ground, text), shown);
    }
};

QTEST_GUILESS_MAIN(TestReadableText)
#include "tst_readabletext.moc"
