#pragma once

#include <QDialog>

#include <memory>

class LinkTable;
class QPlainTextEdit;
class QTreeView;
class RecordListModel;

namespace Ui {
class TListForm;
}

// The record list: every record's comment and link as read at opening, the clicked row's
// note beside them; a double click sends the record into the note window named "frmMemo".
// It only reads the table, so the watcher keeps running meanwhile.
class TListForm : public QDialog
{
    Q_OBJECT

public:
    explicit TListForm(LinkTable &table, QWidget *parent = nullptr);
    ~TListForm() override;

    // Opens the window modally unless one is open already.
    static void ShowRecordList(LinkTable &table);
    static TListForm *openWindow();

    const RecordListModel &model() const { return *m_model; }
    int selectedRow() const;

    QWidget *Panel1 = nullptr;
    QTreeView *JvListView1 = nullptr;
    QWidget *Panel2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    void JvListView1Click();
    void JvListView1DblClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(LinkTable &table);

    std::unique_ptr<Ui::TListForm> m_ui;
    RecordListModel *m_model = nullptr;
};
