/*
 * Checks how an address is cut from a browser's reply by the position of the first comma, counting
 * characters from 1. The address runs from character 2 to two before the comma.
 */
#include "watch/AddressRule.h"

#include <QTest>

class TestAddressRule : public QObject
{
    Q_OBJECT

private slots:
    void extract_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("address");

        QTest::newRow("browser layout") << R"("http://a.example/x","Title","more")" << "http://a.example/x";
        QTest::newRow("comma at 12 gives characters 2 to 10") << "\"123456789\",rest" << "123456789";
        QTest::newRow("one character") << "\"x\"," << "x";
        QTest::newRow("no comma") << "\"http://a.example/\"" << "";
        QTest::newRow("comma at 1") << ",abc" << "";
        QTest::newRow("comma at 2") << "\",abc" << "";
        // Here the range would be 2 to 1, so nothing is left.
        QTest::newRow("comma at 3") << "\"\",\"t\"" << "";
        QTest::newRow("empty reply") << "" << "";
        // The comma is character 17, so characters 2 to 15 remain and the "a" is dropped in the
        // closing quote's place.
        QTest::newRow("comma inside the address cuts it") << R"("http://h/path/a,b","T")" << "http://h/path/";
        QTest::newRow("other delimiters") << "[http://h/]," << "http://h/";
    }

    void extract()
    {
        QFETCH(QString, reply);
        QFETCH(QString, address);
        QCOMPARE(ExtractAddress(reply), address);
    }
};

QTEST_APPLESS_MAIN(TestAddressRule)
#include "tst_addressrule.moc"
