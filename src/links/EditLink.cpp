#include "links/EditLink.h"

#include "links/LinkDrop.h"
#include "links/LinkLimits.h"
#include "links/LinkListModel.h"
#include "links/LinkMessages.h"
#include "links/TextForm.h"
#include "links/TopmostOnShow.h"
#include "platform/LinkRequest.h"
#include "ui/CheckBoxGround.h"
#include "ui/ErrorBox.h"
#include "ui/PixelFont.h"
#include "ui/StayOnTop.h"
#include "ui/WindowsColor.h"
#include "ui/ShowRule.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>

#include <limits>

bool LinkEditorNewMode = false;

namespace {

// Panels and toolbar in the light blue of the form layout.
constexpr qint32 PanelColour = 16776176;
constexpr QPoint DesignedPosition(255, 155);

// The panel's light ground and the black text that reads on it, whatever the desktop's.
void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::black);
    widget->setPalette(palette);
}

// Every window of the program goes into the stay-on-top band, so that a dialog stays above a
// browser while a link is dragged out of it. Nothing takes them out again. The windows keep
// their place, state and activation: none is shown, restored or raised for it.
void makeProgramWindowsTopmost()
{
    // Windows first shown later join the band too.
    static TopmostOnShow later;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (TopmostOnShow::isProgramWindow(window))
            StayOnTop::apply(window);
    }
}

// Labels sized for their text; a field that would hide part of its label moves right.
void fitLabel(QLabel *label, QWidget *field)
{
    label->adjustSize();
    const int overlap = label->geometry().right() + 2 - field->x();
    if (overlap > 0)
        field->setGeometry(field->geometry().adjusted(overlap, 0, 0, 0));
}

} // namespace

TEditLnk::TEditLnk(const LinkWindowsContext &context, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    ShowRule::follow(this);
    setupUi(this);
    setFixedSize(size());
    move(DesignedPosition);

    Toolbar971->addWidget(Button1);
    Toolbar971->addWidget(Button2);
    Toolbar971->addWidget(SpeedButton1);
    // Qt's own button at the toolbar's end comes without a name.
    for (QToolButton *more : Toolbar971->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(tr("More buttons"));

    PixelFont::apply(this);
    const QColor panel = WindowsColor::toQColor(PanelColour, palette());
    for (QWidget *w : {static_cast<QWidget *>(this), Panel2, Panel3, static_cast<QWidget *>(Toolbar971)})
        setBackground(w, panel);
    CheckBoxGround::fit(this);
    Toolbar971->setAutoFillBackground(true);
    // The layout was made for fonts that may be narrower than those found here.
    fitLabel(Label1, edText);
    fitLabel(Label2, Comments);
    // A dropped text is taken whole, however long, and checked at OK like typed text.
    edText->setMaxLength(std::numeric_limits<int>::max());
    // Drops anywhere land in the link field: the text controls must not take them.
    Memo1->viewport()->setAcceptDrops(false);
    // Tab leaves the note for the next control, as in a memo that takes no tabs; so does
    // Ctrl+Tab, which the text control would otherwise type.
    Memo1->setTabChangesFocus(true);
    Memo1->installEventFilter(this);

    connect(Button1, &QPushButton::clicked, this, &TEditLnk::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QToolButton::clicked, this, &TEditLnk::SpeedButton1Click);

    FormCreate(context);
}

void TEditLnk::FormCreate(const LinkWindowsContext &context)
{
    makeProgramWindowsTopmost();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    CheckBox1->hide();
    if (LinkEditorNewMode) {
        if (context.RadioButton1 && context.RadioButton1->isChecked())
            edText->setText(context.Edit1->text());
        if (context.RadioButton2 && context.RadioButton2->isChecked())
            edText->setText(context.Edit2->text());
    }
}

void TEditLnk::Button1Click()
{
    // A refused OK leaves the dialog open with everything typed.
    const QString link = LinkLimits::trimmedLink(edText->text());
    TTextInputForm *manager = TTextInputForm::openWindow();
    // Rows another program stored since count for the duplicate check too.
    if (manager && !ErrorBox::guard([manager] { manager->followFile(); }))
        return;
    if (manager && manager->model().takenByAnotherRow(link, LinkEditorNewMode ? 0 : EditedId)) {
        LinkMessages::error(this, tr("This Link Allready Exist !!!"), QMessageBox::Abort);
        return;
    }
    if (link.isEmpty()) {
        LinkMessages::error(this, tr("No link address "));
        return;
    }
    QString refused = LinkLimits::checkLinkCharacters(link);
    if (refused.isEmpty())
        refused = LinkLimits::check(link, Memo1->toPlainText(), Comments->text());
    if (!refused.isEmpty()) {
        LinkMessages::error(this, refused);
        return;
    }
    edText->setText(link);
    if (Store && !ErrorBox::guard([this] { Store(values()); }))
        return;
    accept();
}

LinkValues TEditLnk::values() const
{
    return {edText->text(), Memo1->toPlainText(), Comments->text(), CheckBox2->isChecked(), CheckBox1->isChecked()};
}

void TEditLnk::presetLink(const QString &link)
{
    edText->setText(link);
    if (!LinkRequest::isFittedAddress(link))
        return;
    const QString designedHint = edText->toolTip();
    const QString fittedHint = tr("A link holds at most %1 characters: this one, the first %2 characters of the "
                                  "page's address and *, is a site link that opens the note on this page and on every "
                                  "page whose address begins with them. You can shorten it.")
                                   .arg(LinkRequest::AddressWidth)
                                   .arg(LinkRequest::AddressWidth - 1);
    edText->setToolTip(fittedHint);
    connect(edText, &QLineEdit::textChanged, this, [this, designedHint, fittedHint, link](const QString &text) {
        edText->setToolTip(text == link ? fittedHint : designedHint);
    });
}

bool TEditLnk::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            focusNextPrevChild(key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TEditLnk::SpeedButton1Click()
{
    if (!LinkMessages::confirm(this, tr("Are you shure to clear ALL?")))
        return;
    edText->clear();
    Comments->clear();
    Memo1->clear();
    CheckBox1->setChecked(false);
    CheckBox2->setChecked(false);
}

void TEditLnk::dragEnterEvent(QDragEnterEvent *event)
{
    DropAcceptable = event->mimeData() && LinkDrop::isAcceptable(*event->mimeData());
    offerDropEffect(event);
}

void TEditLnk::dragMoveEvent(QDragMoveEvent *event)
{
    offerDropEffect(event);
}

void TEditLnk::offerDropEffect(QDragMoveEvent *event)
{
    const Qt::DropAction effect = LinkDrop::ChooseDropEffect(DropAcceptable, event->possibleActions(), event->modifiers());
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

void TEditLnk::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    DropAcceptable = data && LinkDrop::isAcceptable(*data);
    const Qt::DropAction effect = LinkDrop::ChooseDropEffect(DropAcceptable, event->possibleActions(), event->modifiers());
    // Data without text leaves the link as it is.
    if (DropAcceptable)
        edText->setText(LinkDrop::ReadDroppedText(*data));
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

bool RunLinkEditor(TEditLnk &dialog, bool newMode)
{
    LinkEditorNewMode = newMode;
    return dialog.exec() == QDialog::Accepted;
}
