#pragma once

#include "ui/CursorTable.h"
#include "ui/FormBase.h"
#include "ui/UpDown.h"
#include "ui/WindowIdentity.h"

#include "ui_MemoForm.h"

#include <QMargins>

#include <functional>
#include <optional>

class QMenu;
class TextDropSource;

// The note window: always on top, off the taskbar, translucent by the settings' intensity.
// Created visible through CreateInstance; closing it only hides it; freed by Release().
// Where windows are composited it paints its translucency itself; elsewhere it asks the window
// system for the window's opacity.
class TfrmMemo : public TFormBase, public Ui::TfrmMemo
{
    Q_OBJECT

public:
    // Screen cursor slots of the drag cursors.
    static constexpr int crDragCopyText = 107;
    static constexpr int crDragMoveText = 108;
    static constexpr int crDragNoAcceptText = 109;

    // Creates, shows and activates a note window owned by the application; the arguments
    // are ignored.
    static TFormBase *CreateInstance(void *a, void *b);
    static TFormBaseClass Class();
    // The name window manager and compositor rules know note windows by (WM_CLASS instance,
    // Wayland app id), the same for every note.
    static const WindowIdentity &Identity();
    // Creates a note window as CreateInstance does, but given its caption and placed before it
    // first shows: its whole frame in the top-left or top-right corner of the primary screen's
    // available area (off the panels), once the window manager has framed it too, and again
    // whenever that area changes.
    static TfrmMemo *CreateInCorner(const QString &caption, bool rightCorner);

    // Opens the record list; set once by the program, called by the pop-up menu's item.
    static std::function<void()> ShowRecordList;

    // The controls of MemoForm.ui keep their designer names as members; these two are not
    // widgets of the form.
    TextDropSource *DropSource1 = nullptr;
    QMenu *PopupMenu1 = nullptr;

    // The character set of memoOne's font as the settings give it; Qt fonts have none, so
    // the window keeps it for whoever reads or writes the note font.
    int memoOneCharset() const { return m_memoOneCharset; }
    void setMemoOneCharset(int charset) { m_memoOneCharset = charset & 0xFF; }

    // The window's alpha value, 255 being opaque.
    int AlphaBlendValue() const { return m_alphaBlendValue; }
    // Whether the note paints its alpha value itself (over a see-through window) instead of
    // setting the window's opacity.
    bool paintsOwnAlpha() const { return m_paintsOwnAlpha; }

    // The cursor of a screen cursor slot as the last activation loaded it.
    QCursor screenCursor(int slot) const { return m_cursors.cursor(slot); }

    // Event handlers.
    void FormActivate();
    void FormDestroy();
    void PegtopTrackBar1Change();
    void UpDown1Click(TUDBtnType button);
    QCursor DropSource1Feedback(Qt::DropAction effect) const;
    void LoadList1Click();

protected:
    TfrmMemo();
    ~TfrmMemo() override;

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateParams();
    void createControls();
    void showAndActivate();
    void placeInCorner(const QMargins &frame);
    void setAlphaBlendValue(int alpha);
    bool MemoWndProc(QEvent *event);
    void StartTextDrag();

    CursorTable m_cursors;
    int m_memoOneCharset = 0;
    int m_alphaBlendValue = 255;
    bool m_paintsOwnAlpha = false;
    bool m_rightCorner = false;
    // The frame margins the corner was worked out with, until the window manager's own are known.
    std::optional<QMargins> m_placedWithFrame;
};
