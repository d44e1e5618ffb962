#include "DesktopSession.h"
#include "MainFormFixture.h"
#include "app/MainForm.h"
#include "ui/FormList.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>

// The "Are you sure?" box of Exit as a window manager closes it: its close box and Alt+F4 go
// through the window manager (openbox) to the box as a close request (WM_DELETE_WINDOW) and
// count as Yes; Escape answers No.
class TestExitBox : public QObject
{
    Q_OBJECT

public:
    explicit TestExitBox(DesktopSession &desktop)
        : m_desktop(desktop)
    {
    }

private:
    static constexpr int TimeoutMs = 15000;

    DesktopSession &m_desktop;
    FormList m_forms;
    std::unique_ptr<MainFormFixture> m_fixture;

    // The screen point of the close button in the frame openbox gave `window`: the right end
    // of its title bar (title layout "NLIMC").
    QPoint closeButtonOf(QWidget *window) const
    {
        const std::optional<QMargins> frame = m_desktop.frameExtents(window->winId());
        if (!frame)
            return {};
        const QRect client(window->mapToGlobal(QPoint(0, 0)), window->size());
        return {client.right() + frame->right() - frame->top() / 2, client.top() - frame->top() / 2};
    }

private slots:
    void init()
    {
        REQUIRE_DESKTOP(m_desktop);
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
    }

    void cleanup() { m_fixture.reset(); }

    void closeRequestAnswers_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("ends");
        QTest::newRow("Escape") << QStringLiteral("escape") << false;
        QTest::newRow("Alt+F4") << QStringLiteral("alt+F4") << true;
        QTest::newRow("close box") << QStringLiteral("close box") << true;
    }

    void closeRequestAnswers()
    {
        QFETCH(QString, way);
        QFETCH(bool, ends);

        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // From inside the box's modal loop, once the window manager has given it the focus,
        // the key or click goes to the X server as a user's would.
        QString seen;
        bool timedOut = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || !box->isActiveWindow())
                return;
            poll.stop();
            seen = box->text();
            if (way == QLatin1String("close box")) {
                const QPoint button = closeButtonOf(box);
                m_desktop.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(button.x()),
                                                          QString::number(button.y()), QStringLiteral("click"),
                                                          QStringLiteral("1")});
            } else {
                m_desktop.run(QStringLiteral("xdotool"), {QStringLiteral("key"), way == QLatin1String("escape")
                                                                                      ? QStringLiteral("Escape")
                                                                                      : way});
            }
            // A box the request did not reach is answered No, so the test ends.
            QTimer::singleShot(TimeoutMs, box, [box, &timedOut] {
                timedOut = true;
                box->button(QMessageBox::No)->click();
            });
        });
        poll.start(20);
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &poll, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(QMessageBox::No)->click();
        });
        giveUp.start(2 * TimeoutMs);

        form.Exit3->trigger();
        QCOMPARE(seen, QStringLiteral("Are you sure?"));
        QVERIFY2(!timedOut, "the box did not answer the request");
        QCOMPARE(form.isVisible(), !ends);
        QCOMPARE(form.ExitRequested, ends);
    }
};

DESKTOP_TEST_MAIN(TestExitBox, DesktopSession::Panel::None, {"xdotool"})
#include "tst_exitbox.moc"
