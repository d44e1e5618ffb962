#include "settings/AboutBox.h"
#include "settings/HelpRouter.h"
#include "settings/HelpWindow.h"
#include "settings/PyramidGradient.h"
#include "ui/EffectLabel.h"

#include <QLabel>

#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Counts the key presses that reach a window's widgets.
class KeyCounter : public QObject
{
public:
    explicit KeyCounter(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    int presses = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window)
            ++presses;
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

// Linked with the program's version block, so this test file carries the program's version.
class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void showsVersionAndParticulars();
    void helpButtonOpensTheSameHelp();
    void boxAndItsHelpBothTakeInput();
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

// Help opened from the about box is the window the menus open, not modal: the box, active
// again, still closes by Escape while help is open, and keys reach help while the box is open.
void TestAboutBox::boxAndItsHelpBothTakeInput()
{
    HelpRouter router;
    bool helpModal = true;
    int keysInHelp = 0;
    bool forcedClosed = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<TAboutBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        box->BitBtn1->click();
        HelpWindow *viewer = router.viewer();
        QVERIFY(viewer && viewer->isVisible());
        helpModal = viewer->windowModality() != Qt::NonModal;
        // Keys come as the window system gives them, where a window a modal one blocks drops them.
        const auto counter = std::make_unique<KeyCounter>(viewer);
        QTest::keyClick(viewer->windowHandle(), Qt::Key_Down);
        keysInHelp = counter->presses;
        QTimer::singleShot(2000, box, [&forcedClosed, box] {
            forcedClosed = true;
            box->reject();
        });
        // The user comes back to the box (a click there gives it the focus) and presses Escape.
        box->windowHandle()->requestActivate();
        // Whether the box took the key decides, not the wait.
        static_cast<void>(QTest::qWaitFor([box] { return QGuiApplication::focusWindow() == box->windowHandle(); }, 1000));
        QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
    });
    ShowAbout(router);
    QVERIFY(!forcedClosed);
    QVERIFY(!helpModal);
    QVERIFY(keysInHelp > 0);
    QVERIFY(router.viewer()->isVisible());
    // From the menus afterwards: the same window, still not modal.
    ShowHelpFile(router);
    QCOMPARE(router.viewer()->windowModality(), Qt::NonModal);
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
