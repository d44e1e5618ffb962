#pragma once

#include "store/LinkCache.h"
#include "store/LinkTable.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class DdeClientConv;
class EffectLabel;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSessionManager;
class QSystemTrayIcon;
class QWidget;
class TfrmMemo;
class TrayPopupMenu;
class WebLinkLabel;
struct BrowserSide;

// The main window: lives for the whole run and owns the state the other windows share.
// Closing it only hides it; the tray menu's Exit, confirmed, ends the program.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Shared state, in declaration order.
    DdeClientConv *IEConversation = nullptr;
    DdeClientConv *FireFoxConversation = nullptr;
    bool IENoteShown = false;
    bool FireFoxNoteShown = false;
    bool ExitRequested = false;
    bool FireFoxConnected = false;
    bool IEConnected = false;
    ::LinkCache LinkCache;
    QPointer<TfrmMemo> IENote;
    QPointer<TfrmMemo> FireFoxNote;
    bool RightCorner = false;

    LinkTable ADOTable1;
    QTimer *Timer1 = nullptr;

    // Controls, by their designer names.
    QWidget *Panel2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QLabel *Image1 = nullptr;
    EffectLabel *LabelEffect1 = nullptr;
    EffectLabel *LabelEffect2 = nullptr;
    WebLinkLabel *psvWebLabel1 = nullptr;
    QSystemTrayIcon *RxTrayIcon1 = nullptr;
    TrayPopupMenu *RxPopupMenu1 = nullptr;

    // Main menu items.
    QMenu *Save1 = nullptr;
    QAction *Save2 = nullptr;
    QAction *BackUp1 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *Reconnect1 = nullptr;
    QMenu *Options1 = nullptr;
    QAction *DataBase = nullptr;
    QMenu *Options4 = nullptr;
    QAction *Options6 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *Help2 = nullptr;
    QAction *About1 = nullptr;

    // Tray menu items.
    QAction *rigeragain1 = nullptr;
    QAction *LoadList1 = nullptr;
    QAction *Disabled1 = nullptr;
    QAction *Hide1 = nullptr;
    QAction *ClearAutoTransfer1 = nullptr;
    QAction *DataBase1 = nullptr;
    QAction *Reconnect3 = nullptr;
    QAction *Options7 = nullptr;
    QAction *Help4 = nullptr;
    QAction *About3 = nullptr;
    QAction *Exit3 = nullptr;

    // The watcher and the note trigger.
    void ConnectBrowsers();
    void Timer1Timer();
    void CheckAddress(const QString &address, bool isIE);

    // Commands.
    void rigeragain1Click();
    void HideProgram1Click();
    void ClearAutoTransfer1Click();
    void Reconnect1Click();
    void Options6Click();
    void Exit1Click();
    void Exit3Click();

    // A second copy of the program asked this one to come forward.
    void BringForward();

    // The desktop's end-of-session query: refused unless Exit was chosen.
    void commitDataRequest(QSessionManager &manager);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct SideState;
    SideState side(bool isIE);

    void buildControls();
    void buildMainMenu();
    void buildTrayMenu();
    void FormCreate();
    bool FormCloseQuery();
    void FormDestroy();
    void closeNote(QPointer<TfrmMemo> &note);
    void freeNote(QPointer<TfrmMemo> &note);

    bool m_inTick = false;
};

// The one main window of the process, set while it exists.
extern TMainForm *MainForm;
