#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class DdeClientConv;
class LinkCache;
class LinkTable;
class QAction;
class QLineEdit;
class TfrmMemo;
struct BrowserSide;

// The browser address watcher and the note trigger: the two browser sides' conversations,
// flags and note windows, polled by the main window's timer. The link table, LinkCache and
// the note corner belong to the main window; the watcher reads them.
class BrowserWatcher : public QObject
{
    Q_OBJECT

public:
    BrowserWatcher(::LinkCache &linkCache, LinkTable &table, const bool &rightCorner, QObject *parent = nullptr);
    ~BrowserWatcher() override;

    // Where each side's current address is shown.
    void setAddressEdits(QLineEdit *ieEdit, QLineEdit *fireFoxEdit);
    // While this item is checked a tick does nothing.
    void setPauseSwitch(const QAction *disabled);
    // Called after a note window was opened.
    std::function<void()> OnNoteOpened;

    // Per side, Internet Explorer first.
    DdeClientConv *IEConversation = nullptr;
    DdeClientConv *FireFoxConversation = nullptr;
    bool IENoteShown = false;
    bool FireFoxNoteShown = false;
    bool FireFoxConnected = false;
    bool IEConnected = false;
    QPointer<TfrmMemo> IENote;
    QPointer<TfrmMemo> FireFoxNote;

    // Opens both conversations anew; a side that cannot be opened is marked not connected.
    void ConnectBrowsers();
    // One poll of both sides.
    void Timer1Timer();
    // Opens the side's note window when the address is a stored, enabled link not yet shown.
    void CheckAddress(const QString &address, bool isIE);

    // Hides, or frees, a note window that may be gone already.
    static void closeNote(QPointer<TfrmMemo> &note);
    static void freeNote(QPointer<TfrmMemo> &note);
    // Frees both note windows and both conversations.
    void release();

private:
    struct SideState;
    SideState side(bool isIE);

    ::LinkCache &m_linkCache;
    LinkTable &m_table;
    const bool &m_rightCorner;
    QLineEdit *m_ieEdit = nullptr;
    QLineEdit *m_fireFoxEdit = nullptr;
    const QAction *m_pause = nullptr;
    bool m_inTick = false;
};
