#include "note/MemoForm.h"

#include "note/NoteSettings.h"
#include "note/RotatedLabel.h"
#include "note/TextDropSource.h"
#include "note/WindowsColor.h"
#include "settings/SettingsFile.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextCursor>

std::function<void()> TfrmMemo::ShowRecordList;

namespace {

const QString ComponentName = QStringLiteral("frmMemo");
const QString Caption = QStringLiteral("Memo Form");
constexpr int ClientWidth = 288;
constexpr int ClientHeight = 221;
constexpr int OpaqueAlpha = 255;

constexpr qint32 StripColor = 16776176; // the track bar and the panel beside it

const QString ArialFace = QStringLiteral("Arial");
const QString TahomaFace = QStringLiteral("Tahoma");
constexpr int FormFontPixels = 11;
constexpr int MemoFontPixels = 16;
constexpr int Label1FontPixels = 16;
constexpr int Panel3FontPixels = 21;
constexpr int MinMaxFontPixels = 13;
constexpr int JvLabel1FontPixels = 16;

constexpr int Panel1Height = 26;
constexpr int TrackBarWidth = 23;
constexpr int Panel3Width = 34;
const QRect Label1Geometry(1, 5, 83, 19);
const QRect Edit1Geometry(88, 1, 196, 22);
const QRect UpDown1Geometry(195, 2, 17, 25);
constexpr int UpDownMin = 0;
constexpr int UpDownMax = 100;
constexpr int UpDownStart = 50;
constexpr int JvLabel1Angle = 90;

const QString CopyCursorResource = QStringLiteral("CUR_DRAG_COPY_TEXT");
const QString MoveCursorResource = QStringLiteral("CUR_DRAG_MOVE_TEXT");
const QString NoAcceptCursorResource = QStringLiteral("CUR_DRAG_NOACCEPT_TEXT");

QFont layoutFont(const QString &face, int pixels, bool bold)
{
    QFont font(face);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void setLayoutColor(QWidget *widget, QPalette::ColorRole role, qint32 color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, WindowsColor::toQColor(color, QGuiApplication::palette()));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QFrame *raisedPanel(const QString &name, QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return panel;
}

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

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

TFormBase *TfrmMemo::CreateInstance(void *a, void *b)
{
    auto *form = static_cast<TfrmMemo *>(adopt(Owned(new TfrmMemo)));
    form->ShowInstance(a, b);
    // The window system activates a shown window later, if at all; the look of a new window
    // must not wait for that.
    form->FormActivate();
    form->memoOne->viewport()->installEventFilter(form);
    return form;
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
}

void TfrmMemo::createControls()
{
    setWindowTitle(Caption);
    setFixedSize(ClientWidth, ClientHeight);
    setLayoutColor(this, QPalette::Window, WindowsColor::clAqua);
    setFont(layoutFont(ArialFace, FormFontPixels, false));

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto *strips = new QHBoxLayout;
    strips->setSpacing(0);
    rows->addLayout(strips, 1);

    memoOne = new QPlainTextEdit(this);
    memoOne->setObjectName(QStringLiteral("memoOne"));
    memoOne->setReadOnly(true);
    memoOne->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memoOne->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoOne->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoOne->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLayoutColor(memoOne, QPalette::Base, WindowsColor::clCaptionText);
    memoOne->setFont(layoutFont(ArialFace, MemoFontPixels, false));
    // MemoWndProc gives the focus on a click, after it has seen whether the memo had it.
    memoOne->setFocusPolicy(Qt::TabFocus);
    memoOne->setContextMenuPolicy(Qt::CustomContextMenu);
    strips->addWidget(memoOne, 1);

    Panel3 = raisedPanel(QStringLiteral("Panel3"), this);
    Panel3->setFixedWidth(Panel3Width);
    setLayoutColor(Panel3, QPalette::Window, StripColor);
    Panel3->setFont(layoutFont(TahomaFace, Panel3FontPixels, true));
    auto *panel3Rows = new QVBoxLayout(Panel3);
    panel3Rows->setContentsMargins(1, 1, 1, 1);
    panel3Rows->setSpacing(0);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("Max"), Panel3);
    Label4 = label(QStringLiteral("Label4"), QStringLiteral("Min"), Panel3);
    for (QLabel *minMax : {Label3, Label4}) {
        minMax->setAlignment(Qt::AlignCenter);
        minMax->setFont(layoutFont(TahomaFace, MinMaxFontPixels, true));
    }
    JvLabel1 = new RotatedLabel(QStringLiteral(" I N T E N S I T  Y  "), Panel3);
    JvLabel1->setObjectName(QStringLiteral("JvLabel1"));
    JvLabel1->setFont(layoutFont(TahomaFace, JvLabel1FontPixels, true));
    JvLabel1->setAngle(JvLabel1Angle);
    panel3Rows->addWidget(Label3);
    panel3Rows->addWidget(JvLabel1, 1);
    panel3Rows->addWidget(Label4);
    strips->addWidget(Panel3);

    PegtopTrackBar1 = new QSlider(Qt::Vertical, this);
    PegtopTrackBar1->setObjectName(QStringLiteral("PegtopTrackBar1"));
    PegtopTrackBar1->setFixedWidth(TrackBarWidth);
    PegtopTrackBar1->setRange(NoteSettings::MinIntensity, NoteSettings::MaxIntensity);
    PegtopTrackBar1->setValue(NoteSettings::MaxIntensity);
    PegtopTrackBar1->setToolTip(QStringLiteral("Display Intensity"));
    setLayoutColor(PegtopTrackBar1, QPalette::Window, StripColor);
    connect(PegtopTrackBar1, &QSlider::valueChanged, this, &TfrmMemo::PegtopTrackBar1Change);
    strips->addWidget(PegtopTrackBar1);

    Panel1 = raisedPanel(QStringLiteral("Panel1"), this);
    Panel1->setFixedHeight(Panel1Height);
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Comments"), Panel1);
    Label1->setGeometry(Label1Geometry);
    Label1->setFont(layoutFont(ArialFace, Label1FontPixels, true));
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(Edit1Geometry);
    Edit1->setReadOnly(true);
    rows->addWidget(Panel1);

    UpDown1 = new UpDown(this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setGeometry(UpDown1Geometry);
    UpDown1->setRange(UpDownMin, UpDownMax);
    UpDown1->setPosition(UpDownStart);
    UpDown1->setToolTip(QStringLiteral("Font Size"));
    UpDown1->raise();
    connect(UpDown1, &UpDown::Click, this, &TfrmMemo::UpDown1Click);

    DropSource1 = new TextDropSource(this);
    DropSource1->setObjectName(QStringLiteral("DropSource1"));
    DropSource1->DragTypes = Qt::CopyAction;
    DropSource1->OnFeedback = [this](Qt::DropAction effect) { return DropSource1Feedback(effect); };

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    LoadList1 = PopupMenu1->addAction(QStringLiteral("Load From List "));
    LoadList1->setObjectName(QStringLiteral("LoadList1"));
    connect(LoadList1, &QAction::triggered, this, &TfrmMemo::LoadList1Click);
    connect(memoOne, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(memoOne->mapToGlobal(pos)); });

    // Centred until the note trigger moves it: the owner is the application, not a form.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TfrmMemo::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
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
    palette.setColor(QPalette::Text, WindowsColor::toQColor(settings.color, QGuiApplication::palette()));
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
    setWindowOpacity(double(alpha) / OpaqueAlpha);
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
