#include "watch/BrowserWatcher.h"

#include "note/MemoForm.h"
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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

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
{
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
    delete IEConversation;
    IEConversation = nullptr;
    delete FireFoxConversation;
    FireFoxConversation = nullptr;
}

void BrowserWatcher::ConnectBrowsers()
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

void BrowserWatcher::Timer1Timer()
{
    if (m_pause && m_pause->isChecked())
        return;
    // Waiting messages may run a menu command that starts another tick; one at a time.
    if (m_inTick)
        return;
    const QScopedValueRollback<bool> inTick(m_inTick, true);

    QCoreApplication::processEvents();
    ErrorBox::guard([this] {
        // Made once: the conversation keeps the wire form of the item it was last given.
        static const QString item = QLatin1String(BrowserItem);
        // Both sides are asked at once, each in its own order: its second request only once
        // its first gave data, each request with its own time-out. The effects follow, IE first.
        enum class Stage { Skipped, First, Second, Answered };
        struct Poll
        {
            DdeClientConv *conversation = nullptr;
            Stage stage = Stage::Skipped;
            QByteArray reply;
        };
        Poll polls[2];
        for (bool isIE : {true, false}) {
            SideState s = side(isIE);
            if (!s.connected)
                continue;
            Poll &poll = polls[isIE ? 0 : 1];
            poll.conversation = s.conversation;
            poll.stage = Stage::First;
            poll.conversation->startRequest(item);
        }
        for (;;) {
            DdeClientConv *waiting[2];
            size_t count = 0;
            for (Poll &poll : polls) {
                // A request can settle as soon as it starts (no conversation), hence a loop.
                while ((poll.stage == Stage::First || poll.stage == Stage::Second) && !poll.conversation->isPending()) {
                    const std::optional<QByteArray> reply = poll.conversation->takeReply();
                    if (poll.stage == Stage::First) {
                        // The first reply serves only as the test that the browser answers.
                        poll.stage = reply ? Stage::Second : Stage::Skipped;
                        if (reply)
                            poll.conversation->startRequest(item);
                    } else {
                        poll.reply = reply.value_or(QByteArray());
                        poll.stage = Stage::Answered;
                    }
                }
                if (poll.stage == Stage::First || poll.stage == Stage::Second)
                    waiting[count++] = poll.conversation;
            }
            if (count == 0)
                break;
            DdeClientConv::waitForAny({waiting, count});
        }
        for (bool isIE : {true, false}) {
            const Poll &poll = polls[isIE ? 0 : 1];
            if (poll.stage != Stage::Answered)
                continue;
            SideState s = side(isIE);
            const QString address = ExtractAddress(QString::fromUtf8(poll.reply));
            // Setting the same text again would only reset the cursor and selection, 20 times a second.
            if (s.edit->text() != address)
                s.edit->setText(address);
            CheckAddress(address, isIE);
            if (address != s.lastAddress) {
                if (!SameSiteVisit(m_linkCache, s.lastAddress, address)) {
                    closeNote(s.note);
                    s.shown = false;
                }
                s.lastAddress = address;
            }
        }
    });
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

    auto *memo = TfrmMemo::CreateInCorner(QLatin1String(s.browser.noteCaption), m_rightCorner);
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
