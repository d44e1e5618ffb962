#pragma once

#include "links/LinkValues.h"
#include "links/LinkWindowsContext.h"

#include "ui_EditLink.h"

#include <QDialog>

#include <functional>

// Whether the link editor being opened is for a new link; kept until the next opening.
extern bool LinkEditorNewMode;

// The modal dialog in which one link is typed or changed. Text dropped anywhere on it
// replaces the link. An OK that passes its checks hands the values to Store, its caller's
// write, and closes only once that has not thrown: a refused write is shown and leaves the
// dialog open with everything typed.
class TEditLnk : public QDialog, public Ui::TEditLnk
{
    Q_OBJECT

public:
    explicit TEditLnk(const LinkWindowsContext &context, QWidget *parent = nullptr);

    bool DropAcceptable = false;
    // ID of the link manager's row being edited; 0 for a new link. OK refuses a link another
    // row holds.
    qlonglong EditedId = 0;
    // Stores what OK passed; throws AppError when the table refuses it. None: OK only closes.
    std::function<void(const LinkValues &)> Store;

    // What the controls hold.
    LinkValues values() const;

    void Button1Click();
    void SpeedButton1Click();

    // Fills the link field with a page's address as it came to be noted. One made a site link
    // because it did not fit says so in the field's hint, until the link is changed.
    void presetLink(const QString &link);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormCreate(const LinkWindowsContext &context);
    // The effect for the drag's actions and keys, offered at entry and at each move.
    void offerDropEffect(QDragMoveEvent *event);
};

// Sets LinkEditorNewMode to `newMode`, runs the dialog and gives back whether it closed with
// an OK that passed.
bool RunLinkEditor(TEditLnk &dialog, bool newMode);
