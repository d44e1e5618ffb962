#include "DesktopSession.h"
#include "MainFormFixture.h"
#include "ModalDriver.h"
#include "StoredLinks.h"

#include "app/MainForm.h"
#include "links/EditLink.h"
#include "links/TextForm.h"
#include "note/MemoForm.h"
#include "settings/AboutBox.h"
#include "ui/ShowRule.h"
#include "ui/FormList.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QSystemTrayIcon>
#include <QTest>

#include <cstdlib>
#include <memory>

// The program's windows on a real desktop (openbox with a tint2 tray and task bar along the
// top), as the window manager and the panel see them.
namespace {

constexpr char NotedPage[] = "http://127.0.0.1/noted";
constexpr char NoteCaption[] = "This is Internet Explorer Data";
constexpr char SkipTaskbarState[] = "_NET_WM_STATE_SKIP_TASKBAR";
constexpr char AboveState[] = "_NET_WM_STATE_ABOVE";
// Where tint2 draws its task buttons, left of the tray.
constexpr QRect TaskArea(0, 0, 900, DesktopSession::PanelHeight);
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

// The X window behind each widget as its Show event comes, just before it is mapped.
class ShownIds : public QObject
{
public:
    ShownIds() { qApp->installEventFilter(this); }
    QHash<const QObject *, WId> ids;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && widget->windowHandle())
                ids.insert(watched, nativeId(widget));
        }
        return false;
    }
};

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

    bool hasState(WId window, const char *state) const
    {
        return DesktopSession::waitFor([&] {
            return m_desktop.property(window, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String(state));
        }, SettleMs);
    }

    LinkWindowsContext context(TMainForm &form) const
    {
        return {form.ADOTable1, form.LinkCache, form.TableChanges, form.Timer1, form.RadioButton1,
                form.RadioButton2, form.Edit1, form.Edit2};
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
        // A test that failed with the panel away leaves it to the next one as it found it.
        if (m_desktop.isRunning() && m_desktop.workArea().top() != DesktopSession::PanelHeight)
            QVERIFY(m_desktop.startPanel());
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

    // The link editor puts the program's windows in the stay-on-top band where they are: the
    // same X windows, their marks kept; a window first shown later is mapped once, already in
    // the band and off the task bar.
    void editorPutsWindowsOnTopInPlace()
    {
        const ShownIds shown;
        auto form = showMainForm();
        QVERIFY(windowManaged(form.get()));
        QVERIFY(skipsTaskbar(form.get()));
        const WId mainId = nativeId(form.get());
        QCOMPARE(shown.ids.value(form.get()), mainId);
        {
            TEditLnk editor(context(*form));
            editor.show();
            QVERIFY(windowManaged(&editor));
            QCOMPARE(nativeId(form.get()), mainId);
            QVERIFY(hasState(mainId, AboveState));
            QVERIFY(hasState(mainId, SkipTaskbarState));
        }
        QTest::qWait(500);
        const QImage tasksBefore = m_desktop.grabScreen(TaskArea);
        QDialog later;
        later.setWindowTitle(QStringLiteral("Shown after the editor"));
        ShowRule::follow(&later); // as the program follows the windows it makes
        later.show();
        QVERIFY(windowManaged(&later));
        QCOMPARE(nativeId(&later), shown.ids.value(&later));
        QVERIFY(hasState(nativeId(&later), AboveState));
        QVERIFY(hasState(nativeId(&later), SkipTaskbarState));
        QTest::qWait(SettleMs);
        QCOMPARE(m_desktop.grabScreen(TaskArea), tasksBefore); // no task-bar button came
        QCOMPARE(nativeId(form.get()), mainId);
    }

    // The tests from here on take the panel away, after the ones above have shown the tray
    // icon: Qt's tray tracking sees a tray go only once the program has had an icon in one.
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

    // A note opened while no panel is up moves below the panel that starts later, in its corner.
    void noteFollowsAPanelStartedLater()
    {
        m_desktop.stopPanel();
        QVERIFY(DesktopSession::waitFor([&] {
            return m_desktop.workArea().top() == 0 && QGuiApplication::primaryScreen()->availableGeometry().top() == 0;
        }));
        auto form = showMainForm();
        form->RightCorner = true;
        form->CheckAddress(QLatin1String(NotedPage), true);
        TfrmMemo *note = form->IENote;
        QVERIFY(note);
        QVERIFY(windowManaged(note));
        auto inCorner = [&](int top) {
            return DesktopSession::waitFor([&] {
                const QRect frame = m_desktop.frameRect(nativeId(note));
                return frame.top() == top && frame.right() == m_desktop.workArea().right();
            });
        };
        QVERIFY(inCorner(0));
        QVERIFY(m_desktop.startPanel());
        QVERIFY2(inCorner(DesktopSession::PanelHeight),
                 qPrintable(QStringLiteral("note frame at y=%1").arg(m_desktop.frameRect(nativeId(note)).top())));
    }

    // The about box stays centred on the area the panels leave free when one comes or goes.
    void aboutBoxFollowsThePanel()
    {
        auto form = showMainForm();
        QRect before;
        QRect after;
        const auto came = whenModal<TAboutBox>([&](TAboutBox *box) {
            if (DesktopSession::waitFor([&] { return m_desktop.frameExtents(nativeId(box)).has_value(); })) {
                QTest::qWait(500);
                before = m_desktop.frameRect(nativeId(box));
                m_desktop.stopPanel();
                DesktopSession::waitFor([&] {
                    after = m_desktop.frameRect(nativeId(box));
                    return after != before;
                }, SettleMs);
            }
            box->reject();
        });
        form->About1Click();
        QVERIFY(*came);
        QVERIFY(before.isValid());
        QCOMPARE(after.size(), before.size());
        const QRect work = m_desktop.workArea();
        QCOMPARE(work.top(), 0);
        QVERIFY2(std::abs(after.center().y() - work.center().y()) <= 1 && std::abs(after.center().x() - work.center().x()) <= 1,
                 qPrintable(QStringLiteral("frame centred at %1,%2").arg(after.center().x()).arg(after.center().y())));
    }
};

DESKTOP_TEST_MAIN(TestDesktop, DesktopSession::Panel::Tint2, {"xwininfo", "import"})
#include "tst_desktop.moc"
