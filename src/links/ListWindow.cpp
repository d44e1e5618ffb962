#include "links/ListWindow.h"
#include "ui/ShowRule.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QTimer>

ListWindow::ListWindow(QPointer<ListWindow> &open, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_open(open)
{
    ShowRule::follow(this);
    m_open = this;
}

ListWindow::~ListWindow()
{
    if (m_open == this)
        m_open = nullptr;
}

void ListWindow::takeList(QTableView *list)
{
    m_list = list;
    // A white ground of its own, and so the black text that reads on it whatever the desktop's.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    list->setPalette(palette);
    // A table view rather than a tree view: a tree view lays out every row again after each
    // added or removed row, and keeps an item for each.
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setHighlightSections(false);
    list->viewport()->installEventFilter(this);
    list->installEventFilter(this);
}

int ListWindow::selectedRow() const
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListWindow::selectRow(int row)
{
    const QModelIndex index = m_list->model()->index(row, 0);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool ListWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_list && watched == m_list && event->type() == QEvent::KeyPress) {
        if (listKey(*static_cast<QKeyEvent *>(event)))
            return true;
    }
    // Let the view select first, then act as the list's click handlers do.
    if (m_list && watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease)
            QTimer::singleShot(0, this, [this] { listClick(); });
        else if (event->type() == QEvent::MouseButtonDblClick)
            QTimer::singleShot(0, this, [this] { listDoubleClick(); });
    }
    return QDialog::eventFilter(watched, event);
}
