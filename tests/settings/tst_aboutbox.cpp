#include "settings/AboutBox.h"
#include "settings/HelpRouter.h"
#include "settings/HelpWindow.h"
#include "settings/PyramidGradient.h"
#include "ui/EffectLabel.h"

#include <QLabel>

#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

// Linked with the program's version block, so this test file carries the program's version.
class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void showsVersionAndParticulars();
    void helpButtonOpensTheSameHelp();
};

void TestAboutBox::showsVersionAndParticulars()
{
    HelpRouter router;
    TAboutBox box(router);
    QCOMPARE(box.windowTitle(), QStringLiteral("About"));
    QCOMPARE(box.size(), QSize(402, 288));
    QCOMPARE(box.LabelEffect1->text(), QStringLiteral("Purlnote"));
    QCOMPARE(box.LabelEffect2->text(), QStringLiteral("Ver  1.0.0.2"));
    const QStringList lines = box.LabelEffect3->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[1], QStringLiteral("the link is  on FireFox/IE"));
    QVERIFY(lines[2].startsWith(QStringLiteral("By ")));
    QVERIFY(!box.ProgramIcon->pixmap().isNull());
    QCOMPARE(box.JvGradient1->geometry(), box.rect());
    // No help window until asked for.
    QVERIFY(router.viewer() == nullptr);
}

void TestAboutBox::helpButtonOpensTheSameHelp()
{
    HelpRouter router;
    ShowHelpFile(router);
    HelpWindow *viewer = router.viewer();
    QVERIFY(viewer);
    viewer->browser()->setSource(QUrl(QStringLiteral("qrc:/help/purlnote.chm/files.html")));

    TAboutBox box(router);
    box.BitBtn1->click();
    QCOMPARE(router.viewer(), viewer);
    QCOMPARE(viewer->browser()->source(), HelpWindow::defaultTopic(QStringLiteral("purlnote.chm")));
    QVERIFY(viewer->isVisible());
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
