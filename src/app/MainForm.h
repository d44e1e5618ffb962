#pragma once

#include "app/LinkRequestQueue.h"
#include "app/SyncFollower.h"
#include "links/LinkWindowsContext.h"
#include "store/LinkCache.h"
#include "store/LinkChanges.h"
#include "store/LinkTable.h"
#include "watch/BrowserWatcher.h"

#include "ui_MainForm.h"

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <future>
#include <optional>

class DdeClientConv;
class HelpRouter;
class QSessionManager;
class TfrmMemo;
class TrayPopupMenu;

// The main window: lives for the whole run and owns the state the other windows share.
// Closing it only hides it; the tray menu's Exit, confirmed, ends the program.
// Its controls and menu items are those of MainForm.ui, under their designer names.
class TMainForm : public QMainWindow, public Ui::TMainForm
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Shared state.
    bool ExitRequested = false;
    ::LinkCache LinkCache;
    bool RightCorner = false;
    LinkTable ADOTable1;
    // Every write of the link windows, which LinkCache follows.
    LinkChanges TableChanges{ADOTable1, LinkCache};
    // The table synced with other computers through the sync folder, when one is set.
    SyncFollower Sync{TableChanges};

    // The browser watcher and note trigger, with its side state under the names the other
    // windows use.
    BrowserWatcher Watcher{LinkCache, ADOTable1, RightCorner};
    DdeClientConv *&IEConversation = Watcher.IEConversation;
    DdeClientConv *&FireFoxConversation = Watcher.FireFoxConversation;
    bool &IENoteShown = Watcher.IENoteShown;
    bool &FireFoxNoteShown = Watcher.FireFoxNoteShown;
    bool &FireFoxConnected = Watcher.FireFoxConnected;
    bool &IEConnected = Watcher.IEConnected;
    QPointer<TfrmMemo> &IENote = Watcher.IENote;
    QPointer<TfrmMemo> &FireFoxNote = Watcher.FireFoxNote;

    QTimer *Timer1 = nullptr;
    HelpRouter *HelpRouter1 = nullptr;
    QSystemTrayIcon *RxTrayIcon1 = nullptr;
    TrayPopupMenu *RxPopupMenu1 = nullptr;

    // The watcher and the note trigger.
    void ConnectBrowsers() { Watcher.ConnectBrowsers(); }
    void Timer1Timer() { Watcher.Timer1Timer(); }
    void CheckAddress(const QString &address, bool isIE) { Watcher.CheckAddress(address, isIE); }

    // Commands.
    void Save2Click();
    void BackUp1Click();
    void ImportXml1Click();
    void Restore1Click();
    void rigeragain1Click();
    void HideProgram1Click();
    void ClearAutoTransfer1Click();
    void Reconnect1Click();
    void Options6Click();
    void Help2Click();
    void About1Click();
    void DataBaseClick();
    void LoadList1Click();
    void Exit1Click();
    void Exit3Click();

    // The tray icon was clicked or asked for its menu. A panel that draws no menus of its own
    // (swaybar, waybar) asks for the context menu: the tray menu opens at the pointer. Where the
    // panel or Qt's own tray window has opened the menu already, nothing more happens.
    void RxTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);

    // A second copy of the program asked this one to come forward.
    void BringForward();
    // A page to note, from `purlnote --add`: the link manager runs NEW with it, or EDIT on its
    // row when it is stored, in the open manager or in one opened for it and closed after the
    // editor. While another modal window is open the request waits for it to close. A file to
    // import, from `purlnote --import`, is merged as File > Import Xml does, summary first.
    void LinkRequested(const LinkRequest &request);

    // The desktop's end-of-session query: refused unless Exit was chosen.
    void commitDataRequest(QSessionManager &manager);

    // Whether a system tray shows the tray icon (tests put their own answer here). Without one
    // the window keeps a task-bar button and a close minimises it, so it stays reachable.
    std::function<bool()> TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    // Makes the window type follow TrayAvailable; also run at each close and, while there is no
    // tray, now and then, so that a tray that appears brings the usual rule back.
    void applyTrayRule();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildTrayMenu();
    LinkWindowsContext linkWindowsContext();
    void FormCreate();
    bool FormCloseQuery();
    void FormDestroy();
    void setOpenNotesFont(const QFont &font, qint32 color);
    // Syncing through `folder` (empty: off), and its status in the status bar and tray tip.
    void startSync(const QString &folder);
    void showSyncStatus(const QString &status);
    // The close rule while Exit is not chosen: hidden with a tray, minimised without one.
    void putAway();

    std::optional<bool> m_trayApplied; // the tray state the window type was set for
    QTimer *m_trayWatch = nullptr;     // runs while there is no tray
    // The table being read while the windows are built; FormCreate takes it up.
    std::future<void> m_storeOpening;
    bool m_timerBeforeExit = false;    // Timer1 ran when Exit was chosen

    void takeLinkRequest(const LinkRequest &request);
    static QWidget *openLinkManager();
    LinkRequestQueue m_linkRequests{[this](const LinkRequest &request) { takeLinkRequest(request); },
                                    &TMainForm::openLinkManager};
};

// The one main window of the process, set while it exists.
extern TMainForm *MainForm;
