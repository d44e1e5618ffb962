/*
 * Lists the table's records in a modal window and hands the chosen one over to another window.
 * Construction sets up the model, the view and the base's list handling, then loads the rows if
 * the table has any. A click copies the row's note into Memo1; a double click or Enter passes that
 * text on, with the row's comment, and closes the window.
 */
#include "links/ListRecords.h"

#include "links/ColumnOrder.h"
#include "links/RecordListModel.h"
#include "store/LinkRecord.h"
#include "store/LinkTable.h"
#include "ui/ErrorBox.h"
#include "ui/FormList.h"
#include "ui/PixelFont.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QTableView>

namespace {

constexpr QPoint DesignedPosition(357, 339);
constexpr char NoteTextPath[] = "frmMemo.memoOne";
constexpr char NoteCommentPath[] = "frmMemo.Edit1";

QPointer<ListWindow> OpenWindow;

} // namespace

TListForm::TListForm(LinkTable &table, QWidget *parent)
    : ListWindow(OpenWindow, parent,
                 Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                     | Qt::MSWindowsFixedSizeDialogHint)
{
    setupUi(this);
    setFixedSize(size());
    move(DesignedPosition);

    PixelFont::apply(this);

    m_model = new RecordListModel(table, this);
    JvListView1->setModel(m_model);
    ColumnOrder::apply(*JvListView1->horizontalHeader(), {RecordListModel::LinkColumn, RecordListModel::NotesColumn},
                       {200, 250});
    // The base's selection calls work on the list handed over here, so this must precede
    // FormCreate(), which selects row 0.
    takeList(JvListView1);
    FormCreate(table);
}

void TListForm::ShowRecordList(LinkTable &table)
{
    showOnce<TListForm>(OpenWindow, table);
}

TListForm *TListForm::openWindow()
{
    return qobject_cast<TListForm *>(OpenWindow.data());
}

void TListForm::FormCreate(const LinkTable &table)
{
    // With an empty table no row is selected, so the click handlers get row -1 and do nothing.
    if (table.RowCount() <= 0)
        return;
    m_model->load();
    selectRow(0);
}

void TListForm::JvListView1Click()
{
    const int row = selectedRow();
    if (row >= 0)
        Memo1->setPlainText(m_model->row(row).note);
}

bool TListForm::listKey(const QKeyEvent &key)
{
    // Enter on the numeric keypad carries KeypadModifier, so that one is masked out; with Ctrl or
    // Shift either key is left to the view.
    if ((key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        || (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // As a double click, which the view takes as a click first: the pane shows the row's note.
    JvListView1Click();
    JvListView1DblClick();
    return true;
}

void TListForm::JvListView1DblClick()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    ErrorBox::guard([this, row] {
        const FormList &forms = FormList::application();
        // Without a note window of that name nothing is sent and this window stays open.
        auto *memo = qobject_cast<QPlainTextEdit *>(forms.findFormComponent(QLatin1String(NoteTextPath)));
        if (!memo)
            return;
        memo->clear();
        memo->setPlainText(Memo1->toPlainText());
        if (auto *comment = qobject_cast<QLineEdit *>(forms.findFormComponent(QLatin1String(NoteCommentPath))))
            comment->setText(m_model->row(row).caption);
        close();
    });
}
