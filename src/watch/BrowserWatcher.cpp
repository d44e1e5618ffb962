#include "watch/BrowserWatcher.h"

#include "note/MemoForm.h"
#include "platform/AppError.h"
#include "platform/ConversationClient.h"
#include "store/LinkCache.h"
#include "store/LinkChanges.h"
#include "store/LinkTable.h"
#include "ui/ErrorBox.h"
#include "ui/FormBase.h"
#include "ui/SwitchedTimer.h"
#include "watch/AddressRule.h"
#include "watch/SiteVisit.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

namespace {

// How long a tick waits for the answers it asked for; a slower one is taken up when it comes.
// Well below the tick, so the program's windows keep answering whatever a browser does.
constexpr int TickWaitMs = 20;

// While an address stays, another program's link for it is looked for this often: a look is
// one question to the file (its data version), the keys are read only when it moved.
constexpr qint64 FollowFileMs = 500;

// Made once: the conversation keeps the wire form of the item it was last given.
const QString &watchedItem()
{
    static const QString item = QLatin1String(BrowserItem);
    return item;
}

} // namespace

BrowserWatcher::BrowserWatcher(::LinkCache &linkCache, LinkChanges &changes, const bool &rightCorner, QObject *parent)
    : QObject(parent)
    , m_linkCache(linkCache)
    , m_changes(changes)
    , m_table(changes.table())
    , m_rightCorner(rightCorner)
    , m_takeUp(this)
{
    connect(&m_takeUp, &ServerTakeUp::lookAgain, this, &BrowserWatcher::ConnectListeningBrowsers);
}

BrowserWatcher::~BrowserWatcher()
{
    release();
}

void BrowserWatcher::setAddressEdits(QLineEdit *ieEdit, QLineEdit *fireFoxEdit)
{
    side(Side::IE).edit = ieEdit;
    side(Side::FireFox).edit = fireFoxEdit;
}

void BrowserWatcher::setPauseSwitch(const QAction *disabled)
{
    m_pause = disabled;
}

void BrowserWatcher::release()
{
    for (WatchedSide &s : m_sides) {
        freeNote(s.note);
        s.resetPoll();
        delete s.opening.data();
        delete s.conversation;
        s.conversation = nullptr;
    }
}

void BrowserWatcher::setTimer(SwitchedTimer *timer)
{
    m_timer = timer;
    connectionsChanged();
}

ConversationClient *BrowserWatcher::makeConversation(Side which)
{
    auto *conversation = new ConversationClient(this);
    connect(conversation, &ConversationClient::requestSettled, this, &BrowserWatcher::onRequestSettled);
    connect(conversation, &ConversationClient::disconnected, this, [this, which, conversation] {
        if (side(which).conversation == conversation)
            onConversationEnded(which);
    });
    return conversation;
}

void BrowserWatcher::ConnectBrowsers()
{
    dropOpenings();
    for (WatchedSide &s : m_sides) {
        s.connected = true;
        retire(s.conversation);
        s.resetPoll();
        s.conversation = makeConversation(s.browser.side);
        const QString service = QLatin1String(s.browser.service);
        if (s.conversation->open(service, QLatin1String(BrowserTopic))) {
            try {
                s.openedOn = ServerTakeUp::socketFile(service);
            } catch (const AppError &) {
            }
        } else {
            s.edit->setText(QCoreApplication::translate("BrowserSide", s.browser.noOpenText));
            s.connected = false;
        }
    }
    connectionsChanged();
    // A server may have started between the open and the watch.
    connectListening(true);
}

void BrowserWatcher::retire(ConversationClient *conversation)
{
    if (!conversation)
        return;
    // Closing it now frees its socket. It goes later: a box opened while its answer was taken
    // up may have this very conversation's call below it.
    conversation->close();
    conversation->deleteLater();
}

void BrowserWatcher::ConnectListeningBrowsers()
{
    connectListening(false);
}

void BrowserWatcher::connectListening(bool newOnly)
{
    if (m_stopped)
        return;
    for (WatchedSide &s : m_sides) {
        if (s.connected || s.opening)
            continue;
        const QString service = QLatin1String(s.browser.service);
        std::optional<ServerTakeUp::SocketFile> file;
        try {
            file = ServerTakeUp::socketFile(service);
        } catch (const AppError &) {
            continue; // an unsafe folder: nobody there can be trusted
        }
        if (!file || (newOnly && file == s.openedOn))
            continue;
        const Side which = s.browser.side;
        auto *conversation = makeConversation(which);
        // The server's answer is waited for from the event loop: one that never comes holds up nothing.
        connect(conversation, &ConversationClient::openingSettled, this,
                [this, which, conversation, file = *file](bool opened) { openingSettled(which, conversation, file, opened); });
        if (!conversation->startOpenListening(service, QLatin1String(BrowserTopic))) {
            delete conversation;
            m_takeUp.retryIfFresh(*file);
            continue;
        }
        s.opening = conversation;
    }
    connectionsChanged();
}

void BrowserWatcher::openingSettled(Side which, ConversationClient *conversation, const ServerTakeUp::SocketFile &file,
                                    bool opened)
{
    WatchedSide &s = side(which);
    if (s.opening != conversation)
        return;
    s.opening = nullptr;
    if (!opened || m_stopped || s.connected) {
        // A stale socket, or a server that turned us away: the next change in the folder tells.
        conversation->deleteLater();
        if (!opened)
            m_takeUp.retryIfFresh(file);
        return;
    }
    // A fresh start, as after Reconnect: the next tick shows the address and the note rules apply.
    retire(s.conversation);
    s.conversation = conversation;
    s.resetPoll();
    s.openedOn = file;
    s.connected = true;
    connectionsChanged();
}

void BrowserWatcher::dropOpenings()
{
    for (WatchedSide &s : m_sides) {
        // Its own signal may be what runs this.
        if (s.opening)
            retire(s.opening);
        s.opening = nullptr;
    }
}

void BrowserWatcher::onConversationEnded(Side which)
{
    // As for a closed browser: the edit keeps the last address, the note stays, nothing is asked.
    WatchedSide &s = side(which);
    s.connected = false;
    s.resetPoll();
    // Outside the conversation's own call, which may be deep in a tick. Another server may have
    // taken the service's socket already, before the end of this conversation was seen.
    QMetaObject::invokeMethod(this, [this] {
        connectionsChanged();
        connectListening(true);
    }, Qt::QueuedConnection);
}

void BrowserWatcher::connectionsChanged()
{
    const bool anyConnected = side(Side::IE).connected || side(Side::FireFox).connected;
    const bool allConnected = side(Side::IE).connected && side(Side::FireFox).connected;
    m_takeUp.setWaiting(!m_stopped && !allConnected);
    // With no side connected there is nobody to ask: the timer rests until one is taken up.
    if (m_timer)
        m_timer->setNeeded(!m_stopped && anyConnected);
}

void BrowserWatcher::Timer1Timer()
{
    if (m_pause && m_pause->isChecked())
        return;
    // Waiting messages may run a menu command that starts another tick; one at a time.
    if (m_inTick)
        return;
    // With no side connected there is nobody to ask, nor anything to let run before asking.
    if (!side(Side::IE).connected && !side(Side::FireFox).connected)
        return;
    const QScopedValueRollback<bool> inTick(m_inTick, true);

    QCoreApplication::processEvents();
    // A termination request handled just now: nothing more goes out.
    if (m_stopped)
        return;
    ErrorBox::guard([this] {
        // An answer or a time-out that came since the last tick moves its side on first.
        pollOpenRequests();
        for (WatchedSide &s : m_sides)
            advance(s);
        // A side whose request is still open gets no other until that one settles.
        for (WatchedSide &s : m_sides) {
            if (s.connected && !s.isAsking())
                startPoll(s);
        }
        serve(QDeadlineTimer(TickWaitMs));
    });
    for (WatchedSide &s : m_sides)
        s.startedThisTick = false;
}

void BrowserWatcher::stop()
{
    m_stopped = true;
    dropOpenings();
    connectionsChanged();
    for (WatchedSide &s : m_sides) {
        s.resetPoll();
        // A request still open is given up with its conversation.
        if (s.conversation)
            s.conversation->close();
    }
}

bool BrowserWatcher::running() const
{
    return !m_stopped && !(m_pause && m_pause->isChecked()) && (!m_timer || m_timer->isActive());
}

void BrowserWatcher::pollOpenRequests()
{
    for (WatchedSide &s : m_sides) {
        if (s.isAsking())
            s.conversation->pollNow();
    }
}

void BrowserWatcher::startPoll(WatchedSide &s)
{
    s.stage = WatchedSide::Stage::First;
    s.startedThisTick = true;
    s.conversation->startRequest(watchedItem());
}

void BrowserWatcher::advance(WatchedSide &s)
{
    ConversationClient *conversation = s.conversation;
    // A request can settle as soon as it starts (no conversation), hence a loop.
    while (s.isAsking() && !conversation->isPending()) {
        const std::optional<QByteArray> reply = conversation->takeReply();
        if (s.stage == WatchedSide::Stage::First) {
            // The first reply serves only as the test that the browser answers.
            if (!reply) {
                s.stage = WatchedSide::Stage::Idle;
                return;
            }
            s.stage = WatchedSide::Stage::Second;
            conversation->startRequest(watchedItem());
            continue;
        }
        s.stage = WatchedSide::Stage::Idle;
        applyAddress(s, ExtractAddress(QString::fromUtf8(reply.value_or(QByteArray()))));
    }
}

void BrowserWatcher::serve(const QDeadlineTimer &until)
{
    for (;;) {
        for (WatchedSide &s : m_sides)
            advance(s);
        ConversationClient *pending[2];
        size_t count = 0;
        bool awaited = false;
        for (WatchedSide &s : m_sides) {
            if (!s.isAsking())
                continue;
            pending[count++] = s.conversation;
            awaited = awaited || s.startedThisTick;
        }
        // A side asked in an earlier tick is looked at too, but not waited for.
        if (!awaited || until.hasExpired())
            return;
        ConversationClient::waitForAny({pending, count}, until);
    }
}

void BrowserWatcher::applyAddress(WatchedSide &s, const QString &address)
{
    // Setting the same text again would only reset the cursor and selection, 20 times a second.
    if (s.edit->text() != address)
        s.edit->setText(address);
    followFile(address != s.lastAddress);
    CheckAddress(address, s.browser.side == Side::IE);
    // The change test: a new address hides the side's note and re-arms its trigger, unless
    // both addresses are pages of the one site link whose note is up.
    if (address != s.lastAddress) {
        if (!SameSiteVisit(m_linkCache, s.lastAddress, address)) {
            closeNote(s.note);
            s.noteShown = false;
        }
        s.lastAddress = address;
    }
}

void BrowserWatcher::onRequestSettled()
{
    // Inside a tick (its waiting messages, an error box) the tick takes it up.
    if (m_inTick)
        return;
    if (!running()) {
        for (WatchedSide &s : m_sides)
            dropPoll(s);
        return;
    }
    const QScopedValueRollback<bool> inTick(m_inTick, true);
    ErrorBox::guard([this] {
        // The other side's answer may have come in the same wake-up: IE's effects go first.
        pollOpenRequests();
        serve(QDeadlineTimer(0));
    });
}

void BrowserWatcher::dropPoll(WatchedSide &s)
{
    if (!s.isAsking() || s.conversation->isPending())
        return;
    s.conversation->takeReply();
    s.resetPoll();
}

void BrowserWatcher::followFile(bool addressMoved)
{
    if (!addressMoved && m_sinceFollow.isValid() && !m_sinceFollow.hasExpired(FollowFileMs))
        return;
    m_sinceFollow.start();
    m_changes.followFile();
}

void BrowserWatcher::forgetAddresses()
{
    for (WatchedSide &s : m_sides)
        s.lastAddress.clear();
}

void BrowserWatcher::CheckAddress(const QString &address, bool isIE)
{
    const LinkMatch match = m_linkCache.match(address);
    if (!match.found())
        return;
    // A site link's row is found by its own text, the first such row as in the cache.
    if (!m_table.LocateLink(match.site ? m_linkCache.at(match.position) : address))
        return;
    if (m_table.fieldAsBool(QStringLiteral("Disable")))
        return;
    WatchedSide &s = side(sideOf(isIE));
    if (s.noteShown)
        return;
    s.noteShown = true;
    freeNote(s.note);

    auto *memo = TfrmMemo::CreateInCorner(QCoreApplication::translate("BrowserSide", s.browser.noteCaption), m_rightCorner);
    s.note = memo;
    memo->memoOne->setPlainText(m_table.fieldAsString(QStringLiteral("MemoData")));
    memo->Edit1->setText(m_table.fieldAsString(QStringLiteral("Comments")));
    if (OnNoteOpened)
        OnNoteOpened();
}

void BrowserWatcher::closeNote(QPointer<TfrmMemo> &note)
{
    if (note)
        note->close();
}

void BrowserWatcher::freeNote(QPointer<TfrmMemo> &note)
{
    if (note)
        note->Release();
    note = nullptr;
}
