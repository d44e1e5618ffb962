#include "DesktopSession.h"
#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "storedlinks_helper.h"

#include "app/MainForm.h"
#include "links/EditLink.h"
#include "links/TextForm.h"
#include "note/MemoForm.h"
#include "ui/FormList.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

// The program's windows on a real desktop (openbox with a tint2 tray and task bar along the
// top), as the window manager and the panel see them.
namespace {

constexpr char NotedPage[] = "http://127.0.0.1/noted";
constexpr char NoteCaption[] = "This is Internet Explorer Data";
constexpr char SkipTaskbarState[] = "_NET_WM_STATE_SKIP_TASKBAR";
constexpr int SettleMs = 2000;

QWidget *trayIconWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSys"))
            return window;
    }
    return nullptr;
}

// The X window behind a widget's window: Qt makes a new one when a stay-on-top hint changed
// since it was last shown, and the widget's own winId() keeps the old one.
WId nativeId(const QWidget *window)
{
    return window->windowHandle()->winId();
}

bool isPlain(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
        }
    }
    return true;
}

// Records each note window's caption as it is first shown.
class ShownCaptions : public QObject
{
public:
    ShownCaptions() { qApp->installEventFilter(this); }
    QStringList captions;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *note = qobject_cast<TfrmMemo *>(watched))
                captions << note->windowTitle();
        }
        return false;
    }
};

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

public:
    explicit TestDesktop(DesktopSession &desktop)
        : m_desktop(desktop)
    {
    }

private:
    DesktopSession &m_desktop;
    FormList m_forms;
    std::unique_ptr<MainFormFixture> m_fixture;

    std::unique_ptr<TMainForm> showMainForm()
    {
        auto form = std::make_unique<TMainForm>();
        form->Timer1->stop(); // no browsers here: the test opens the notes
        form->show();
        return form;
    }

    bool windowManaged(const QWidget *window) const
    {
        return DesktopSession::waitFor([&] {
            return !m_desktop.property(nativeId(window), QStringLiteral("_NET_FRAME_EXTENTS")).isEmpty();
        });
    }

    bool hasSkipTaskbar(const QWidget *window) const
    {
        return m_desktop.property(nativeId(window), QStringLiteral("_NET_WM_STATE")).contains(QLatin1String(SkipTaskbarState));
    }

    // The window manager may take the mark a moment after it manages the window.
    bool skipsTaskbar(const QWidget *window) const
    {
        return DesktopSession::waitFor([&] { return hasSkipTaskbar(window); }, SettleMs);
    }

    bool trayAvailable(bool wanted) const
    {
        return DesktopSession::waitFor([wanted] { return QSystemTrayIcon::isSystemTrayAvailable() == wanted; });
    }

private slots:
    void init()
    {
        REQUIRE_DESKTOP(m_desktop);
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
        StoredLinks::add(QLatin1String(NotedPage), QStringLiteral("the note"));
        QVERIFY(trayAvailable(true));
    }

    void cleanup()
    {
        stopWaitingForModals();
        for (TFormBase *form : m_forms.forms())
            form->Release();
        if (m_fixture)
            QCOMPARE(m_fixture->errors, QStringList());
        m_fixture.reset();
    }

    // Making the program's windows stay on top must leave Qt's own tray-icon window alone, or it
    // is re-created outside the tray and the tray shows an empty square until the next start.
    void trayPictureSurvivesTheLinkEditor()
    {
        auto form = showMainForm();
        QWidget *icon = nullptr;
        QRect iconArea;
        QImage before;
        // Docked in the panel and painted.
        QVERIFY2(DesktopSession::waitFor([&] {
                     icon = trayIconWindow();
                     if (!icon || !icon->isVisible())
                         return false;
                     iconArea = m_desktop.clientRect(nativeId(icon));
                     if (!iconArea.isValid() || iconArea.bottom() >= DesktopSession::PanelHeight)
                         return false;
                     before = m_desktop.grabScreen(iconArea);
                     return !before.isNull() && !isPlain(before);
                 }),
                 "the tray icon never showed in the panel");
        const WId docked = nativeId(icon);

        {
            const LinkWindowsContext context{form->ADOTable1, form->LinkCache, form->TableChanges, form->Timer1, form->RadioButton1,
                                             form->RadioButton2, form->Edit1,    form->Edit2};
            TEditLnk editor(context);
            editor.show();
            QVERIFY(windowManaged(&editor));
        }
        QTest::qWait(500);

        // The same window, still docked, still drawn, and outside any stay-on-top band.
        QCOMPARE(nativeId(icon), docked);
        QCOMPARE(m_desktop.clientRect(nativeId(icon)), iconArea);
        QVERIFY(!m_desktop.property(docked, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("_NET_WM_STATE_ABOVE")));
        const QImage after = m_desktop.grabScreen(iconArea);
        QVERIFY(!isPlain(after));
        QCOMPARE(after, before);
    }

    // The note's whole frame, title bar and close box included, lies in the screen's work area
    // (below the panel) in the chosen corner, and it shows with its own caption from the start.
    void noteFrameInsideWorkArea_data()
    {
        QTest::addColumn<bool>("rightCorner");
        QTest::newRow("top right") << true;
        QTest::newRow("top left") << false;
    }

    void noteFrameInsideWorkArea()
    {
        QFETCH(bool, rightCorner);
        auto form = showMainForm();
        form->RightCorner = rightCorner;
        const ShownCaptions shown;
        // Twice: the first note learns the frame the window manager gives notes.
        for (int round = 0; round < 2; ++round) {
            form->IENoteShown = false;
            form->CheckAddress(QLatin1String(NotedPage), true);
            TfrmMemo *note = form->IENote;
            QVERIFY(note);
            QVERIFY(windowManaged(note));
            const QRect work = m_desktop.workArea();
            QCOMPARE(work.top(), DesktopSession::PanelHeight);
            QRect frame;
            const bool inCorner = DesktopSession::waitFor([&] {
                frame = m_desktop.frameRect(nativeId(note));
                return frame.top() == work.top() && (rightCorner ? frame.right() == work.right() : frame.left() == work.left());
            }, SettleMs);
            QVERIFY2(inCorner && work.contains(frame),
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4 in work area %5,%6 %7x%8")
                                    .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                                    .arg(work.x()).arg(work.y()).arg(work.width()).arg(work.height())));
            QVERIFY(frame.height() > note->height()); // a title bar above the client area
        }
        QCOMPARE(shown.captions, QStringList(2, QLatin1String(NoteCaption)));
    }

    // With a tray, the program is reached through its icon: no window of it is on the task bar.
    void noTaskbarButtonsWithTray()
    {
        auto form = showMainForm();
        QVERIFY(windowManaged(form.get()));
        QVERIFY(skipsTaskbar(form.get()));

        form->CheckAddress(QLatin1String(NotedPage), true);
        QVERIFY(form->IENote);
        QVERIFY(windowManaged(form->IENote));
        QVERIFY(skipsTaskbar(form->IENote));

        bool managerSkips = false;
        const auto came = whenModal<TTextInputForm>([&](TTextInputForm *manager) {
            managerSkips = windowManaged(manager) && skipsTaskbar(manager);
            manager->close();
        });
        form->DataBaseClick();
        QVERIFY(*came);
        QVERIFY(managerSkips);
    }

    // Without a tray the main window is a plain window with its task-bar button, the only way
    // back to it; when a tray comes up it goes off the task bar.
    void mainWindowKeepsButtonWithoutTray()
    {
        m_desktop.stopPanel();
        QVERIFY(trayAvailable(false));
        auto form = showMainForm();
        QVERIFY(windowManaged(form.get()));
        QTest::qWait(SettleMs);
        QVERIFY(!hasSkipTaskbar(form.get()));
        QVERIFY(m_desktop.property(nativeId(form.get()), QStringLiteral("_NET_WM_WINDOW_TYPE")).contains(QLatin1String("_NET_WM_WINDOW_TYPE_NORMAL")));

        QVERIFY(m_desktop.startPanel());
        QVERIFY(DesktopSession::waitFor([&] { return form->isVisible() && skipsTaskbar(form.get()); }));
    }
};

DESKTOP_TEST_MAIN(TestDesktop, DesktopSession::Panel::Tint2, {"xwininfo", "import"})
#include "tst_desktop.moc"
