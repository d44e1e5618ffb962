/*
 * Checks applicationTitle() against a table of paths: the title is the file name up to its first
 * dot, with the first letter kept and later ones lowered.
 */
#include "platform/AppTitle.h"

#include <QtTest>

class TestAppTitle : public QObject
{
    Q_OBJECT

private slots:
    void title_data();
    void title();
};

void TestAppTitle::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/usr/bin/purlnote" << "purlnote";
    QTest::newRow("first letter kept") << "/opt/Purlnote" << "Purlnote";
    QTest::newRow("later letters lowered") << "/opt/PURLNOTE" << "Purlnote";
    QTest::newRow("cut at the first dot") << "/opt/PurlNote.tar.gz" << "Purlnote";
    QTest::newRow("dot in the folder ignored") << "/opt/my.apps/purl" << "purl";
    QTest::newRow("no folder") << "Purl2Go" << "Purl2go";
    // C3 89 is the UTF-8 form of a capital E with acute and C3 A9 the small one, so only the last
    // letter changes.
    QTest::newRow("non-ASCII letters") << QString::fromUtf8("/opt/\xC3\x89T\xC3\x89") << QString::fromUtf8("\xC3\x89t\xC3\xA9");
    // Nothing stands before the first dot, so the title is empty.
    QTest::newRow("leading dot") << "/opt/.hidden" << "";
}

void TestAppTitle::title()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(applicationTitle(path), expected);
}

QTEST_GUILESS_MAIN(TestAppTitle)
#include "tst_apptitle.moc"
