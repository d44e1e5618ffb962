#pragma once

#include "links/ListWindow.h"

#include "ui_ListRecords.h"

class LinkTable;
class RecordListModel;

// The record list: every record's comment and link, read as they are shown, the clicked row's
// note beside them; a double click, or Enter, sends the record into the note window named
// "frmMemo".
// It only reads the table, so the watcher keeps running meanwhile.
class TListForm : public ListWindow, public Ui::TListForm
{
    Q_OBJECT

public:
    explicit TListForm(LinkTable &table, QWidget *parent = nullptr);

    // Opens the window modally unless one is open already.
    static void ShowRecordList(LinkTable &table);
    static TListForm *openWindow();

    const RecordListModel &model() const { return *m_model; }

    void JvListView1Click();
    void JvListView1DblClick();

protected:
    void listClick() override { JvListView1Click(); }
    void listDoubleClick() override { JvListView1DblClick(); }
    bool listKey(const QKeyEvent &key) override;

private:
    void FormCreate(const LinkTable &table);

    RecordListModel *m_model = nullptr;
};
