#include "app/MainForm.h"

#include "app/EffectLabel.h"
#include "app/ErrorBox.h"
#include "app/TrayPopupMenu.h"
#include "app/WebLinkLabel.h"
#include "note/FormBase.h"
#include "note/MemoForm.h"
#include "platform/DdeClientConv.h"
#include "platform/Maker.h"
#include "platform/VersionInfo.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsFile.h"
#include "store/LinkStore.h"
#include "watch/AddressRule.h"
#include "watch/BrowserSide.h"
#include "watch/LastAddresses.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QToolTip>

TMainForm *MainForm = nullptr;

namespace {

constexpr int ClientWidth = 415;
constexpr int ClientHeight = 254;
constexpr int PanelHeight = 66;
constexpr int TimerIntervalMs = 50;
constexpr char HideMainText[] = "Hide Main";
constexpr char ShowMainText[] = "Show Main";
constexpr char TrayTip[] = "Open Text on IE/Fire Fox Link";
constexpr char VersionPrefix[] = "Ver  ";
constexpr char ProgramIcon[] = ":/app/purlnote.png";
constexpr char SmallProgramIcon[] = ":/app/purlnote-32.png";
constexpr char BannerPicture[] = ":/app/banner.jpg";

// Windows colour values are blue-green-red.
QColor fromBgr(quint32 value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QFont pixelFont(const QString &family, int pixelHeight, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QIcon programIcon()
{
    QIcon icon;
    icon.addFile(QLatin1String(SmallProgramIcon));
    icon.addFile(QLatin1String(ProgramIcon));
    return icon;
}

} // namespace

struct TMainForm::SideState
{
    const BrowserSide &browser;
    DdeClientConv *&conversation;
    bool &connected;
    QLineEdit *edit;
    QString &lastAddress;
    QPointer<TfrmMemo> &note;
    bool &shown;
};

TMainForm::SideState TMainForm::side(bool isIE)
{
    if (isIE)
        return {IESide, IEConversation, IEConnected, Edit1, LastIEAddress, IENote, IENoteShown};
    return {FireFoxSide, FireFoxConversation, FireFoxConnected, Edit2, LastFireFoxAddress, FireFoxNote,
            FireFoxNoteShown};
}

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Purlnote    ") + QLatin1String(Maker::WebAddress));
    setWindowIcon(programIcon());
    setFont(pixelFont(QStringLiteral("MS Shell Dlg 2"), 11));
    setAcceptDrops(true);
    move(223, 232);
    // The program's hints are drawn flat in Tahoma.
    QToolTip::setFont(pixelFont(QStringLiteral("Tahoma"), 11));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    buildControls();
    buildMainMenu();
    buildTrayMenu();

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { RxPopupMenu1->popup(mapToGlobal(pos)); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TMainForm::commitDataRequest);

    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::buildControls()
{
    auto *central = new QWidget(this);
    central->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(central);

    Image1 = new QLabel(central);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, PanelHeight, ClientWidth, ClientHeight - PanelHeight);
    Image1->setScaledContents(true);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(QPixmap(QLatin1String(BannerPicture)));

    Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, ClientWidth, PanelHeight);
    Panel2->setAutoFillBackground(true);
    QPalette panelPalette = Panel2->palette();
    panelPalette.setColor(QPalette::Window, fromBgr(16776176));
    Panel2->setPalette(panelPalette);

    Label1 = new QLabel(QStringLiteral("IE"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(5, 11);
    Label2 = new QLabel(QStringLiteral("FireFox"), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(5, 44);

    const QFont addressFont = pixelFont(QStringLiteral("Tahoma"), 11, true);
    Edit1 = new QLineEdit(Panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(48, 10, 362, 21);
    Edit1->setReadOnly(true);
    Edit1->setFont(addressFont);
    Edit1->setToolTip(QStringLiteral("Internet Explorer Address"));
    Edit2 = new QLineEdit(Panel2);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(48, 37, 362, 21);
    Edit2->setReadOnly(true);
    Edit2->setFont(addressFont);
    Edit2->setToolTip(QStringLiteral("FireFox Address"));

    RadioButton1 = new QRadioButton(Panel2);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(28, 10, 15, 17);
    RadioButton1->setToolTip(QStringLiteral("Transfer IE Address to NEW"));
    RadioButton2 = new QRadioButton(Panel2);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(28, 30, 14, 17);
    RadioButton2->setToolTip(QStringLiteral("Transfer FF Address to NEW"));

    const QColor red(Qt::red);
    LabelEffect1 = new EffectLabel(central);
    LabelEffect1->setObjectName(QStringLiteral("LabelEffect1"));
    LabelEffect1->setText(QStringLiteral("Purlnote"));
    LabelEffect1->setGeometry(0, 66, ClientWidth, 33);
    LabelEffect1->setFont(pixelFont(QStringLiteral("Times New Roman"), 32, true));
    LabelEffect1->setTextColour(red);

    LabelEffect2 = new EffectLabel(central);
    LabelEffect2->setObjectName(QStringLiteral("LabelEffect2"));
    LabelEffect2->setGeometry(-3, 106, ClientWidth, 33);
    LabelEffect2->setFont(pixelFont(QStringLiteral("Times New Roman"), 27, true));
    LabelEffect2->setTextColour(red);

    psvWebLabel1 = new WebLinkLabel(central);
    psvWebLabel1->setObjectName(QStringLiteral("psvWebLabel1"));
    psvWebLabel1->setGeometry(0, 213, 305, 41);
    QFont webFont = pixelFont(QStringLiteral("Arial"), 35, true);
    webFont.setUnderline(true);
    psvWebLabel1->setFont(webFont);
    QPalette webPalette = psvWebLabel1->palette();
    webPalette.setColor(QPalette::WindowText, Qt::yellow);
    psvWebLabel1->setPalette(webPalette);
}

void TMainForm::buildMainMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // The drop-down lists' flat look: Tahoma 15 px, highlight selection.
    bar->setStyleSheet(QStringLiteral("QMenu { font-family: Tahoma; font-size: 15px; }"));

    auto action = [this](QMenu *menu, const char *name, const char *caption) {
        QAction *item = menu->addAction(QString::fromLatin1(caption));
        item->setObjectName(QLatin1String(name));
        return item;
    };
    auto menu = [bar](const char *name, const char *caption) {
        QMenu *item = bar->addMenu(QString::fromLatin1(caption));
        item->setObjectName(QLatin1String(name));
        return item;
    };

    Save1 = menu("Save1", "File");
    Save2 = action(Save1, "Save2", "Export DB > Xml");
    BackUp1 = action(Save1, "BackUp1", "BackUp");
    Save1->addSeparator()->setObjectName(QStringLiteral("N3"));
    Exit1 = action(Save1, "Exit1", "Close");
    connect(Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);

    Reconnect1 = bar->addAction(QStringLiteral("Reconnect"));
    Reconnect1->setObjectName(QStringLiteral("Reconnect1"));
    connect(Reconnect1, &QAction::triggered, this, &TMainForm::Reconnect1Click);

    Options1 = menu("Options1", "Links");
    DataBase = action(Options1, "DataBase", "Data Base");
    Options1->addSeparator()->setObjectName(QStringLiteral("N1"));

    Options4 = menu("Options4", "Options");
    Options6 = action(Options4, "Options6", "Options");

    Help1 = menu("Help1", "Help");
    Help2 = action(Help1, "Help2", "Help");
    About1 = action(Help1, "About1", "About");

    // Commands whose windows are not part of this build yet stay visible but disabled.
    for (QAction *pending : {Save2, BackUp1, DataBase, Options6, Help2, About1})
        pending->setEnabled(false);
}

void TMainForm::buildTrayMenu()
{
    RxPopupMenu1 = new TrayPopupMenu(this);
    RxPopupMenu1->setObjectName(QStringLiteral("RxPopupMenu1"));
    RxPopupMenu1->setVersionText(VersionText(QCoreApplication::applicationFilePath()));

    auto action = [this](const char *name, const char *caption) {
        QAction *item = RxPopupMenu1->addAction(QString::fromLatin1(caption));
        item->setObjectName(QLatin1String(name));
        return item;
    };
    auto separator = [this](const char *name) { RxPopupMenu1->addSeparator()->setObjectName(QLatin1String(name)); };

    rigeragain1 = action("rigeragain1", "Trigger again");
    LoadList1 = action("LoadList1", "Load From List");
    separator("N2");
    Disabled1 = action("Disabled1", "Disabled All");
    Disabled1->setCheckable(true);
    Hide1 = action("Hide1", HideMainText);
    ClearAutoTransfer1 = action("ClearAutoTransfer1", "Clear Radio Buttons");
    separator("N8");
    DataBase1 = action("DataBase1", "Data Base");
    Reconnect3 = action("Reconnect3", "Reconnect");
    separator("N9");
    Options7 = action("Options7", "Options");
    separator("N10");
    Help4 = action("Help4", "Help");
    About3 = action("About3", "About");
    separator("N11");
    Exit3 = action("Exit3", "Exit");

    connect(rigeragain1, &QAction::triggered, this, &TMainForm::rigeragain1Click);
    // Disabled1 is checkable: its check mark toggles itself and is the watcher's pause switch.
    connect(Hide1, &QAction::triggered, this, &TMainForm::HideProgram1Click);
    connect(ClearAutoTransfer1, &QAction::triggered, this, &TMainForm::ClearAutoTransfer1Click);
    connect(Reconnect3, &QAction::triggered, this, &TMainForm::Reconnect1Click);
    connect(Exit3, &QAction::triggered, this, &TMainForm::Exit3Click);
    for (QAction *pending : {LoadList1, DataBase1, Options7, Help4, About3})
        pending->setEnabled(false);

    RxTrayIcon1 = new QSystemTrayIcon(programIcon(), this);
    RxTrayIcon1->setObjectName(QStringLiteral("RxTrayIcon1"));
    RxTrayIcon1->setToolTip(QLatin1String(TrayTip));
    // Qt opens the context menu at the mouse on a right click; left and double clicks do nothing.
    RxTrayIcon1->setContextMenu(RxPopupMenu1);
    RxTrayIcon1->show();
}

void TMainForm::FormCreate()
{
    LabelEffect2->setText(QLatin1String(VersionPrefix) + VersionText(QCoreApplication::applicationFilePath()));
    LastIEAddress.clear();
    LastFireFoxAddress.clear();
    LinkCache.clear();
    SettingsFileName = settingsFileNameFor(QCoreApplication::applicationFilePath());
    // An error at any step skips the rest: no cache, no conversations, no timer.
    ErrorBox::guard([this] {
        RightCorner = ProfileFile(SettingsFileName).readBool(QStringLiteral("Program"), QStringLiteral("RightCorner"), true);
        LinkStore::OpenLinkStore(ADOTable1, LinkCache);
        ExitRequested = false;
        IENoteShown = false;
        FireFoxNoteShown = false;
        ConnectBrowsers();
        Timer1->start();
    });
}

void TMainForm::FormDestroy()
{
    Timer1->stop();
    freeNote(IENote);
    freeNote(FireFoxNote);
    delete IEConversation;
    IEConversation = nullptr;
    delete FireFoxConversation;
    FireFoxConversation = nullptr;
    LinkCache.clear();
    ADOTable1.close();
}

void TMainForm::ConnectBrowsers()
{
    FireFoxConnected = true;
    IEConnected = true;
    for (bool isIE : {true, false}) {
        SideState s = side(isIE);
        // The replaced conversation has no further use; closing it now frees its socket.
        delete s.conversation;
        s.conversation = new DdeClientConv(this);
        if (!s.conversation->open(QLatin1String(s.browser.service), QLatin1String(BrowserTopic))) {
            s.edit->setText(QLatin1String(s.browser.noOpenText));
            s.connected = false;
        }
    }
}

void TMainForm::Timer1Timer()
{
    if (Disabled1->isChecked())
        return;
    // Waiting messages may run a menu command that starts another tick; one at a time.
    if (m_inTick)
        return;
    const QScopedValueRollback<bool> inTick(m_inTick, true);

    QCoreApplication::processEvents();
    ErrorBox::guard([this] {
        const QString item = QLatin1String(BrowserItem);
        for (bool isIE : {true, false}) {
            SideState s = side(isIE);
            if (!s.connected)
                continue;
            if (!s.conversation->request(item))
                continue;
            const QString reply = QString::fromUtf8(s.conversation->request(item).value_or(QByteArray()));
            const QString address = ExtractAddress(reply);
            // Setting the same text again would only reset the cursor and selection, 20 times a second.
            if (s.edit->text() != address)
                s.edit->setText(address);
            CheckAddress(address, isIE);
            if (address != s.lastAddress) {
                closeNote(s.note);
                s.shown = false;
                s.lastAddress = address;
            }
        }
    });
}

void TMainForm::CheckAddress(const QString &address, bool isIE)
{
    if (LinkCache.indexOf(address) < 0)
        return;
    if (!ADOTable1.LocateLink(address))
        return;
    if (ADOTable1.fieldAsBool(QStringLiteral("Disable")))
        return;
    SideState s = side(isIE);
    if (s.shown)
        return;
    s.shown = true;
    freeNote(s.note);

    const TFormBaseClass memoClass = TfrmMemo::Class();
    auto *memo = static_cast<TfrmMemo *>(memoClass.CreateInstance(nullptr, nullptr));
    s.note = memo;
    // The primary screen's own corner: on Linux it need not stand at the desktop's origin.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    memo->move(screen.x() + (RightCorner ? screen.width() - memo->frameGeometry().width() : 0), screen.y());
    memo->memoOne->setPlainText(ADOTable1.fieldAsString(QStringLiteral("MemoData")));
    memo->Edit1->setText(ADOTable1.fieldAsString(QStringLiteral("Comments")));
    memo->setWindowTitle(QLatin1String(s.browser.noteCaption));
    Image1->repaint();
}

void TMainForm::closeNote(QPointer<TfrmMemo> &note)
{
    if (note)
        note->close();
}

void TMainForm::freeNote(QPointer<TfrmMemo> &note)
{
    if (note)
        note->Release();
    note = nullptr;
}

void TMainForm::rigeragain1Click()
{
    IENoteShown = false;
    FireFoxNoteShown = false;
}

void TMainForm::HideProgram1Click()
{
    if (isVisible() && !isMinimized()) {
        Hide1->setText(QLatin1String(ShowMainText));
        hide();
    } else {
        Hide1->setText(QLatin1String(HideMainText));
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
    freeNote(IENote);
    freeNote(FireFoxNote);
}

void TMainForm::Exit1Click()
{
    close();
}

void TMainForm::Exit3Click()
{
    Timer1->stop();
    ExitRequested = true;
    close();
}

bool TMainForm::FormCloseQuery()
{
    if (!ExitRequested) {
        Hide1->setText(QLatin1String(ShowMainText));
        hide();
        return false;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("Are you sure?"),
                    QMessageBox::Yes | QMessageBox::No, isVisible() ? this : nullptr);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Yes"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    // Closing the box by its own close button lets the close go on, like Yes.
    return box.clickedButton() != box.button(QMessageBox::No);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

void TMainForm::commitDataRequest(QSessionManager &manager)
{
    if (ExitRequested)
        return;
    Hide1->setText(QLatin1String(ShowMainText));
    hide();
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
