#pragma once

#include "links/LinkValues.h"
#include "links/LinkWindowsContext.h"

#include "links/ListWindow.h"

#include "ui_TextForm.h"

class LinkListModel;
class TEditLnk;

// The link manager: every stored link in a list beside its note, and the only window that
// writes to the link table, through LinkChanges, which LinkCache and the list follow. The
// watcher is paused from its creation to its destruction. A change the table refuses leaves the list, the cache and
// the note pane as the table holds them. A filter above the list narrows what it shows.
class TTextInputForm : public ListWindow, public Ui::TTextInputForm
{
    Q_OBJECT

public:
    explicit TTextInputForm(const LinkWindowsContext &context, QWidget *parent = nullptr);
    ~TTextInputForm() override;

    // Opens the window modally unless one is open already.
    static void ShowLinkManager(const LinkWindowsContext &context);
    // The window that is open, or null; the link editor searches its list.
    static TTextInputForm *openWindow();

    const LinkListModel &model() const { return *m_model; }

    // Also follows the file, as followFile does.
    void FormActivate();
    // When another program has changed the file, lists every row as the file holds it, with the
    // cache and the duplicate check following; the selected row stays selected by its ID.
    void followFile();
    void JvListView1Click();
    void JvListView1DblClick();
    // The information box's text for the selected row.
    QString JvListView1InfoText() const;
    void NEWtoolbarClick();
    void EDITToolBarClick();
    void DELETEToolBarClick();
    void ToolbarButton973Click();
    void ToolbarButton974Click();

    // Runs EDIT on the first row whose caption is `link` (ignoring case), or else NEW with `link`
    // and `comments` in the editor's fields; OK, Cancel and every refusal as from the toolbar.
    void NoteLink(const QString &link, const QString &comments);
    // For a window opened only to note a link: it paints once the editor over it has painted,
    // so that the editor, which the user waits for, is not held up behind it.
    void paintAfterEditor();

    // What NEW and EDIT do once the editor has given its values: the table is written, and the
    // list and LinkCache follow it; a write the table refuses throws. addLink stores nothing for a
    // link the list holds already (any letter case), changeLink nothing for a link another
    // row holds or a row that is no longer in the table; both then give false.
    bool addLink(const LinkValues &values);
    bool changeLink(int row, const LinkValues &values);

    // Narrows the list to the rows holding `text` (empty: all) and selects the first; an
    // emptied filter keeps the row that was selected. The rows are shown once found, off the
    // user-interface thread (model().filterPending() until then); a newer text drops the older.
    void applyFilter(const QString &text);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void listClick() override { JvListView1Click(); }
    void listDoubleClick() override { JvListView1DblClick(); }
    // Enter edits the row, Delete deletes it, Insert adds one; Home and End, with Ctrl or
    // without, go to the first and the last row.
    bool listKey(const QKeyEvent &key) override;

private:
    void FormCreate();
    void FormDestroy();
    void showFilterCount();
    // The rows of the filter are in: the count, the selection and the note follow.
    void filterShown();
    void newLink();
    void editLink();
    void deleteLink();
    void holdPaintFor(TEditLnk &editor);
    void resumePaint();

    LinkWindowsContext m_context;
    LinkListModel *m_model = nullptr;
    bool m_movedByButton = false;   // the scroll buttons move the selection without scrolling
    qlonglong m_keepOnEmptyFilter = 0;   // the row selected when the filter was emptied
    QString m_shownFilter;               // the filter whose rows were shown last
    qlonglong m_selectedId = 0;          // the row selected last, kept through a new list
    bool m_paintAfterEditor = false;
};
