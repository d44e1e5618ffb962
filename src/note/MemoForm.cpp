#include "note/MemoForm.h"

#include "note/NoteSettings.h"
#include "ui/PixelFont.h"
#include "ui/SkipTaskbar.h"
#include "ui/ReadableText.h"
#include "ui/TextDropSource.h"
#include "ui/WindowCompositing.h"
#include "ui/WindowsColor.h"
#include "settings/SettingsFile.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextCursor>

std::function<void()> TfrmMemo::ShowRecordList;

namespace {

const QString ComponentName = QStringLiteral("frmMemo");
// The frame the window manager gave the last note window; every note gets the same.
QMargins LastNoteFrame;
constexpr int OpaqueAlpha = 255;

const QString CopyCursorResource = QStringLiteral("CUR_DRAG_COPY_TEXT");
const QString MoveCursorResource = QStringLiteral("CUR_DRAG_MOVE_TEXT");
const QString NoAcceptCursorResource = QStringLiteral("CUR_DRAG_NOACCEPT_TEXT");

// The selection as plain text: Qt marks line ends in selections with separator characters.
QString selectedPlainText(const QTextCursor &cursor)
{
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

TfrmMemo::TfrmMemo()
    : TFormBase(ComponentName)
{
    CreateParams();
    createControls();
}

TfrmMemo::~TfrmMemo()
{
    FormDestroy();
}

const WindowIdentity &TfrmMemo::Identity()
{
    static const WindowIdentity identity(QByteArrayLiteral("purlnote-note"));
    return identity;
}

TFormBase *TfrmMemo::CreateInstance(void *, void *)
{
    auto *form = static_cast<TfrmMemo *>(adopt(Owned(new TfrmMemo)));
    form->showAndActivate();
    return form;
}

TfrmMemo *TfrmMemo::CreateInCorner(const QString &caption, bool rightCorner)
{
    auto *form = static_cast<TfrmMemo *>(adopt(Owned(new TfrmMemo)));
    // Before the first showing, or the task bar and title show the designed caption meanwhile.
    form->setWindowTitle(caption);
    form->m_rightCorner = rightCorner;
    form->m_placedWithFrame = LastNoteFrame;
    form->placeInCorner(LastNoteFrame);
    // A panel that comes or goes later (one started after the program, at login) moves the
    // corner; the note follows it.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::availableGeometryChanged, form, [form] { form->placeInCorner(LastNoteFrame); });
    form->showAndActivate();
    return form;
}

void TfrmMemo::showAndActivate()
{
    {
        const WindowIdentity::ShowingScope named(Identity());
        ShowInstance(nullptr, nullptr);
    }
    // The window system activates a shown window later, if at all; the look of a new window
    // must not wait for that.
    FormActivate();
    memoOne->viewport()->installEventFilter(this);
}

// A move places the frame's top-left corner, but the frame's width is known only once the
// window manager has framed the window: until then that of the last note stands in for it.
void TfrmMemo::placeInCorner(const QMargins &frame)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int frameWidth = frame.left() + width() + frame.right();
    move(m_rightCorner ? area.x() + area.width() - frameWidth : area.x(), area.y());
}

TFormBaseClass TfrmMemo::Class()
{
    return TFormBaseClass{&TfrmMemo::CreateInstance};
}

// On top of every window, no taskbar button, a fixed frame with only a close box. Closing
// such a window never ends the program.
void TfrmMemo::CreateParams()
{
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    // Where windows are composited the note draws its own translucency over a see-through
    // ground, as not every compositor honours the window opacity a program asks for (GNOME does
    // not, Wayland has none). Settled before the window exists: its alpha channel comes with it.
    m_paintsOwnAlpha = WindowCompositing::isActive();
    if (m_paintsOwnAlpha)
        setAttribute(Qt::WA_TranslucentBackground);
}

void TfrmMemo::createControls()
{
    setupUi(this);
    PixelFont::apply(this);
    PixelFont::condenseToFit(Label1);
    // A system colour follows the desktop's palette, which a form description cannot name.
    QPalette memoPalette = memoOne->palette();
    memoPalette.setColor(QPalette::Base,
                         WindowsColor::toQColor(WindowsColor::clCaptionText, QGuiApplication::palette()));
    memoOne->setPalette(memoPalette);
    memoOne->setAutoFillBackground(true);
    // uic makes the form's loose widgets before the laid-out ones; the up-down floats over the memo.
    UpDown1->raise();

    connect(PegtopTrackBar1, &QSlider::valueChanged, this, &TfrmMemo::PegtopTrackBar1Change);
    connect(UpDown1, &UpDown::Click, this, &TfrmMemo::UpDown1Click);
    // Escape does what the close box does.
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, &QWidget::close);

    DropSource1 = new TextDropSource(this);
    DropSource1->setObjectName(QStringLiteral("DropSource1"));
    DropSource1->DragTypes = Qt::CopyAction;
    DropSource1->OnFeedback = [this](Qt::DropAction effect) { return DropSource1Feedback(effect); };

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(LoadList1);
    connect(LoadList1, &QAction::triggered, this, &TfrmMemo::LoadList1Click);
    connect(memoOne, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(memoOne->mapToGlobal(pos)); });

    // Centred until the note trigger moves it: the owner is the application, not a form.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TfrmMemo::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        FormActivate();
        break;
    case QEvent::Show:
        SkipTaskbar::mark(this);
        Identity().markX11(this);
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // Once the window manager has framed the window: placed again if its frame is not the
        // one the corner was worked out with.
        if (m_placedWithFrame) {
            const QRect frame = frameGeometry();
            const QRect client = geometry();
            const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                                   frame.right() - client.right(), frame.bottom() - client.bottom());
            if (!margins.isNull()) {
                const QMargins assumed = *m_placedWithFrame;
                m_placedWithFrame.reset();
                LastNoteFrame = margins;
                if (margins != assumed)
                    placeInCorner(margins);
            }
        }
        break;
    default:
        break;
    }
    return TFormBase::event(event);
}

bool TfrmMemo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == memoOne->viewport())
        return MemoWndProc(event);
    return TFormBase::eventFilter(watched, event);
}

void TfrmMemo::FormActivate()
{
    m_cursors.load(crDragCopyText, CopyCursorResource);
    m_cursors.load(crDragMoveText, MoveCursorResource);
    m_cursors.load(crDragNoAcceptText, NoAcceptCursorResource);

    const NoteSettings settings = NoteSettings::read(SettingsFileName);
    setMemoOneCharset(settings.charSet);
    QPalette palette = memoOne->palette();
    // The ground is a system colour, and so is the default text colour: a dark theme can make
    // both light. A colour of the user's own stays as chosen.
    const QColor text = WindowsColor::toQColor(settings.color, QGuiApplication::palette());
    palette.setColor(QPalette::Text, settings.color < 0 ? ReadableText::on(palette.color(QPalette::Base), text) : text);
    memoOne->setPalette(palette);
    memoOne->setFont(settings.applyTo(memoOne->font()));

    {
        const QSignalBlocker quiet(PegtopTrackBar1);
        PegtopTrackBar1->setValue(settings.intensity);
    }
    setAlphaBlendValue(PegtopTrackBar1->value());
}

void TfrmMemo::FormDestroy()
{
    memoOne->viewport()->removeEventFilter(this);
}

void TfrmMemo::PegtopTrackBar1Change()
{
    setAlphaBlendValue(PegtopTrackBar1->value());
}

void TfrmMemo::UpDown1Click(TUDBtnType button)
{
    QFont font = memoOne->font();
    NoteSettings::setFontSize(font, NoteSettings::fontSize(font) + (button == TUDBtnType::btNext ? 1 : -1));
    memoOne->setFont(font);
}

QCursor TfrmMemo::DropSource1Feedback(Qt::DropAction effect) const
{
    switch (effect) {
    case Qt::CopyAction:
        return m_cursors.cursor(crDragCopyText);
    case Qt::MoveAction:
        return m_cursors.cursor(crDragMoveText);
    default:
        return m_cursors.cursor(crDragNoAcceptText);
    }
}

void TfrmMemo::LoadList1Click()
{
    // The record list runs modally from here while the watcher may replace this window.
    const BusyGuard busy(*this);
    if (ShowRecordList)
        ShowRecordList();
}

void TfrmMemo::setAlphaBlendValue(int alpha)
{
    m_alphaBlendValue = alpha;
    if (m_paintsOwnAlpha) {
        // A new effect each time: Qt does not repaint a see-through window for an effect's
        // new opacity.
        auto *opacity = new QGraphicsOpacityEffect(NoteFace);
        opacity->setOpacity(double(alpha) / OpaqueAlpha);
        NoteFace->setGraphicsEffect(opacity); // frees the one before
    } else {
        setWindowOpacity(double(alpha) / OpaqueAlpha);
    }
}

// A left press on the focused memo while text is selected drags the selection out instead
// of reaching the edit; anything else goes on to the edit as it came.
bool TfrmMemo::MemoWndProc(QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() == Qt::LeftButton && memoOne->textCursor().hasSelection() && memoOne->hasFocus()) {
        StartTextDrag();
        QTextCursor cursor = memoOne->textCursor();
        cursor.setPosition(cursor.selectionStart());
        memoOne->setTextCursor(cursor);
        return true;
    }
    if (!memoOne->hasFocus())
        memoOne->setFocus(Qt::MouseFocusReason);
    return false;
}

void TfrmMemo::StartTextDrag()
{
    // The drag's own loop runs inside this press; the window must outlive it.
    const BusyGuard busy(*this);
    DropSource1->Text = selectedPlainText(memoOne->textCursor());
    DropSource1->Execute();
}
