#include "watch/BrowserWatcher.h"

#include "note/MemoForm.h"
#include "platform/AppError.h"
#include "platform/ConversationFolder.h"
#include "platform/DdeClientConv.h"
#include "store/LinkCache.h"
#include "store/LinkTable.h"
#include "ui/ErrorBox.h"
#include "ui/FormBase.h"
#include "watch/AddressRule.h"
#include "watch/BrowserSide.h"
#include "watch/LastAddresses.h"
#include "watch/SiteVisit.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTimer>

#include <sys/stat.h>

namespace {

// How long a tick waits for the answers it asked for; a slower one is taken up when it comes.
// Well below the tick, so the program's windows keep answering whatever a browser does.
constexpr int TickWaitMs = 20;

// A socket file this new may still be between its server's bind and listen: it is tried again
// after a short pause rather than left for the next change in the folder.
constexpr qint64 ListenGraceMs = 1000;
constexpr int ListenRetryMs = 20;

// Made once: the conversation keeps the wire form of the item it was last given.
const QString &watchedItem()
{
    static const QString item = QLatin1String(BrowserItem);
    return item;
}

} // namespace

struct BrowserWatcher::SideState
{
    const BrowserSide &browser;
    DdeClientConv *&conversation;
    bool &connected;
    QLineEdit *edit;
    QString &lastAddress;
    QPointer<TfrmMemo> &note;
    bool &shown;
};

BrowserWatcher::SideState BrowserWatcher::side(bool isIE)
{
    if (isIE)
        return {IESide, IEConversation, IEConnected, m_ieEdit, LastIEAddress, IENote, IENoteShown};
    return {FireFoxSide, FireFoxConversation, FireFoxConnected, m_fireFoxEdit, LastFireFoxAddress, FireFoxNote,
            FireFoxNoteShown};
}

BrowserWatcher::BrowserWatcher(::LinkCache &linkCache, LinkTable &table, const bool &rightCorner, QObject *parent)
    : QObject(parent)
    , m_linkCache(linkCache)
    , m_table(table)
    , m_rightCorner(rightCorner)
    , m_folderWatch(this)
{
    connect(&m_folderWatch, &QFileSystemWatcher::directoryChanged, this, &BrowserWatcher::ConnectListeningBrowsers);
}

BrowserWatcher::~BrowserWatcher()
{
    release();
}

void BrowserWatcher::setAddressEdits(QLineEdit *ieEdit, QLineEdit *fireFoxEdit)
{
    m_ieEdit = ieEdit;
    m_fireFoxEdit = fireFoxEdit;
}

void BrowserWatcher::setPauseSwitch(const QAction *disabled)
{
    m_pause = disabled;
}

void BrowserWatcher::release()
{
    freeNote(IENote);
    freeNote(FireFoxNote);
    m_polls[0] = m_polls[1] = SidePoll();
    for (QPointer<DdeClientConv> &opening : m_opening)
        delete opening.data();
    delete IEConversation;
    IEConversation = nullptr;
    delete FireFoxConversation;
    FireFoxConversation = nullptr;
}

void BrowserWatcher::setTimer(const QTimer *timer)
{
    m_timer = timer;
}

DdeClientConv *BrowserWatcher::makeConversation(bool isIE)
{
    auto *conversation = new DdeClientConv(this);
    connect(conversation, &DdeClientConv::requestSettled, this, &BrowserWatcher::onRequestSettled);
    connect(conversation, &DdeClientConv::disconnected, this, [this, isIE, conversation] {
        if (side(isIE).conversation == conversation)
            onConversationEnded(isIE);
    });
    return conversation;
}

void BrowserWatcher::ConnectBrowsers()
{
    dropOpenings();
    FireFoxConnected = true;
    IEConnected = true;
    for (bool isIE : {true, false}) {
        SideState s = side(isIE);
        retire(s.conversation);
        poll(isIE) = SidePoll();
        s.conversation = makeConversation(isIE);
        const QString service = QLatin1String(s.browser.service);
        if (s.conversation->open(service, QLatin1String(BrowserTopic))) {
            try {
                m_openedOn[isIE ? 0 : 1] = socketFile(ConversationFolder::socketPath(service));
            } catch (const AppError &) {
            }
        } else {
            s.edit->setText(QCoreApplication::translate("BrowserSide", s.browser.noOpenText));
            s.connected = false;
        }
    }
    updateFolderWatch();
    // A server may have started between the open and the watch.
    connectListening(true);
}

void BrowserWatcher::retire(DdeClientConv *conversation)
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
    for (bool isIE : {true, false}) {
        SideState s = side(isIE);
        if (s.connected || m_opening[isIE ? 0 : 1])
            continue;
        const QString service = QLatin1String(s.browser.service);
        std::optional<SocketFile> file;
        try {
            file = socketFile(ConversationFolder::socketPath(service));
        } catch (const AppError &) {
            continue; // an unsafe folder: nobody there can be trusted
        }
        if (!file || (newOnly && file == m_openedOn[isIE ? 0 : 1]))
            continue;
        auto *conversation = makeConversation(isIE);
        // The server's answer is waited for from the event loop: one that never comes holds up nothing.
        connect(conversation, &DdeClientConv::openingSettled, this,
                [this, isIE, conversation, file = *file](bool opened) { openingSettled(isIE, conversation, file, opened); });
        if (!conversation->startOpenListening(service, QLatin1String(BrowserTopic))) {
            delete conversation;
            retryIfFresh(*file);
            continue;
        }
        m_opening[isIE ? 0 : 1] = conversation;
    }
    updateFolderWatch();
}

void BrowserWatcher::openingSettled(bool isIE, DdeClientConv *conversation, const SocketFile &file, bool opened)
{
    QPointer<DdeClientConv> &opening = m_opening[isIE ? 0 : 1];
    if (opening != conversation)
        return;
    opening = nullptr;
    SideState s = side(isIE);
    if (!opened || m_stopped || s.connected) {
        // A stale socket, or a server that turned us away: the next change in the folder tells.
        conversation->deleteLater();
        if (!opened)
            retryIfFresh(file);
        return;
    }
    // A fresh start, as after Reconnect: the next tick shows the address and the note rules apply.
    retire(s.conversation);
    s.conversation = conversation;
    poll(isIE) = SidePoll();
    m_openedOn[isIE ? 0 : 1] = file;
    s.connected = true;
    updateFolderWatch();
}

void BrowserWatcher::retryIfFresh(const SocketFile &file)
{
    if (QDateTime::currentMSecsSinceEpoch() - file.changedMs >= ListenGraceMs || m_retryQueued)
        return;
    m_retryQueued = true;
    QTimer::singleShot(ListenRetryMs, this, [this] {
        m_retryQueued = false;
        connectListening(false);
    });
}

void BrowserWatcher::dropOpenings()
{
    for (QPointer<DdeClientConv> &opening : m_opening) {
        // Its own signal may be what runs this.
        if (opening)
            retire(opening);
        opening = nullptr;
    }
}

void BrowserWatcher::onConversationEnded(bool isIE)
{
    // As for a closed browser: the edit keeps the last address, the note stays, nothing is asked.
    side(isIE).connected = false;
    poll(isIE) = SidePoll();
    // Outside the conversation's own call, which may be deep in a tick. Another server may have
    // taken the service's socket already, before the end of this conversation was seen.
    QMetaObject::invokeMethod(this, [this] {
        updateFolderWatch();
        connectListening(true);
    }, Qt::QueuedConnection);
}

void BrowserWatcher::updateFolderWatch()
{
    const bool waiting = !m_stopped && (!IEConnected || !FireFoxConnected);
    if (!waiting) {
        if (!m_folderWatch.directories().isEmpty())
            m_folderWatch.removePaths(m_folderWatch.directories());
        return;
    }
    if (!m_folderWatch.directories().isEmpty())
        return;
    try {
        m_folderWatch.addPath(ConversationFolder::path());
    } catch (const AppError &) {
        // An unsafe folder: no server there is taken up, as none could be opened.
    }
}

std::optional<BrowserWatcher::SocketFile> BrowserWatcher::socketFile(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return std::nullopt;
    return SocketFile{quint64(status.st_dev), quint64(status.st_ino),
                      qint64(status.st_ctim.tv_sec) * 1000 + status.st_ctim.tv_nsec / 1000000};
}

void BrowserWatcher::Timer1Timer()
{
    if (m_pause && m_pause->isChecked())
        return;
    // Waiting messages may run a menu command that starts another tick; one at a time.
    if (m_inTick)
        return;
    // With no side connected there is nobody to ask, nor anything to let run before asking:
    // the tick costs no more than the timer while no browser runs.
    if (!IEConnected && !FireFoxConnected)
        return;
    const QScopedValueRollback<bool> inTick(m_inTick, true);

    QCoreApplication::processEvents();
    // A termination request handled just now: nothing more goes out.
    if (m_stopped)
        return;
    ErrorBox::guard([this] {
        // An answer or a time-out that came since the last tick moves its side on first.
        for (bool isIE : {true, false}) {
            if (poll(isIE).stage != Stage::Idle)
                side(isIE).conversation->pollNow();
        }
        for (bool isIE : {true, false})
            advance(isIE);
        // A side whose request is still open gets no other until that one settles.
        for (bool isIE : {true, false}) {
            if (side(isIE).connected && poll(isIE).stage == Stage::Idle)
                startPoll(isIE);
        }
        serve(QDeadlineTimer(TickWaitMs));
    });
    for (SidePoll &p : m_polls)
        p.startedThisTick = false;
}

void BrowserWatcher::stop()
{
    m_stopped = true;
    dropOpenings();
    updateFolderWatch();
    for (bool isIE : {true, false}) {
        poll(isIE) = SidePoll();
        // A request still open is given up with its conversation.
        if (DdeClientConv *conversation = side(isIE).conversation)
            conversation->close();
    }
}

bool BrowserWatcher::isAsking(bool isIE) const
{
    return m_polls[isIE ? 0 : 1].stage != Stage::Idle;
}

bool BrowserWatcher::running() const
{
    return !m_stopped && !(m_pause && m_pause->isChecked()) && (!m_timer || m_timer->isActive());
}

void BrowserWatcher::startPoll(bool isIE)
{
    poll(isIE) = {Stage::First, true};
    side(isIE).conversation->startRequest(watchedItem());
}

void BrowserWatcher::advance(bool isIE)
{
    SidePoll &p = poll(isIE);
    DdeClientConv *conversation = side(isIE).conversation;
    // A request can settle as soon as it starts (no conversation), hence a loop.
    while (p.stage != Stage::Idle && !conversation->isPending()) {
        const std::optional<QByteArray> reply = conversation->takeReply();
        if (p.stage == Stage::First) {
            // The first reply serves only as the test that the browser answers.
            if (!reply) {
                p.stage = Stage::Idle;
                return;
            }
            p.stage = Stage::Second;
            conversation->startRequest(watchedItem());
            continue;
        }
        p.stage = Stage::Idle;
        applyAddress(isIE, ExtractAddress(QString::fromUtf8(reply.value_or(QByteArray()))));
    }
}

void BrowserWatcher::serve(const QDeadlineTimer &until)
{
    for (;;) {
        for (bool isIE : {true, false})
            advance(isIE);
        DdeClientConv *pending[2];
        size_t count = 0;
        bool awaited = false;
        for (bool isIE : {true, false}) {
            if (poll(isIE).stage == Stage::Idle)
                continue;
            pending[count++] = side(isIE).conversation;
            awaited = awaited || poll(isIE).startedThisTick;
        }
        // A side asked in an earlier tick is looked at too, but not waited for.
        if (!awaited || until.hasExpired())
            return;
        DdeClientConv::waitForAny({pending, count}, until);
    }
}

void BrowserWatcher::applyAddress(bool isIE, const QString &address)
{
    SideState s = side(isIE);
    // Setting the same text again would only reset the cursor and selection, 20 times a second.
    if (s.edit->text() != address)
        s.edit->setText(address);
    CheckAddress(address, isIE);
    // The change test: a new address hides the side's note and re-arms its trigger, unless
    // both addresses are pages of the one site link whose note is up.
    if (address != s.lastAddress) {
        if (!SameSiteVisit(m_linkCache, s.lastAddress, address)) {
            closeNote(s.note);
            s.shown = false;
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
        for (bool isIE : {true, false})
            dropPoll(isIE);
        return;
    }
    const QScopedValueRollback<bool> inTick(m_inTick, true);
    ErrorBox::guard([this] {
        // The other side's answer may have come in the same wake-up: IE's effects go first.
        for (bool isIE : {true, false}) {
            if (poll(isIE).stage != Stage::Idle)
                side(isIE).conversation->pollNow();
        }
        serve(QDeadlineTimer(0));
    });
}

void BrowserWatcher::dropPoll(bool isIE)
{
    SidePoll &p = poll(isIE);
    DdeClientConv *conversation = side(isIE).conversation;
    if (p.stage == Stage::Idle || conversation->isPending())
        return;
    conversation->takeReply();
    p = SidePoll();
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
    SideState s = side(isIE);
    if (s.shown)
        return;
    s.shown = true;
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
