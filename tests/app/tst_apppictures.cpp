#include <QImage>
#include <QtTest>

// The pictures are compiled into the program; a missing or undecodable one would leave
// the tray without an icon and the main window without its background.
class AppPicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void pictureLoads_data();
    void pictureLoads();
};

void AppPicturesTest::pictureLoads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("tray icon") << ":/app/purlnote-32.png" << QSize(32, 32);
    QTest::newRow("program icon") << ":/app/purlnote.png" << QSize(256, 256);
    QTest::newRow("main window picture") << ":/app/banner.jpg" << QSize(415, 188);
}

void AppPicturesTest::pictureLoads()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
}

QTEST_MAIN(AppPicturesTest)
#include "tst_apppictures.moc"
