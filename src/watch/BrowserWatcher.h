#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DdeClientConv;
class LinkCache;
class LinkTable;
class QAction;
class QDeadlineTimer;
class QLineEdit;
class QTimer;
class TfrmMemo;
struct BrowserSide;

// The browser address watcher and the note trigger: the two browser sides' conversations,
// flags and note windows, polled by the main window's timer. The link table, LinkCache and
// the note corner belong to the main window; the watcher reads them.
//
// Each side is polled on its own: a tick asks every side that has no request open, waits a
// short while for the answers (a local server answers well within it), and a slower answer
// is taken up from the event loop when it comes. So a browser that does not answer holds only
// its own side, and no wait holds the program's windows for longer than that short while.
//
// A side that is not connected (its open failed, or its browser ended the conversation) is
// connected again as soon as its browser's conversation server listens: the conversation
// folder is watched for the service's socket while a side waits, at no cost while nothing
// changes there.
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
    // The timer that drives the ticks. While it is stopped (the link manager and the options
    // dialog stop it) an answer that comes in is dropped, so nothing moves the table under
    // them. With none, answers are always taken up (tests drive the ticks themselves).
    void setTimer(const QTimer *timer);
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
    // The rule that takes a side up again: connects each side that is not connected whose
    // browser's conversation server listens now, starting nothing. Run on every change in the
    // conversation folder while a side waits; a socket nobody answers on is left for the next.
    // The servers' answers are waited for from the event loop, so this returns at once.
    void ConnectListeningBrowsers();
    // One poll of both sides.
    void Timer1Timer();
    // The program is ending: nothing more is asked, and requests still open are given up.
    void stop();
    // A side has a request open or an answer not yet taken up.
    bool isAsking(bool isIE) const;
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

    // Where a side's poll of the current tick stands.
    enum class Stage { Idle, First, Second };
    struct SidePoll
    {
        Stage stage = Stage::Idle;
        bool startedThisTick = false; // its tick is still waiting for it
    };
    SidePoll &poll(bool isIE) { return m_polls[isIE ? 0 : 1]; }

    // False while the watcher is paused, its timer is stopped, or the program ends.
    bool running() const;
    // Starts a side's first request of a tick.
    void startPoll(bool isIE);
    // Moves a side's poll on as far as its settled requests allow; its effects follow its
    // second answer at once.
    void advance(bool isIE);
    // Advances both sides, IE first, waiting for the requests started in this tick until `until`.
    void serve(const QDeadlineTimer &until);
    // The address a side's browser shows: into the edit, through the trigger, the change test.
    void applyAddress(bool isIE, const QString &address);
    // An answer that came while no tick was waiting for it.
    void onRequestSettled();
    // Forgets a side's poll and takes its settled reply, if any, without effect.
    void dropPoll(bool isIE);

    // The socket file a conversation was opened on, told apart from one that replaced it.
    struct SocketFile
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 changedMs = 0; // its status change time, ms since the epoch
        bool operator==(const SocketFile &other) const
        {
            return device == other.device && inode == other.inode && changedMs == other.changedMs;
        }
    };
    static std::optional<SocketFile> socketFile(const QString &path);
    // Makes the side's conversation, wired to the watcher.
    DdeClientConv *makeConversation(bool isIE);
    // Ends a conversation that is replaced.
    static void retire(DdeClientConv *conversation);
    // Connects waiting sides to the servers that listen; with `newOnly`, not to the socket whose
    // conversation just ended.
    void connectListening(bool newOnly);
    // The opening connectListening started for a side ended.
    void openingSettled(bool isIE, DdeClientConv *conversation, const SocketFile &file, bool opened);
    // A socket this new may still be between its server's bind and listen: looked at again soon.
    void retryIfFresh(const SocketFile &file);
    // Gives up the openings under way.
    void dropOpenings();
    // The browser ended the side's conversation.
    void onConversationEnded(bool isIE);
    // Watches the conversation folder while a side waits for its browser.
    void updateFolderWatch();

    ::LinkCache &m_linkCache;
    LinkTable &m_table;
    const bool &m_rightCorner;
    QLineEdit *m_ieEdit = nullptr;
    QLineEdit *m_fireFoxEdit = nullptr;
    const QAction *m_pause = nullptr;
    const QTimer *m_timer = nullptr;
    SidePoll m_polls[2];
    bool m_inTick = false;
    bool m_stopped = false;
    QFileSystemWatcher m_folderWatch;
    std::optional<SocketFile> m_openedOn[2]; // per side, the socket its conversation was opened on
    bool m_retryQueued = false;
    QPointer<DdeClientConv> m_opening[2]; // per side, the conversation whose opening is under way
};
