#pragma once

#include "watch/BrowserSide.h"
#include "watch/ServerTakeUp.h"
#include "watch/WatchedSide.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ConversationClient;
class LinkCache;
class LinkChanges;
class LinkTable;
class QAction;
class QDeadlineTimer;
class QLineEdit;
class SwitchedTimer;
class TfrmMemo;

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
// connected again as soon as its browser's conversation server listens (ServerTakeUp). While no
// side is connected the timer does not tick.
class BrowserWatcher : public QObject
{
    Q_OBJECT

public:
    // Another program may write the table's file: the watcher follows it through `changes`
    // (whose views then follow too) before it looks up a new address, and now and then while
    // an address stays.
    BrowserWatcher(::LinkCache &linkCache, LinkChanges &changes, const bool &rightCorner, QObject *parent = nullptr);
    ~BrowserWatcher() override;

    // Where each side's current address is shown.
    void setAddressEdits(QLineEdit *ieEdit, QLineEdit *fireFoxEdit);
    // While this item is checked a tick does nothing.
    void setPauseSwitch(const QAction *disabled);
    // The timer that drives the ticks. While it is switched off (the link manager and the
    // options dialog do so) an answer that comes in is dropped, so nothing moves the table under
    // them. With none, answers are always taken up (tests drive the ticks themselves).
    void setTimer(SwitchedTimer *timer);
    // Called after a note window was opened.
    std::function<void()> OnNoteOpened;

    WatchedSide &side(Side which) { return m_sides[index(which)]; }
    const WatchedSide &side(Side which) const { return m_sides[index(which)]; }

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
    bool isAsking(bool isIE) const { return side(sideOf(isIE)).isAsking(); }
    // Opens the side's note window when the address is a stored, enabled link not yet shown.
    void CheckAddress(const QString &address, bool isIE);
    // Both sides forget the last address they saw.
    void forgetAddresses();

    // Hides, or frees, a note window that may be gone already.
    static void closeNote(QPointer<TfrmMemo> &note);
    static void freeNote(QPointer<TfrmMemo> &note);
    // Frees both note windows and both conversations.
    void release();

private:
    static constexpr size_t index(Side which) { return which == Side::IE ? 0 : 1; }

    // False while the watcher is paused, its timer is switched off, or the program ends.
    bool running() const;
    // Starts a side's first request of a tick.
    void startPoll(WatchedSide &s);
    // Moves a side's poll on as far as its settled requests allow; its effects follow its
    // second answer at once.
    void advance(WatchedSide &s);
    // Advances both sides, IE first, waiting for the requests started in this tick until `until`.
    void serve(const QDeadlineTimer &until);
    // The address a side's browser shows: into the edit, through the trigger, the change test.
    void applyAddress(WatchedSide &s, const QString &address);
    // An answer that came while no tick was waiting for it.
    void onRequestSettled();
    // Forgets a side's poll and takes its settled reply, if any, without effect.
    void dropPoll(WatchedSide &s);
    // Reads the table's keys and the cache again when another program committed to the file,
    // looking at once when `addressMoved`, else at most every FollowFileMs.
    void followFile(bool addressMoved);
    // Asks every side with a request open whether it settled.
    void pollOpenRequests();

    // Makes the side's conversation, wired to the watcher.
    ConversationClient *makeConversation(Side which);
    // Ends a conversation that is replaced.
    static void retire(ConversationClient *conversation);
    // Connects waiting sides to the servers that listen; with `newOnly`, not to the socket whose
    // conversation just ended.
    void connectListening(bool newOnly);
    // The opening connectListening started for a side ended.
    void openingSettled(Side which, ConversationClient *conversation, const ServerTakeUp::SocketFile &file, bool opened);
    // Gives up the openings under way.
    void dropOpenings();
    // The browser ended the side's conversation.
    void onConversationEnded(Side which);
    // What a change in the sides' connections sets going: the folder watch, the timer.
    void connectionsChanged();

    ::LinkCache &m_linkCache;
    LinkChanges &m_changes;
    LinkTable &m_table;
    QElapsedTimer m_sinceFollow;
    const bool &m_rightCorner;
    const QAction *m_pause = nullptr;
    SwitchedTimer *m_timer = nullptr;
    WatchedSide m_sides[2]{WatchedSide(IESide), WatchedSide(FireFoxSide)};
    bool m_inTick = false;
    bool m_stopped = false;
    ServerTakeUp m_takeUp;
};
