#include "links/TextForm.h"

#include "links/ColumnOrder.h"
#include "links/EditLink.h"
#include "links/LinkInfoText.h"
#include "links/LinkListModel.h"
#include "links/LinkMessages.h"
#include "links/NetscapeSplitter.h"
#include "links/TopmostOnShow.h"
#include "platform/AppError.h"
#include "store/LinkChanges.h"
#include "store/LinkRecord.h"
#include "store/LinkTable.h"
#include "ui/ErrorBox.h"
#include "ui/PixelFont.h"
#include "ui/WindowsColor.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTableView>

#include <functional>

namespace {

// The toolbar dock in the light blue of the form layout.
constexpr qint32 DockColour = 16776176;
constexpr QPoint DesignedPosition(129, 199);
constexpr int ListPanelWidth = 605;
constexpr int NotePanelWidth = 338;

QPointer<ListWindow> OpenWindow;

void writeValues(LinkTable &table, const LinkValues &values)
{
    table.setFieldString(QStringLiteral("MemoData"), values.note);
    table.setFieldString(QStringLiteral("Link"), values.link);
    table.setFieldString(QStringLiteral("Comments"), values.comments);
    table.setFieldBool(QStringLiteral("Enscript"), values.enscript);
    table.setFieldBool(QStringLiteral("Disable"), values.disable);
}

// Fills the next link editor shown with a link and a comment, before the user sees it, as if
// they had been typed; it watches the application only until then.
class EditorPreset : public QObject
{
public:
    EditorPreset(QString link, QString comments)
        : m_link(std::move(link))
        , m_comments(std::move(comments))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *editor = event->type() == QEvent::Show ? qobject_cast<TEditLnk *>(watched) : nullptr;
        if (editor) {
            qApp->removeEventFilter(this);
            editor->presetLink(m_link);
            editor->Comments->setText(m_comments);
        }
        return false;
    }

private:
    QString m_link;
    QString m_comments;
};

// Calls `then` from the event loop once the editor has painted for the first time.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget *editor, std::function<void()> then)
        : QObject(editor)
        , m_then(std::move(then))
    {
        editor->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The backing store is flushed to the screen after the paint, in the same pass.
            QTimer::singleShot(0, parent(), m_then);
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

TTextInputForm::TTextInputForm(const LinkWindowsContext &context, QWidget *parent)
    : ListWindow(OpenWindow, parent,
                 Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                     | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_context(context)
{
    setupUi(this);
    setFixedSize(size());
    move(DesignedPosition);

    for (QToolButton *button : {NEWtoolbar, EDITToolBar, DELETEToolBar, ToolbarButton973, ToolbarButton974}) {
        button->setFixedSize(23, 22);
        Toolbar971->addWidget(button);
    }
    QPalette dock = Dock971->palette();
    dock.setColor(QPalette::Window, WindowsColor::toQColor(DockColour, dock));
    dock.setColor(QPalette::WindowText, Qt::black);
    Dock971->setPalette(dock);
    Toolbar971->setPalette(dock);
    PixelFont::apply(this);
    JvNetscapeSplitter1->setSizes({ListPanelWidth, NotePanelWidth});

    m_model = new LinkListModel(m_context.ADOTable1, this);
    JvListView1->setModel(m_model);
    ColumnOrder::apply(*JvListView1->horizontalHeader(),
                       {LinkListModel::LinkColumn, LinkListModel::NotesColumn, LinkListModel::EnscColumn,
                        LinkListModel::DisabColumn},
                       {300, 200, 50, 50});
    takeList(JvListView1);
    // The keyboard moves the selection where the user cannot see it (the list's own scrolling
    // is off for the scroll buttons): follow it.
    connect(JvListView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    m_selectedId = m_model->idAt(current.row());
                if (!m_movedByButton && current.isValid())
                    JvListView1->scrollTo(current);
            });

    connect(FilterEdit, &QLineEdit::textChanged, this, &TTextInputForm::applyFilter);
    connect(m_model, &LinkListModel::filterApplied, this, &TTextInputForm::filterShown);
    // A search the engine fails leaves the list as it was, with the engine's message.
    connect(m_model, &LinkListModel::filterFailed, this, [](const QString &message) { ErrorBox::show(message); });
    FilterEdit->installEventFilter(this);
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        FilterEdit->setFocus(Qt::ShortcutFocusReason);
        FilterEdit->selectAll();
    });

    connect(NEWtoolbar, &QToolButton::clicked, this, &TTextInputForm::NEWtoolbarClick);
    connect(EDITToolBar, &QToolButton::clicked, this, &TTextInputForm::EDITToolBarClick);
    connect(DELETEToolBar, &QToolButton::clicked, this, &TTextInputForm::DELETEToolBarClick);
    connect(ToolbarButton973, &QToolButton::clicked, this, &TTextInputForm::ToolbarButton973Click);
    connect(ToolbarButton974, &QToolButton::clicked, this, &TTextInputForm::ToolbarButton974Click);

    // The keys work on the list from the start; Ctrl+F reaches the filter.
    JvListView1->setFocus(Qt::OtherFocusReason);
    // Qt's own buttons in the filter field and at the toolbar's end come without a name.
    for (QToolButton *clear : FilterEdit->findChildren<QToolButton *>())
        clear->setAccessibleName(tr("Clear the filter"));
    for (QToolButton *more : Toolbar971->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(tr("More buttons"));

    // The window is on top of everything: its message boxes must come up above it.
    new TopmostOnShow(this);

    FormCreate();
}

TTextInputForm::~TTextInputForm()
{
    FormDestroy();
}

void TTextInputForm::ShowLinkManager(const LinkWindowsContext &context)
{
    showOnce<TTextInputForm>(OpenWindow, context);
}

TTextInputForm *TTextInputForm::openWindow()
{
    return qobject_cast<TTextInputForm *>(OpenWindow.data());
}

void TTextInputForm::FormCreate()
{
    if (m_context.Timer1)
        m_context.Timer1->stop();
    m_model->follow(m_context.Changes);
    // Rows another program stored or deleted since the table was read are listed as the file holds them.
    ErrorBox::guard([this] { m_context.Changes.followFile(); });
    showFilterCount();
    if (m_context.ADOTable1.RowCount() <= 0)
        return;
    m_model->loadAll();
    showFilterCount();
    selectRow(0);
}

void TTextInputForm::FormDestroy()
{
    if (m_context.Timer1)
        m_context.Timer1->start();
}

bool TTextInputForm::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

bool TTextInputForm::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the filter empties it and goes back to the list, rather than closing the window.
    if (watched == FilterEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        FilterEdit->clear();
        JvListView1->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return ListWindow::eventFilter(watched, event);
}

bool TTextInputForm::listKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    const bool homeOrEnd = key == Qt::Key_Home || key == Qt::Key_End;
    if (modifiers != Qt::NoModifier && !(homeOrEnd && modifiers == Qt::ControlModifier))
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EDITToolBarClick();
        return true;
    case Qt::Key_Delete:
        DELETEToolBarClick();
        return true;
    case Qt::Key_Insert:
        NEWtoolbarClick();
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // The view's own go along the row (Ctrl+End to its last column as well), scrolling the
        // list sideways and cutting the links' beginnings.
        if (m_model->rowCount() > 0)
            selectRow(key == Qt::Key_Home ? 0 : m_model->rowCount() - 1);
        return true;
    default:
        return false;
    }
}

void TTextInputForm::applyFilter(const QString &text)
{
    if (FilterEdit->text() != text) {
        // Called from outside: the field shows what the list is narrowed by.
        FilterEdit->setText(text);
        return;
    }
    if (text.isEmpty()) {
        const int selected = selectedRow();
        m_keepOnEmptyFilter = selected >= 0 ? m_model->idAt(selected) : 0;
    }
    // The rows are looked for off this thread; filterShown() follows once they are in.
    m_model->setFilter(text);
}

void TTextInputForm::filterShown()
{
    showFilterCount();
    // The same filter again (the list followed the file) keeps the selected row where it can.
    const bool again = m_model->filter() == m_shownFilter;
    m_shownFilter = m_model->filter();
    if (const int kept = again && m_selectedId != 0 ? m_model->rowOfId(m_selectedId) : -1; kept >= 0) {
        selectRow(kept);
        JvListView1Click();
        return;
    }
    int row = m_model->filter().isEmpty() && m_keepOnEmptyFilter != 0 ? m_model->rowOfId(m_keepOnEmptyFilter) : 0;
    if (row >= m_model->rowCount())
        row = -1;
    if (row >= 0) {
        selectRow(row);
        JvListView1->scrollTo(m_model->index(row, 0));
        JvListView1Click();
    } else {
        Memo1->clear();
    }
}

void TTextInputForm::showFilterCount()
{
    FilterCount->setText(m_model->filter().isEmpty()
                             ? QString()
                             : tr("%1 of %2").arg(m_model->rowCount()).arg(m_model->listedCount()));
}

void TTextInputForm::FormActivate()
{
    try {
        followFile();
    } catch (const AppError &) {
        // The list stays as it was; the next write, which follows the file too, says why.
    }
    JvListView1Click();
}

void TTextInputForm::followFile()
{
    const int selected = selectedRow();
    const qlonglong keep = selected >= 0 ? m_model->idAt(selected) : 0;
    if (!m_context.Changes.followFile())
        return;
    showFilterCount();
    const int row = keep != 0 ? m_model->rowOfId(keep) : -1;
    if (row >= 0) {
        selectRow(row);
        JvListView1Click();
    } else {
        Memo1->clear();
    }
}

void TTextInputForm::JvListView1Click()
{
    const int row = selectedRow();
    if (row >= 0)
        Memo1->setPlainText(m_model->row(row).note);
}

QString TTextInputForm::JvListView1InfoText() const
{
    const int row = selectedRow();
    if (row < 0)
        return {};
    const LinkListRow r = m_model->row(row);
    return LinkInfoText::build(r.caption, Memo1->toPlainText(), r.notes, r.disab, r.ensc);
}

void TTextInputForm::JvListView1DblClick()
{
    if (selectedRow() < 0)
        return;
    LinkMessages::information(this, LinkInfoText::onScreen(JvListView1InfoText()));
}

void TTextInputForm::NEWtoolbarClick()
{
    ErrorBox::guard([this] { newLink(); });
}

void TTextInputForm::EDITToolBarClick()
{
    ErrorBox::guard([this] { editLink(); });
}

void TTextInputForm::DELETEToolBarClick()
{
    ErrorBox::guard([this] { deleteLink(); });
}

void TTextInputForm::newLink()
{
    LinkEditorNewMode = true;
    TEditLnk editor(m_context);
    editor.Store = [this](const LinkValues &values) { addLink(values); };
    holdPaintFor(editor);
    RunLinkEditor(editor, true);
}

bool TTextInputForm::addLink(const LinkValues &values)
{
    followFile();
    if (m_model->findCaption(values.link) != 0)
        return false;
    const qlonglong id = m_context.Changes.insertRow([&values](LinkTable &table) {
        writeValues(table, values);
        table.setFieldDateTime(QStringLiteral("DateRegistered"), QDateTime::currentDateTime());
    });
    // The row is stored, and the list and the cache hold it: the note pane follows.
    showFilterCount();
    Memo1->setPlainText(values.note);
    selectRow(m_model->rowOfId(id));
    followFile();
    return true;
}

void TTextInputForm::editLink()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    LinkEditorNewMode = false;
    TEditLnk editor(m_context);
    const LinkListRow old = m_model->row(row);
    editor.edText->setText(old.caption);
    editor.Memo1->setPlainText(old.note);
    editor.Comments->setText(old.notes);
    editor.CheckBox2->setChecked(LinkListModel::isYes(old.disab));
    editor.CheckBox1->setChecked(LinkListModel::isYes(old.ensc));
    editor.EditedId = old.id;
    if (!m_context.ADOTable1.LocateId(old.id))
        return;
    // By the row's ID: the list may have followed the file while the editor was open.
    editor.Store = [this, id = old.id](const LinkValues &values) {
        if (const int now = m_model->rowOfId(id); now >= 0)
            changeLink(now, values);
    };
    holdPaintFor(editor);
    RunLinkEditor(editor, false);
}

bool TTextInputForm::changeLink(int row, const LinkValues &values)
{
    const qlonglong id = m_model->idAt(row);
    followFile();
    row = m_model->rowOfId(id);
    if (row < 0)
        return false;
    const LinkListRow old = m_model->row(row);
    if (m_model->takenByAnotherRow(values.link, old.id))
        return false;
    // The row the user chose, by its ID: another row may hold the same link in other case.
    if (!m_context.Changes.changeRow(old.id, [&values](LinkTable &table) { writeValues(table, values); }))
        return false;
    Memo1->setPlainText(values.note);
    followFile();
    return true;
}

void TTextInputForm::deleteLink()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const qlonglong id = m_model->idAt(row);
    if (!LinkMessages::confirmUnlessNo(this, tr("Are You Sure?")))
        return;
    // The list follows the file first, keeping the selection; a refused delete is thrown
    // before anything here changes.
    followFile();
    if (!m_context.Changes.removeRow(id))
        return;
    showFilterCount();
    Memo1->clear();
    JvListView1->selectionModel()->clear();
    JvListView1->viewport()->update();
    followFile();
}

void TTextInputForm::ToolbarButton973Click()
{
    const QScopedValueRollback<bool> button(m_movedByButton, true);
    const int i = selectedRow();
    if (i - 1 >= 0)
        selectRow(i - 1);
    else if (i >= 0)
        selectRow(i);
}

void TTextInputForm::ToolbarButton974Click()
{
    const QScopedValueRollback<bool> button(m_movedByButton, true);
    const int i = selectedRow();
    if (i + 1 < m_model->rowCount())
        selectRow(i + 1);
    else if (i >= 0)
        selectRow(i);
}

void TTextInputForm::NoteLink(const QString &link, const QString &comments)
{
    // Whatever became of the editor, the window paints from here on.
    const auto paint = qScopeGuard([this] { resumePaint(); });
    // A narrowed list may hide the stored row; the caption search covers the whole list, as
    // the file holds it now.
    if (!FilterEdit->text().isEmpty())
        applyFilter(QString());
    if (!ErrorBox::guard([this] { followFile(); }))
        return;
    const qlonglong id = m_model->findCaption(link);
    if (const int row = id != 0 ? m_model->rowOfId(id) : -1; row >= 0) {
        selectRow(row);
        JvListView1Click();
        EDITToolBarClick();
        return;
    }
    EditorPreset preset(link, comments);
    NEWtoolbarClick();
}

void TTextInputForm::paintAfterEditor()
{
    m_paintAfterEditor = true;
    setUpdatesEnabled(false);
}

void TTextInputForm::holdPaintFor(TEditLnk &editor)
{
    if (m_paintAfterEditor)
        new FirstPaint(&editor, [this] { resumePaint(); });
}

void TTextInputForm::resumePaint()
{
    if (!m_paintAfterEditor)
        return;
    m_paintAfterEditor = false;
    setUpdatesEnabled(true);
}
