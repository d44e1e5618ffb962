/*
 * Runs the memo form through Qt Test, with real windows, synthetic mouse clicks and a settings
 * file in a temporary directory. Each test builds its forms through a class variable, drives them
 * by their public widgets and compares the resulting fonts, colours, opacity, names or cursors.
 * Drags are caught by a runner set on the form's drop source, which stands in for the platform's
 * drag loop and lets a test look at the drag or act in the middle of it. The settings file has to
 * be written before a form is created, since creation already applies it. Forms leave the form
 * list on release but are destroyed later by a deferred delete, so the code after each test sends
 * those deletes and checks that the list is empty.
 */
#include "ui/FormList.h"
#include "note/MemoForm.h"
#include "ui/TextDropSource.h"
#include "ui/WindowsColor.h"
#include "platform/AppError.h"
#include "settings/SettingsFile.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

namespace {

// Filled by the runner from recordDrags. The count tells "no drag" from "a drag with empty text";
// text and allowed hold the values of the latest drag.
struct DragRecord
{
    int count = 0;
    QString text;
    Qt::DropActions allowed;
};

} // namespace

class TestMemoForm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, and init and cleanup around every test function and every
    // data row. A slot ending in _data supplies the rows for the slot with the same name.
    void initTestCase();
    void init();
    void cleanup();

    void defaultsWithoutSettingsFile();
    void intensity_data();
    void intensity();
    void fontFromSettings();
    void windowsColor_data();
    void windowsColor();
    void upDownStopsAtItsBound();
    void activationReappliesSettings();
    void formNames();
    void classVariableCreatesEitherClass();
    void textDrag_data();
    void textDrag();
    void dragCursors();
    void platformDragReturns();
    void releaseWhileBusy_data();
    void releaseWhileBusy();

private:
    TfrmMemo *createMemo();
    void writeSettings(const QByteArray &content);
    // Text in memoOne, the window active and memoOne focused or not.
    void prepareMemo(TfrmMemo *memo, bool focused);
    // The anchor goes to start and the caret to end, so a later collapse to the start is a visible
    // caret move, not just a lost selection.
    static void select(QPlainTextEdit *edit, int start, int end);
    // The result is in viewport coordinates, so clicks must be sent to edit->viewport(), not to
    // the edit.
    static QPoint pointAt(QPlainTextEdit *edit, int position);
    DragRecord *recordDrags(TfrmMemo *memo);

    // Forms show up here even though the tests create them with null arguments. The list gives the
    // tests their view of creation order, names and pending releases.
    FormList m_forms;
    QTemporaryDir m_dir;
    // A member and not a local, because the runner installed on a form writes to it and the form
    // lives on until cleanup.
    DragRecord m_drags;
};

void TestMemoForm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Must happen before the first form is created, so that no test reads or writes settings
    // outside the temporary directory.
    SettingsFileName = m_dir.filePath(QStringLiteral("purlnote.ini"));
}

// Without the file a form starts from its built-in defaults, so a test that writes no settings is
// not affected by the one before it. ShowRecordList is static and outlives a test;
// releaseWhileBusy stores a lambda there that refers to its locals, so it is cleared here before
// the next test can trigger it.
void TestMemoForm::init()
{
    QFile::remove(SettingsFileName);
    m_drags = DragRecord();
    TfrmMemo::ShowRecordList = nullptr;
}

void TestMemoForm::cleanup()
{
    for (TFormBase *form : m_forms.forms())
        form->Release();
    // No event loop runs between tests, so the deferred deletes are sent by hand. Naming the event
    // type is what makes Qt deliver them here, for all receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_forms.count(), 0);
}

// The static_cast relies on TfrmMemo::Class() creating a TfrmMemo; classVariableCreatesEitherClass
// checks that with qobject_cast. The memo comes back already shown.
TfrmMemo *TestMemoForm::createMemo()
{
    TFormBaseClass memoClass = TfrmMemo::Class();
    return static_cast<TfrmMemo *>(memoClass.CreateInstance(nullptr, nullptr));
}

void TestMemoForm::writeSettings(const QByteArray &content)
{
    QFile file(SettingsFileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The window has to be active before the focus is set, because a widget in an inactive window does
// not hold the application's focus. For the unfocused case Edit1 takes the focus away from
// memoOne. The text puts the lines at positions 0, 11 and 23, which the tests use for their
// selections and clicks.
void TestMemoForm::prepareMemo(TfrmMemo *memo, bool focused)
{
    memo->memoOne->setPlainText(QStringLiteral("first line\nsecond line\nthird line"));
    memo->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(memo));
    if (focused)
        memo->memoOne->setFocus();
    else
        memo->Edit1->setFocus();
    QCOMPARE(memo->memoOne->hasFocus(), focused);
}

void TestMemoForm::select(QPlainTextEdit *edit, int start, int end)
{
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

QPoint TestMemoForm::pointAt(QPlainTextEdit *edit, int position)
{
    // A separate cursor on the document is moved, so the edit's own caret and selection stay as
    // the test set them.
    QTextCursor cursor(edit->document());
    cursor.setPosition(position);
    return edit->cursorRect(cursor).center();
}

DragRecord *TestMemoForm::recordDrags(TfrmMemo *memo)
{
    // The runner returns at once with CopyAction, as if a target had accepted the text, so no
    // platform drag loop starts.
    memo->DropSource1->setRunner([this](QDrag &drag, Qt::DropActions allowed, Qt::DropAction) {
        ++m_drags.count;
        m_drags.text = drag.mimeData()->text();
        m_drags.allowed = allowed;
        return Qt::CopyAction;
    });
    return &m_drags;
}

void TestMemoForm::defaultsWithoutSettingsFile()
{
    TfrmMemo *memo = createMemo();
    QVERIFY(memo->isVisible());
    QVERIFY(memo->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(memo->windowFlags() & Qt::WindowType_Mask, Qt::Tool);

    const QFont font = memo->memoOne->font();
    QCOMPARE(font.family(), QStringLiteral("Tahoma"));
    QCOMPARE(font.pointSize(), 12);
    QVERIFY(font.bold());
    QVERIFY(!font.italic());
    QCOMPARE(memo->memoOne->palette().color(QPalette::Text),
             QGuiApplication::palette().color(QPalette::WindowText));
    QCOMPARE(memo->memoOneCharset(), 177);
    QCOMPARE(memo->PegtopTrackBar1->value(), 255);
    QCOMPARE(memo->AlphaBlendValue(), 255);
    QCOMPARE(memo->windowOpacity(), 1.0);

    // Closing only hides the memo: it stays in the list, and it takes Release to remove it.
    memo->close();
    QVERIFY(!memo->isVisible());
    QCOMPARE(m_forms.forms(), QList<TFormBase *>{memo});
}

void TestMemoForm::intensity_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("alpha");

    QTest::newRow("below the range") << QByteArray("10") << 50;
    QTest::newRow("above the range") << QByteArray("400") << 255;
    QTest::newRow("inside the range") << QByteArray("128") << 128;
    QTest::newRow("lowest") << QByteArray("50") << 50;
    // Text that is no number gives the default of 255. Were it read as 0, the lower bound would
    // turn it into 50.
    QTest::newRow("not a number") << QByteArray("dim") << 255;
}

void TestMemoForm::intensity()
{
    QFETCH(QByteArray, value);
    QFETCH(int, alpha);
    writeSettings("[Program]\nIntensity=" + value + "\n");

    TfrmMemo *memo = createMemo();
    QCOMPARE(memo->PegtopTrackBar1->value(), alpha);
    QCOMPARE(memo->AlphaBlendValue(), alpha);
    // Opacity is a fraction, for example 128 / 255 = 0.50196, so it is scaled back and rounded
    // before the comparison.
    QCOMPARE(qRound(memo->windowOpacity() * 255), alpha);
}

void TestMemoForm::fontFromSettings()
{
    // Style 0x10E: italic, underline and strike-out; the bit above the low byte is ignored.
    writeSettings("[Font]\nName=Arial\nCharSet=434\nColor=$FF\nSize=20\nStyle=270\n");

    TfrmMemo *memo = createMemo();
    const QFont font = memo->memoOne->font();
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    QCOMPARE(font.pointSize(), 20);
    QVERIFY(!font.bold());
    QVERIFY(font.italic());
    QVERIFY(font.underline());
    QVERIFY(font.strikeOut());
    // Only the low byte of the character set counts: 434 - 256 = 178.
    QCOMPARE(memo->memoOneCharset(), 178);
    // $FF has its set bits in the lowest byte, which is red in the blue-green-red order.
    QCOMPARE(memo->memoOne->palette().color(QPalette::Text), QColor(255, 0, 0));
}

void TestMemoForm::windowsColor_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("red") << qint32(0x0000FF) << QColor(255, 0, 0);
    QTest::newRow("blue") << qint32(0xFF0000) << QColor(0, 0, 255);
    // 0x33 is blue, 0x66 green and 0x99 red, so the bytes come out reversed in QColor. Three
    // different values show a swap that pure red or blue could miss.
    QTest::newRow("mixed, bytes in blue-green-red order") << qint32(0x336699) << QColor(0x99, 0x66, 0x33);
    QTest::newRow("clAqua") << WindowsColor::clAqua << QColor(0, 255, 255);
    QTest::newRow("clWindowText") << WindowsColor::clWindowText << QColor(Qt::darkRed);
    QTest::newRow("clCaptionText") << WindowsColor::clCaptionText << QColor(Qt::darkCyan);
    QTest::newRow("clBtnFace") << qint32(0x8000000Fu) << QColor(Qt::yellow);
    QTest::newRow("only the low byte picks the system colour") << qint32(0x8000010Fu) << QColor(Qt::yellow);
    // An index without a palette role falls back to the WindowText colour.
    QTest::newRow("unknown system colour") << qint32(0x80000040u) << QColor(Qt::darkRed);
}

void TestMemoForm::windowsColor()
{
    QFETCH(qint32, value);
    QFETCH(QColor, expected);
    // Each role gets a colour of its own, so a lookup in the wrong role fails whatever the desktop
    // theme is.
    QPalette palette;
    palette.setColor(QPalette::WindowText, Qt::darkRed);
    palette.setColor(QPalette::HighlightedText, Qt::darkCyan);
    palette.setColor(QPalette::Button, Qt::yellow);
    QCOMPARE(WindowsColor::toQColor(value, palette), expected);
}

void TestMemoForm::upDownStopsAtItsBound()
{
    TfrmMemo *memo = createMemo();
    QToolButton *up = memo->UpDown1->upButton();
    // Fifty clicks take the font from 12 to 62 points and the position to its bound of 100; the
    // 51st must change neither. The click down then gives 61 at once, so the extra click was not
    // stored up.
    for (int click = 0; click < 51; ++click)
        QTest::mouseClick(up, Qt::LeftButton);
    QCOMPARE(memo->memoOne->font().pointSize(), 12 + 50);
    QCOMPARE(memo->UpDown1->position(), 100);

    QTest::mouseClick(memo->UpDown1->downButton(), Qt::LeftButton);
    QCOMPARE(memo->memoOne->font().pointSize(), 61);
}

void TestMemoForm::activationReappliesSettings()
{
    writeSettings("[Program]\nIntensity=100\n[Font]\nSize=14\n");
    TfrmMemo *memo = createMemo();
    memo->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(memo));

    QTest::mouseClick(memo->UpDown1->upButton(), Qt::LeftButton);
    // Goes through the slider's own action, as a user's page step does. The step size is left
    // open: the value only has to rise above 100 and match the form's alpha.
    memo->PegtopTrackBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(memo->memoOne->font().pointSize(), 15);
    QCOMPARE(memo->AlphaBlendValue(), memo->PegtopTrackBar1->value());
    QVERIFY(memo->AlphaBlendValue() > 100);

    // A second window takes the activation away, so that the memo gets a new activation event.
    // That event must put back 14 points and 100 from the file, dropping the changes made by hand.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    memo->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(memo));

    QCOMPARE(memo->memoOne->font().pointSize(), 14);
    QCOMPARE(memo->PegtopTrackBar1->value(), 100);
    QCOMPARE(memo->AlphaBlendValue(), 100);
}

void TestMemoForm::formNames()
{
    TfrmMemo *first = createMemo();
    TfrmMemo *second = createMemo();
    TfrmMemo *third = createMemo();
    QCOMPARE(first->objectName(), QStringLiteral("frmMemo"));
    QCOMPARE(second->objectName(), QStringLiteral("frmMemo_1"));
    QCOMPARE(third->objectName(), QStringLiteral("frmMemo_2"));

    // The names become free on release, before any deferred delete has run. The next memos take
    // the lowest free ones, "frmMemo" and "frmMemo_1", while third keeps "frmMemo_2". The list
    // follows creation order, so third now comes first.
    first->Release();
    second->Release();
    TfrmMemo *again = createMemo();
    TfrmMemo *gap = createMemo();
    QCOMPARE(again->objectName(), QStringLiteral("frmMemo"));
    QCOMPARE(gap->objectName(), QStringLiteral("frmMemo_1"));
    QCOMPARE(m_forms.forms(), (QList<TFormBase *>{third, again, gap}));

    // Form and component names are matched without regard to case. An unknown form or component
    // gives a null pointer, but a path without a dot is an error and throws.
    QCOMPARE(m_forms.find(QStringLiteral("FRMMEMO")), again);
    QCOMPARE(m_forms.findFormComponent(QStringLiteral("frmMemo.memoOne")), again->memoOne);
    QCOMPARE(m_forms.findFormComponent(QStringLiteral("FRMMEMO.EDIT1")), again->Edit1);
    QCOMPARE(m_forms.findFormComponent(QStringLiteral("frmMemo_2.Edit1")), third->Edit1);
    QCOMPARE(m_forms.findFormComponent(QStringLiteral("frmMemo.LoadList1")), again->LoadList1);
    QCOMPARE(m_forms.findFormComponent(QStringLiteral("frmMemo.nothing")), nullptr);
    QCOMPARE(m_forms.findFormComponent(QStringLiteral("frmMemo_9.memoOne")), nullptr);
    QVERIFY_THROWS_EXCEPTION(AppError, m_forms.findFormComponent(QStringLiteral("frmMemo")));
}

void TestMemoForm::classVariableCreatesEitherClass()
{
    // The same variable holds first the base class and then the memo class; what it creates
    // follows its current value. The plain form stays hidden, while the memo shows itself.
    TFormBaseClass formClass = TFormBase::Class();
    TFormBase *plain = formClass.CreateInstance(nullptr, nullptr);
    QVERIFY(!qobject_cast<TfrmMemo *>(plain));
    QVERIFY(!plain->isVisible());

    formClass = TfrmMemo::Class();
    auto *memo = qobject_cast<TfrmMemo *>(formClass.CreateInstance(nullptr, nullptr));
    QVERIFY(memo);
    QVERIFY(memo->isVisible());
    QCOMPARE(m_forms.forms(), (QList<TFormBase *>{plain, memo}));
}

void TestMemoForm::textDrag_data()
{
    // An empty dragged text marks a row where no drag may start. A drag needs a selection, the
    // focus in memoOne and the left button; the last three rows each take away one of these.
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("dragged");

    QTest::newRow("selection, focused") << 0 << 5 << true << Qt::LeftButton << QStringLiteral("first");
    // Position 6 is "line" in the first line and 17 is the end of "second" (11 + 6). The line
    // break must arrive as a newline, not as the paragraph separator that
    // QTextCursor::selectedText() returns.
    QTest::newRow("selection over lines") << 6 << 17 << true << Qt::LeftButton
                                          << QStringLiteral("line\nsecond");
    QTest::newRow("no selection") << 3 << 3 << true << Qt::LeftButton << QString();
    QTest::newRow("not focused") << 0 << 5 << false << Qt::LeftButton << QString();
    QTest::newRow("right button") << 0 << 5 << true << Qt::RightButton << QString();
}

void TestMemoForm::textDrag()
{
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(bool, focused);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, dragged);

    TfrmMemo *memo = createMemo();
    prepareMemo(memo, focused);
    const DragRecord *drags = recordDrags(memo);
    select(memo->memoOne, selectionStart, selectionEnd);

    // A press in the third line, away from every selection.
    const int clickPosition = memo->memoOne->document()->findBlockByNumber(2).position() + 4;
    // A click without any movement is enough: the press itself starts the drag. The click position
    // is 23 + 4 = 27, so a caret found there shows that the edit handled the press.
    QTest::mouseClick(memo->memoOne->viewport(), button, {}, pointAt(memo->memoOne, clickPosition));

    const QTextCursor cursor = memo->memoOne->textCursor();
    if (dragged.isEmpty()) {
        QCOMPARE(drags->count, 0);
        if (button == Qt::LeftButton) {
            // The edit got the press: the caret moved there.
            QVERIFY(!cursor.hasSelection());
            QCOMPARE(cursor.position(), clickPosition);
        }
        // In the unfocused row it is this click that brings the focus to memoOne.
        QVERIFY(memo->memoOne->hasFocus());
        return;
    }
    QCOMPARE(drags->count, 1);
    QCOMPARE(drags->text, dragged);
    QCOMPARE(drags->allowed, Qt::DropActions(Qt::CopyAction));
    // Collapsed to its start; the press never reached the edit.
    QVERIFY(!cursor.hasSelection());
    QCOMPARE(cursor.position(), selectionStart);
}

void TestMemoForm::dragCursors()
{
    TfrmMemo *memo = createMemo();
    prepareMemo(memo, true);
    QMap<Qt::DropAction, QImage> pictures;
    // The cursor pictures exist only on the QDrag, so they are copied out while the runner has it.
    // Link and ignore are asked for too, as both must show the "no accept" picture.
    memo->DropSource1->setRunner([&pictures](QDrag &drag, Qt::DropActions, Qt::DropAction) {
        for (Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction, Qt::IgnoreAction})
            pictures[action] = drag.dragCursor(action).toImage();
        return Qt::IgnoreAction;
    });
    select(memo->memoOne, 0, 5);
    QTest::mouseClick(memo->memoOne->viewport(), Qt::LeftButton, {}, pointAt(memo->memoOne, 2));

    const QCursor copy = memo->screenCursor(TfrmMemo::crDragCopyText);
    QCOMPARE(copy.shape(), Qt::BitmapCursor);
    QCOMPARE(copy.pixmap().size(), QSize(32, 32));
    for (int slot : {TfrmMemo::crDragMoveText, TfrmMemo::crDragNoAcceptText})
        QVERIFY(memo->screenCursor(slot).pixmap().toImage() != copy.pixmap().toImage());

    const auto pictureOf = [memo](int slot) {
        return TextDropSource::centredOnHotSpot(memo->screenCursor(slot)).toImage();
    };
    QCOMPARE(pictures.value(Qt::CopyAction), pictureOf(TfrmMemo::crDragCopyText));
    QCOMPARE(pictures.value(Qt::MoveAction), pictureOf(TfrmMemo::crDragMoveText));
    QCOMPARE(pictures.value(Qt::LinkAction), pictureOf(TfrmMemo::crDragNoAcceptText));
    QCOMPARE(pictures.value(Qt::IgnoreAction), pictureOf(TfrmMemo::crDragNoAcceptText));

    // Drag managers centre the picture under the mouse: the centre must be the hot spot.
    const QImage source = copy.pixmap().toImage();
    const QImage centred = pictures.value(Qt::CopyAction);
    QCOMPARE(centred.pixelColor(centred.width() / 2, centred.height() / 2),
             source.pixelColor(copy.hotSpot()));
    // An opaque pixel at the hot spot gives the comparison above its meaning; two transparent
    // pixels would match wherever the picture was centred.
    QVERIFY(source.pixelColor(copy.hotSpot()).alpha() == 255);
}

// No runner is set, so the drop source takes its default way through the platform. The click must
// return and leave the caret at 6, the start of the selection; a press passed on to the edit would
// have put it at 20.
void TestMemoForm::platformDragReturns()
{
    TfrmMemo *memo = createMemo();
    prepareMemo(memo, true);
    select(memo->memoOne, 6, 10);
    QTest::mouseClick(memo->memoOne->viewport(), Qt::LeftButton, {}, pointAt(memo->memoOne, 20));
    QVERIFY(!memo->memoOne->textCursor().hasSelection());
    QCOMPARE(memo->memoOne->textCursor().position(), 6);
}

void TestMemoForm::releaseWhileBusy_data()
{
    QTest::addColumn<bool>("fromDrag");
    QTest::newRow("during a drag") << true;
    QTest::newRow("while the record list runs") << false;
}

void TestMemoForm::releaseWhileBusy()
{
    QFETCH(bool, fromDrag);
    QPointer<TfrmMemo> memo = createMemo();
    bool aliveWhileBusy = false;
    int ran = 0;
    // Runs inside the drag or the record list handler. It sends the deferred deletes right after
    // Release, so a form that had already posted its own delete would be destroyed here, under the
    // code still using it. The QPointer would then be null and aliveWhileBusy would stay false.
    const auto releaseInside = [&] {
        ++ran;
        memo->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Alive, but hidden and out of the name lookups: the next note is "frmMemo" again.
        aliveWhileBusy = memo && !memo->isVisible() && m_forms.find(QStringLiteral("frmMemo")) == nullptr
            && m_forms.uniqueName(QStringLiteral("frmMemo")) == QStringLiteral("frmMemo");
    };

    if (fromDrag) {
        prepareMemo(memo, true);
        memo->DropSource1->setRunner([&](QDrag &, Qt::DropActions, Qt::DropAction) {
            releaseInside();
            return Qt::IgnoreAction;
        });
        select(memo->memoOne, 0, 5);
        QTest::mouseClick(memo->memoOne->viewport(), Qt::LeftButton, {}, pointAt(memo->memoOne, 2));
    } else {
        TfrmMemo::ShowRecordList = releaseInside;
        // Triggering the action calls ShowRecordList synchronously, so releaseInside has finished
        // when this returns.
        memo->LoadList1->trigger();
    }
    QCOMPARE(ran, 1);
    QVERIFY(aliveWhileBusy);
    // Freed from the event loop once the handler is over, never from inside it.
    QVERIFY(memo);
    QVERIFY(memo->releasePending());

    // With the handler over, the delete is now posted, and one round of deferred deletes destroys
    // the form and clears the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!memo);
    QCOMPARE(m_forms.count(), 0);
}

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below it.
QTEST_MAIN(TestMemoForm)
#include "tst_memoform.moc"
