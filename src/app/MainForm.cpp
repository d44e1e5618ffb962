#include "app/MainForm.h"

#include "app/StoreDialogs.h"
#include "app/TrayPopupMenu.h"
#include "links/ListRecords.h"
#include "links/TextForm.h"
#include "note/MemoForm.h"
#include "platform/Maker.h"
#include "platform/VersionInfo.h"
#include "settings/AboutBox.h"
#include "settings/HelpRouter.h"
#include "settings/OptionsForm.h"
#include "settings/RunLayout.h"
#include "settings/SettingsFile.h"
#include "settings/SyncSettings.h"
#include "settings/UserSettings.h"
#include "store/LinkBackup.h"
#include "store/LinkStore.h"
#include "store/XmlExport.h"
#include "ui/CloseBoxAnswer.h"
#include "ui/ErrorBox.h"
#include "ui/PixelFont.h"
#include "ui/SkipTaskbar.h"
#include "ui/WindowsColor.h"
#include "watch/LastAddresses.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QToolTip>

#include <exception>

TMainForm *MainForm = nullptr;

namespace {

// Where the window first stands: uic places no top-level window, so the designed place is here.
constexpr QPoint DesignedPosition(223, 232);
constexpr int TimerIntervalMs = 50;
// How often a missing system tray is looked for again.
constexpr int TrayWatchMs = 2000;
constexpr char HideMainText[] = QT_TRANSLATE_NOOP("TMainForm", "Hide Main");
constexpr char ShowMainText[] = QT_TRANSLATE_NOOP("TMainForm", "Show Main");
constexpr char TrayTip[] = QT_TRANSLATE_NOOP("TMainForm", "Open Text on IE/Fire Fox Link");
constexpr char ProgramIcon[] = ":/app/purlnote.png";
constexpr char SmallProgramIcon[] = ":/app/purlnote-32.png";
const QString HintFace = QStringLiteral("Tahoma");
constexpr int HintPixels = 11;

QIcon programIcon()
{
    QIcon icon;
    icon.addFile(QLatin1String(SmallProgramIcon));
    icon.addFile(QLatin1String(ProgramIcon));
    return icon;
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    MainForm = this;
    // With many links reading the table is most of a start: it runs beside building the
    // windows, and FormCreate waits for it where it opened the table.
    m_storeOpening = std::async(std::launch::async, [this] { StoreDialogs::openLinkStore(ADOTable1, LinkCache); });
    setupUi(this);
    PixelFont::apply(this);
    // A fixed tool window: no size but the one its content asks for (menu bar and client area).
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(QStringLiteral("Purlnote    ") + QLatin1String(Maker::WebAddress));
    setWindowIcon(programIcon());
    move(DesignedPosition);
    // The program's hints are drawn flat in Tahoma.
    QToolTip::setFont(PixelFont::font(HintFace, HintPixels));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    HelpRouter1 = new HelpRouter(this);
    HelpRouter1->setObjectName(QStringLiteral("HelpRouter1"));

    connect(Save2, &QAction::triggered, this, &TMainForm::Save2Click);
    connect(BackUp1, &QAction::triggered, this, &TMainForm::BackUp1Click);
    connect(ImportXml1, &QAction::triggered, this, &TMainForm::ImportXml1Click);
    connect(Restore1, &QAction::triggered, this, &TMainForm::Restore1Click);
    connect(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    connect(Reconnect1, &QAction::triggered, this, &TMainForm::Reconnect1Click);
    connect(Options6, &QAction::triggered, this, &TMainForm::Options6Click);
    connect(Help2, &QAction::triggered, this, &TMainForm::Help2Click);
    connect(About1, &QAction::triggered, this, &TMainForm::About1Click);
    connect(DataBase, &QAction::triggered, this, &TMainForm::DataBaseClick);
    buildTrayMenu();
    TfrmMemo::ShowRecordList = [this] { LoadList1Click(); };

    Watcher.setAddressEdits(Edit1, Edit2);
    Watcher.setPauseSwitch(Disabled1);
    Watcher.setTimer(Timer1);
    Watcher.OnNoteOpened = [this] { Image1->repaint(); };

    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { RxPopupMenu1->popup(mapToGlobal(pos)); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TMainForm::commitDataRequest);

    m_trayWatch = new QTimer(this);
    m_trayWatch->setInterval(TrayWatchMs);
    connect(m_trayWatch, &QTimer::timeout, this, &TMainForm::applyTrayRule);
    // With a tray the program is reached through its icon: no window of it has a task-bar
    // button. Without one the main window keeps the button a plain window has.
    new SkipTaskbar([this](const QWidget *) { return m_trayApplied.value_or(false); }, this);
    applyTrayRule();

    SyncStatusBar->setSizeGripEnabled(false);
    SyncStatusBar->hide();
    connect(&Sync, &SyncFollower::statusChanged, this, &TMainForm::showSyncStatus);

    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
    TfrmMemo::ShowRecordList = nullptr;
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::buildTrayMenu()
{
    RxPopupMenu1 = new TrayPopupMenu(this);
    RxPopupMenu1->setObjectName(QStringLiteral("RxPopupMenu1"));
    RxPopupMenu1->setVersionText(VersionText(QCoreApplication::applicationFilePath()));

    auto separator = [this](const char *name) { RxPopupMenu1->addSeparator()->setObjectName(QLatin1String(name)); };
    RxPopupMenu1->addAction(rigeragain1);
    RxPopupMenu1->addAction(LoadList1);
    separator("N2");
    RxPopupMenu1->addActions({Disabled1, Hide1, ClearAutoTransfer1});
    separator("N8");
    RxPopupMenu1->addActions({DataBase1, Reconnect3});
    separator("N9");
    RxPopupMenu1->addAction(Options7);
    separator("N10");
    RxPopupMenu1->addActions({Help4, About3});
    separator("N11");
    RxPopupMenu1->addAction(Exit3);

    connect(rigeragain1, &QAction::triggered, this, &TMainForm::rigeragain1Click);
    // Disabled1 is checkable: its check mark toggles itself and is the watcher's pause switch.
    connect(Hide1, &QAction::triggered, this, &TMainForm::HideProgram1Click);
    connect(ClearAutoTransfer1, &QAction::triggered, this, &TMainForm::ClearAutoTransfer1Click);
    connect(Reconnect3, &QAction::triggered, this, &TMainForm::Reconnect1Click);
    connect(DataBase1, &QAction::triggered, this, &TMainForm::DataBaseClick);
    connect(LoadList1, &QAction::triggered, this, &TMainForm::LoadList1Click);
    connect(Exit3, &QAction::triggered, this, &TMainForm::Exit3Click);
    connect(Options7, &QAction::triggered, this, &TMainForm::Options6Click);
    connect(Help4, &QAction::triggered, this, &TMainForm::Help2Click);
    connect(About3, &QAction::triggered, this, &TMainForm::About1Click);

    RxTrayIcon1 = new QSystemTrayIcon(programIcon(), this);
    RxTrayIcon1->setObjectName(QStringLiteral("RxTrayIcon1"));
    RxTrayIcon1->setToolTip(tr(TrayTip));
    // Qt opens the context menu at the mouse on a right click; left and double clicks do nothing.
    RxTrayIcon1->setContextMenu(RxPopupMenu1);
    connect(RxTrayIcon1, &QSystemTrayIcon::activated, this, &TMainForm::RxTrayIcon1Activated);
    RxTrayIcon1->show();
}

void TMainForm::RxTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Context && !RxPopupMenu1->isVisible())
        RxPopupMenu1->popup(QCursor::pos());
}

void TMainForm::FormCreate()
{
    LabelEffect2->setText(QLatin1String(VersionLabelPrefix) + VersionText(QCoreApplication::applicationFilePath()));
    LastIEAddress.clear();
    LastFireFoxAddress.clear();
    SettingsFileName = RunLayout::forThisProgram().settingsFileName();
    // An error at any step skips the rest: no cache, no conversations, no timer.
    ErrorBox::guard([this] {
        // Joined before any step that may throw, so the opening never outlives this step.
        std::exception_ptr opening;
        try {
            m_storeOpening.get();
        } catch (...) {
            opening = std::current_exception();
        }
        RightCorner = UserSettings::readRightCorner(SettingsFileName);
        // Its failure shows here, as if the table were opened now.
        if (opening)
            std::rethrow_exception(opening);
        ExitRequested = false;
        IENoteShown = false;
        FireFoxNoteShown = false;
        ConnectBrowsers();
        Timer1->start();
        startSync(SyncSettings::folder(SettingsFileName));
    });
}

void TMainForm::startSync(const QString &folder)
{
    ErrorBox::guard([&] {
        Sync.start(ADOTable1.databasePath(), folder,
                   folder.isEmpty() ? QString() : SyncSettings::computerId(SettingsFileName));
    });
}

void TMainForm::showSyncStatus(const QString &status)
{
    // Shown only while syncing; the fixed-size window grows by it, so nothing else moves.
    SyncStatusBar->setVisible(!status.isEmpty());
    SyncStatusBar->showMessage(status);
    const QString tip = QLatin1String(TrayTip);
    RxTrayIcon1->setToolTip(status.isEmpty() ? tip : tip + QLatin1Char('\n') + status);
}

void TMainForm::FormDestroy()
{
    Timer1->stop();
    Watcher.release();
    LinkCache.clear();
    ADOTable1.close();
}

// Both work on the file that is open, whatever folder is current now; the watcher runs on
// while their dialogs are open.
void TMainForm::Save2Click()
{
    ErrorBox::guard([this] {
        const QString fileName = StoreDialogs::askExportFile(this);
        if (!fileName.isEmpty())
            StoreDialogs::exportWithProgress(this, ADOTable1, fileName);
    });
}

void TMainForm::BackUp1Click()
{
    ErrorBox::guard([this] {
        const QString folder = StoreDialogs::askBackupFolder(this);
        if (!folder.isEmpty())
            LinkBackup::BackUpDatabase(ADOTable1.databasePath(), folder);
    });
}

// Both merge into the open file on a thread of their own; the watcher runs on meanwhile.
void TMainForm::ImportXml1Click()
{
    ErrorBox::guard([this] {
        const QString fileName = StoreDialogs::askImportFile(this);
        if (!fileName.isEmpty())
            StoreDialogs::importWithProgress(this, TableChanges, fileName, StoreDialogs::sourceFor(fileName));
    });
}

void TMainForm::Restore1Click()
{
    ErrorBox::guard([this] {
        const QString fileName = StoreDialogs::askRestoreFile(this);
        if (!fileName.isEmpty())
            StoreDialogs::restoreBackup(this, TableChanges, fileName);
    });
}

void TMainForm::rigeragain1Click()
{
    IENoteShown = false;
    FireFoxNoteShown = false;
}

void TMainForm::HideProgram1Click()
{
    if (isVisible() && !isMinimized()) {
        Hide1->setText(tr(ShowMainText));
        putAway();
    } else {
        Hide1->setText(tr(HideMainText));
        showNormal();
        raise();
        activateWindow();
    }
}

void TMainForm::ClearAutoTransfer1Click()
{
    // Exclusive radio buttons cannot be unchecked one by one.
    for (QRadioButton *button : {RadioButton1, RadioButton2}) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

void TMainForm::Reconnect1Click()
{
    ConnectBrowsers();
}

void TMainForm::Options6Click()
{
    BrowserWatcher::freeNote(IENote);
    BrowserWatcher::freeNote(FireFoxNote);
    OptionsTargets targets;
    targets.watcherTimer = Timer1;
    targets.setRightCorner = [this](bool right) { RightCorner = right; };
    targets.setNoteFont = [this](const QFont &font, qint32 color) { setOpenNotesFont(font, color); };
    targets.setSyncFolder = [this](const QString &folder) { startSync(folder); };
    ShowOptions(targets);
}

void TMainForm::setOpenNotesFont(const QFont &font, qint32 color)
{
    for (TfrmMemo *note : {FireFoxNote.data(), IENote.data()}) {
        if (!note)
            continue;
        note->memoOne->setFont(font);
        QPalette palette = note->memoOne->palette();
        palette.setColor(QPalette::Text, WindowsColor::toQColor(color, QGuiApplication::palette()));
        note->memoOne->setPalette(palette);
    }
}

void TMainForm::Help2Click()
{
    ShowHelpFile(*HelpRouter1);
}

void TMainForm::About1Click()
{
    ShowAbout(*HelpRouter1);
}

LinkWindowsContext TMainForm::linkWindowsContext()
{
    return {ADOTable1, LinkCache, TableChanges, Timer1, RadioButton1, RadioButton2, Edit1, Edit2};
}

void TMainForm::DataBaseClick()
{
    TTextInputForm::ShowLinkManager(linkWindowsContext());
}

void TMainForm::LoadList1Click()
{
    // The list shows the rows the file holds, also those another program wrote since.
    if (!ErrorBox::guard([this] { TableChanges.followFile(); }))
        return;
    TListForm::ShowRecordList(ADOTable1);
}

void TMainForm::Exit1Click()
{
    close();
}

void TMainForm::Exit3Click()
{
    m_timerBeforeExit = Timer1->isActive();
    Timer1->stop();
    ExitRequested = true;
    close();
}

void TMainForm::applyTrayRule()
{
    const bool tray = TrayAvailable();
    if (tray)
        m_trayWatch->stop();
    else if (!m_trayWatch->isActive())
        m_trayWatch->start();
    if (m_trayApplied == tray)
        return;
    m_trayApplied = tray;
    // A tool window has no task-bar button; without a tray it would be the user's only way back.
    // Without a tray closing minimises it, which a window manager (mutter) does only for a
    // window whose hints offer the minimise function.
    const bool wasVisible = isVisible();
    const bool wasMinimized = isMinimized();
    const Qt::WindowFlags kind = tray ? Qt::WindowFlags(Qt::Tool) : (Qt::Window | Qt::WindowMinimizeButtonHint);
    setWindowFlags((windowFlags() & ~(Qt::WindowType_Mask | Qt::WindowMinimizeButtonHint)) | kind);
    if (wasMinimized)
        showMinimized();
    else if (wasVisible)
        show(); // new window flags hide the window
}

void TMainForm::putAway()
{
    applyTrayRule();
    if (*m_trayApplied)
        hide();
    else
        showMinimized(); // the task-bar button brings it back
}

bool TMainForm::FormCloseQuery()
{
    if (!ExitRequested) {
        Hide1->setText(tr(ShowMainText));
        putAway();
        return false;
    }
    QMessageBox box(QMessageBox::Warning, tr("Warning"), tr("Are you sure?"),
                    QMessageBox::Yes | QMessageBox::No, isVisible() ? this : nullptr);
    box.button(QMessageBox::Yes)->setText(tr("&Yes"));
    box.button(QMessageBox::No)->setText(tr("&No"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    // Closing the box by its own close button lets the close go on, like Yes; Escape stays No.
    // The answer is a child of the box.
    new CloseBoxAnswer(&box, box.button(QMessageBox::Yes));
    box.exec();
    if (box.clickedButton() != box.button(QMessageBox::No))
        return true;
    // Not ending after all: watching goes on at once, and a later close hides the window again.
    ExitRequested = false;
    if (m_timerBeforeExit)
        Timer1->start();
    return false;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // Ending: no browser is asked again, nor waited for.
    Watcher.stop();
    QCoreApplication::quit();
}

void TMainForm::commitDataRequest(QSessionManager &manager)
{
    if (ExitRequested)
        return;
    Hide1->setText(tr(ShowMainText));
    putAway();
    if (manager.allowsInteraction())
        manager.cancel();
}

void TMainForm::BringForward()
{
    if (isMinimized()) {
        showNormal();
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != this && modal->isVisible() && modal->isEnabled()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void TMainForm::LinkRequested(const LinkRequest &request)
{
    m_linkRequests.add(request);
}

QWidget *TMainForm::openLinkManager()
{
    return TTextInputForm::openWindow();
}

void TMainForm::takeLinkRequest(const LinkRequest &request)
{
    if (request.isImport()) {
        ErrorBox::guard([this, &request] {
            StoreDialogs::importWithProgress(this, TableChanges, request.importFile,
                                             StoreDialogs::sourceFor(request.importFile));
        });
        return;
    }
    // After a failed start the manager would take the note and then fail to store it.
    if (!ADOTable1.isOpen()) {
        ErrorBox::show(tr("%1 cannot be noted: the link table is not open.").arg(request.address));
        return;
    }
    ErrorBox::guard([this, &request] {
        if (TTextInputForm *manager = TTextInputForm::openWindow()) {
            manager->NoteLink(request.address, request.title);
            return;
        }
        const std::unique_ptr<TTextInputForm> manager = std::make_unique<TTextInputForm>(linkWindowsContext());
        manager->paintAfterEditor();
        // Once it is up; opened for the request, it closes again after the editor.
        QTimer::singleShot(0, manager.get(), [window = manager.get(), request] {
            window->NoteLink(request.address, request.title);
            window->accept();
        });
        manager->exec();
    });
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Files from the file manager are taken and ignored.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
}
