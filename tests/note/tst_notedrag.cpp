#include "DesktopSession.h"

#include "note/MemoForm.h"
#include "settings/SettingsFile.h"
#include "ui/FormList.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <optional>

// Text dragged out of a note into another program, on a real desktop: the pointer is driven
// from outside (xdotool) and the drop lands in a window of a second process.
namespace {

constexpr char NoteText[] = "dragged words and the rest";
constexpr char DraggedText[] = "dragged words";
constexpr QRect TargetArea(100, 400, 400, 200);

} // namespace

class TestNoteDrag : public QObject
{
    Q_OBJECT

public:
    explicit TestNoteDrag(DesktopSession &desktop)
        : m_desktop(desktop)
    {
    }

private:
    DesktopSession &m_desktop;
    FormList m_forms;
    QTemporaryDir m_dir;

    // Waits for a line the target prints that starts with `start`; gives the rest of it.
    static std::optional<QByteArray> waitForLine(QProcess &target, const QByteArray &start)
    {
        QByteArray said;
        std::optional<QByteArray> found;
        // As the program's own event loop does, objects deleted later go meanwhile. What was
        // found decides, not the wait.
        static_cast<void>(QTest::qWaitFor([&] {
            said += target.readAllStandardOutput();
            for (const QByteArray &line : said.split('\n')) {
                if (line.startsWith(start))
                    found = line.mid(start.size());
            }
            return found.has_value();
        }, DesktopSession::WaitMs));
        return found;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_DESKTOP(m_desktop);
        QVERIFY(m_dir.isValid());
        SettingsFileName = m_dir.filePath(QStringLiteral("purlnote.ini"));
    }

    // The other program asks for the text only once the drop is made, after the drag's own
    // loop has ended here; the text must still be there for it.
    void selectionArrivesInAnotherProgram()
    {
        QProcess target;
        target.setProcessEnvironment(m_desktop.environment());
        target.start(QStringLiteral(PURLNOTE_FIXTURE_DIR "/text_drop_target"),
                     {QString::number(TargetArea.x()), QString::number(TargetArea.y()),
                      QString::number(TargetArea.width()), QString::number(TargetArea.height())});
        QVERIFY(waitForLine(target, "shown"));

        TfrmMemo *note = TfrmMemo::CreateInCorner(QStringLiteral("Drag source"), true);
        QPlainTextEdit *memo = note->memoOne;
        memo->setPlainText(QLatin1String(NoteText));
        note->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(note));
        memo->setFocus();
        QTextCursor selection = memo->textCursor();
        selection.setPosition(0);
        selection.setPosition(int(std::strlen(DraggedText)), QTextCursor::KeepAnchor);
        memo->setTextCursor(selection);
        QTextCursor inside(memo->document());
        inside.setPosition(3);
        const QPoint from = memo->viewport()->mapToGlobal(memo->cursorRect(inside).center());
        const QPoint to = TargetArea.center();
        // Let the window manager settle both windows before the pointer moves; the press must
        // come to the active note.
        QTest::qWait(500);
        QVERIFY(QTest::qWaitForWindowActive(note));
        QVERIFY(memo->hasFocus());

        auto at = [](const QPoint &point) { return QStringList{QString::number(point.x()), QString::number(point.y())}; };
        QProcess pointer;
        pointer.setProcessEnvironment(m_desktop.environment());
        pointer.start(QStringLiteral("xdotool"),
                      QStringList{QStringLiteral("mousemove")} + at(from)
                          + QStringList{QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1"),
                                        QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousemove")}
                          + at(from + QPoint(-30, 30))
                          + QStringList{QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousemove")}
                          + at(to + QPoint(10, 10))
                          + QStringList{QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousemove")} + at(to)
                          + QStringList{QStringLiteral("sleep"), QStringLiteral("0.5"), QStringLiteral("mouseup"), QStringLiteral("1")});
        const std::optional<QByteArray> dropped = waitForLine(target, "dropped ");
        QVERIFY(pointer.state() == QProcess::NotRunning || pointer.waitForFinished(DesktopSession::WaitMs));
        QCOMPARE(pointer.exitCode(), 0);
        QVERIFY2(dropped, "the other program saw no drop");
        QCOMPARE(QString::fromUtf8(*dropped), QLatin1String(DraggedText));
        // The note keeps its text; the selection gave way to the caret.
        QCOMPARE(memo->toPlainText(), QLatin1String(NoteText));

        target.kill();
        target.waitForFinished();
        note->Release();
    }
};

DESKTOP_TEST_MAIN(TestNoteDrag, DesktopSession::Panel::None, {"xdotool"})
#include "tst_notedrag.moc"
