#include "links/ListRecords.h"

#include "links/ColumnOrder.h"
#include "links/RecordListModel.h"
#include "store/LinkRecord.h"
#include "store/LinkTable.h"
#include "ui/ErrorBox.h"
#include "ui/FormList.h"
#include "ui/PixelFont.h"

#include "ui_ListRecords.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

namespace {

constexpr QPoint DesignedPosition(357, 339);
constexpr char NoteTextPath[] = "frmMemo.memoOne";
constexpr char NoteCommentPath[] = "frmMemo.Edit1";

QPointer<TListForm> OpenWindow;

} // namespace

TListForm::TListForm(LinkTable &table, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
    , m_ui(std::make_unique<Ui::TListForm>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    move(DesignedPosition);
    Panel1 = m_ui->Panel1;
    JvListView1 = m_ui->JvListView1;
    Panel2 = m_ui->Panel2;
    Memo1 = m_ui->Memo1;

    PixelFont::apply(this);
    QPalette list = JvListView1->palette();
    list.setColor(QPalette::Base, Qt::white);
    JvListView1->setPalette(list);

    m_model = new RecordListModel(this);
    JvListView1->setModel(m_model);
    ColumnOrder::apply(*JvListView1->header(), {RecordListModel::LinkColumn, RecordListModel::NotesColumn},
                       {200, 250});
    JvListView1->viewport()->installEventFilter(this);

    OpenWindow = this;
    FormCreate(table);
}

TListForm::~TListForm()
{
    if (OpenWindow == this)
        OpenWindow = nullptr;
}

void TListForm::ShowRecordList(LinkTable &table)
{
    if (OpenWindow)
        return;
    const std::unique_ptr<TListForm> window = std::make_unique<TListForm>(table);
    window->exec();
}

TListForm *TListForm::openWindow()
{
    return OpenWindow;
}

void TListForm::FormCreate(LinkTable &table)
{
    if (table.RowCount() <= 0)
        return;
    QList<RecordListRow> rows;
    rows.reserve(table.RowCount());
    table.forEachRow([&rows](const LinkRecord &record) {
        rows.append({record.comments, record.link, record.memoData});
    });
    m_model->setRows(std::move(rows));
    JvListView1->selectionModel()->setCurrentIndex(m_model->index(0, 0), QItemSelectionModel::ClearAndSelect
                                                                             | QItemSelectionModel::Rows);
}

bool TListForm::eventFilter(QObject *watched, QEvent *event)
{
    // Let the view select first, then act as the list's click handlers do.
    if (watched == JvListView1->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, &TListForm::JvListView1Click);
        else if (event->type() == QEvent::MouseButtonDblClick)
            QTimer::singleShot(0, this, &TListForm::JvListView1DblClick);
    }
    return QDialog::eventFilter(watched, event);
}

int TListForm::selectedRow() const
{
    const QModelIndexList rows = JvListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TListForm::JvListView1Click()
{
    const int row = selectedRow();
    if (row >= 0)
        Memo1->setPlainText(m_model->row(row).note);
}

void TListForm::JvListView1DblClick()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    ErrorBox::guard([this, row] {
        const FormList &forms = FormList::application();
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
