#include "DesktopSession.h"

#include "note/MemoForm.h"
#include "settings/SettingsFile.h"
#include "settings/UserSettings.h"
#include "ui/FormList.h"
#include "ui/WindowCompositing.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A note's translucency on an X server as the user sees it: with no compositor (openbox alone)
// and with one (xcompmgr, which also honours the window opacity a program sets), over a window
// of one known colour.
namespace {

constexpr int NoteIntensity = 128;
constexpr int ColourTolerance = 14;
const QColor Ground(255, 0, 0);
constexpr char OpacityProperty[] = "_NET_WM_WINDOW_OPACITY";

bool near(const QColor &seen, const QColor &expected)
{
    return qAbs(seen.red() - expected.red()) <= ColourTolerance && qAbs(seen.green() - expected.green()) <= ColourTolerance
        && qAbs(seen.blue() - expected.blue()) <= ColourTolerance;
}

QColor mixed(const QColor &note, const QColor &below, double alpha)
{
    auto part = [alpha](int n, int b) { return int(alpha * n + (1 - alpha) * b + 0.5); };
    return QColor(part(note.red(), below.red()), part(note.green(), below.green()), part(note.blue(), below.blue()));
}

} // namespace

class TestNoteTranslucency : public QObject
{
    Q_OBJECT

public:
    explicit TestNoteTranslucency(DesktopSession &desktop)
        : m_desktop(desktop)
    {
    }

private:
    DesktopSession &m_desktop;
    QTemporaryDir m_dir;
    FormList m_forms;
    std::unique_ptr<QWidget> m_ground;

    // The note's intensity strip, left of its rotated letters, as the screen shows it.
    QColor stripOnScreen(TfrmMemo *note) const
    {
        const QPoint point = note->Panel3->mapToGlobal(QPoint(4, note->Panel3->height() / 2));
        const QImage pixel = m_desktop.grabScreen(QRect(point, QSize(1, 1)));
        return pixel.isNull() ? QColor() : pixel.pixelColor(0, 0);
    }

    TfrmMemo *openNote() const
    {
        TfrmMemo *note = TfrmMemo::CreateInCorner(QStringLiteral("This is Internet Explorer Data"), true);
        return QTest::qWaitForWindowExposed(note) ? note : nullptr;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_DESKTOP(m_desktop);
        SettingsFileName = m_dir.filePath(QStringLiteral("purlnote.ini"));
        QFile settings(SettingsFileName);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Program]\nIntensity=" + QByteArray::number(NoteIntensity) + "\n");
        settings.close();
        // A window of one colour over the whole screen, below the notes.
        m_ground = std::make_unique<QWidget>();
        QPalette palette = m_ground->palette();
        palette.setColor(QPalette::Window, Ground);
        m_ground->setPalette(palette);
        m_ground->setAutoFillBackground(true);
        m_ground->setGeometry(QGuiApplication::primaryScreen()->geometry());
        m_ground->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_ground.get()));
    }

    void cleanup()
    {
        for (TFormBase *form : m_forms.forms())
            form->Release();
    }

    void cleanupTestCase() { m_ground.reset(); }

    // Where nothing composites the note asks for the window's opacity, as a compositor started
    // later would honour it, and the screen shows it solid.
    void solidWithoutCompositor()
    {
        QVERIFY(!WindowCompositing::isActive());
        TfrmMemo *note = openNote();
        QVERIFY(note);
        QVERIFY(!note->paintsOwnAlpha());
        QVERIFY(DesktopSession::waitFor([&] {
            return !m_desktop.property(note->windowHandle()->winId(), QLatin1String(OpacityProperty)).isEmpty();
        }));
        const QColor strip = note->Panel3->palette().color(QPalette::Window);
        QColor seen;
        QVERIFY2(DesktopSession::waitFor([&] { return near(seen = stripOnScreen(note), strip); }),
                 qPrintable(QStringLiteral("the screen shows %1 for the strip's %2").arg(seen.name(), strip.name())));
    }

    // With a compositor the note mixes with what lies below it by its intensity, once: it
    // paints its alpha itself and leaves the window's opacity alone.
    void blendedUnderCompositor()
    {
        QProcess compositor;
        compositor.setProcessEnvironment(m_desktop.environment());
        compositor.start(QStringLiteral("xcompmgr"), QStringList());
        QVERIFY(compositor.waitForStarted());
        const auto stop = qScopeGuard([&] {
            compositor.terminate();
            compositor.waitForFinished();
        });
        QVERIFY2(DesktopSession::waitFor([] { return WindowCompositing::isActive(); }), "xcompmgr took no compositing selection");

        TfrmMemo *note = openNote();
        QVERIFY(note);
        QVERIFY(note->paintsOwnAlpha());
        const QColor expected = mixed(note->Panel3->palette().color(QPalette::Window), Ground, NoteIntensity / 255.0);
        QColor seen;
        QVERIFY2(DesktopSession::waitFor([&] { return near(seen = stripOnScreen(note), expected); }),
                 qPrintable(QStringLiteral("the screen shows %1, the mix is %2").arg(seen.name(), expected.name())));
        QVERIFY(m_desktop.property(note->windowHandle()->winId(), QLatin1String(OpacityProperty)).isEmpty());

        // The strip moved by the user takes effect at once.
        note->PegtopTrackBar1->setValue(UserSettings::MaxIntensity);
        const QColor opaque = note->Panel3->palette().color(QPalette::Window);
        QVERIFY2(DesktopSession::waitFor([&] { return near(seen = stripOnScreen(note), opaque); }),
                 qPrintable(QStringLiteral("at full intensity the screen shows %1 for %2").arg(seen.name(), opaque.name())));
    }
};

DESKTOP_TEST_MAIN(TestNoteTranslucency, DesktopSession::Panel::None, {"import", "xcompmgr"})
#include "tst_notetranslucency.moc"
