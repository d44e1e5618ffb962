#include "DesktopSession.h"
#include "MainFormFixture.h"

#include "app/MainForm.h"
#include "links/EditLink.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

// The main window on a desktop with no tray (openbox alone), where it is a plain window with
// a task-bar button and minimises instead of hiding, as the window manager sees it.
namespace {

constexpr char AboveState[] = "_NET_WM_STATE_ABOVE";
constexpr uint MotifMinimiseFunction = 1u << 3; // MWM_FUNC_MINIMIZE
constexpr int SettleMs = 2000;

WId nativeId(const QWidget *window)
{
    return window->windowHandle()->winId();
}

// The functions a window's Motif hints offer (their second number), none without the hints.
uint motifFunctions(const QString &hints)
{
    const int equals = hints.indexOf(QLatin1Char('='));
    const QStringList parts = equals < 0 ? QStringList() : hints.mid(equals + 1).split(QLatin1Char(','));
    return parts.size() >= 2 ? parts[1].trimmed().toUInt(nullptr, 0) : 0;
}

} // namespace

class TestWithoutTray : public QObject
{
    Q_OBJECT

public:
    explicit TestWithoutTray(DesktopSession &desktop)
        : m_desktop(desktop)
    {
    }

private:
    DesktopSession &m_desktop;

    bool iconic(WId window) const
    {
        return m_desktop.property(window, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic"));
    }

private slots:
    // The close box minimises the window: its hints offer the window manager the minimise
    // function (mutter refuses a window without it). Minimised, it stays so when the first link
    // editor puts the program's windows on top, as the same X window.
    void closeMinimisesAndTheEditorLeavesItSo()
    {
        REQUIRE_DESKTOP(m_desktop);
        MainFormFixture fixture;
        QVERIFY(fixture.isValid());
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        TMainForm form;
        form.Timer1->stop(); // no browsers here
        form.show();
        const WId mainId = nativeId(&form);
        QVERIFY(DesktopSession::waitFor([&] { return m_desktop.frameExtents(mainId).has_value(); }));
        const QString hints = m_desktop.property(mainId, QStringLiteral("_MOTIF_WM_HINTS"));
        QVERIFY2(motifFunctions(hints) & MotifMinimiseFunction, qPrintable(hints));

        form.close();
        QVERIFY(DesktopSession::waitFor([&] { return iconic(mainId); }));
        {
            const LinkWindowsContext context{form.ADOTable1, form.LinkCache, form.TableChanges, form.Timer1,
                                             form.RadioButton1, form.RadioButton2, form.Edit1, form.Edit2};
            TEditLnk editor(context);
            editor.show();
            QVERIFY(DesktopSession::waitFor([&] {
                return m_desktop.property(mainId, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String(AboveState));
            }));
        }
        QTest::qWait(SettleMs);
        QCOMPARE(nativeId(&form), mainId);
        QVERIFY(iconic(mainId));
        QVERIFY(form.isMinimized());
        QCOMPARE(fixture.errors, QStringList());
    }
};

DESKTOP_TEST_MAIN(TestWithoutTray)
#include "tst_withouttray.moc"
