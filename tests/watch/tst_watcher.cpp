#include "fakebrowser_helper.h"
#include "scriptedbrowser_helper.h"

#include "ui/ErrorBox.h"
#include "MainFormFixture.h"
#include "StoredLinks.h"
#include "ModalDriver.h"
#include "app/MainForm.h"
#include "ui/FormList.h"
#include "note/MemoForm.h"
#include "platform/ConversationFolder.h"
#include "platform/ConversationWire.h"
#include "platform/ConversationClient.h"
#include "platform/UnixSocket.h"
#include "settings/SettingsFile.h"
#include "store/LinkStore.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QSemaphore>
#include <QThread>

#include <memory>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char NotedPage[] = "http://127.0.0.1/noted";
constexpr char DisabledPage[] = "http://127.0.0.1/disabled";
constexpr char PlainPage[] = "http://127.0.0.1/plain";
constexpr char GonePage[] = "http://127.0.0.1/gone";
constexpr int ShortTimeoutMs = 300;
// Far above any tick, far below the silent side's time-out.
constexpr int SettleMs = 5000;

QByteArray replyFor(const char *page)
{
    return QByteArray("\"") + page + "\",\"Page\"";
}

// Binds a socket at `path` and closes it, leaving the file as a server that died leaves it.
bool leaveStaleSocket(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, native.constData(), sizeof address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// A server that takes one conversation but answers its opening line only when told to, as a
// program stuck for a while would.
class HeldOpening
{
public:
    explicit HeldOpening(const QString &path)
        : m_path(path)
    {
        m_listener = UnixSocket::create();
        const std::optional<sockaddr_un> address = UnixSocket::address(path);
        m_listening = m_listener.isValid() && address && UnixSocket::listenAt(m_listener.get(), *address);
        if (m_listening)
            m_thread = std::thread([this] { serve(); });
    }

    ~HeldOpening()
    {
        answer();
        if (m_thread.joinable())
            m_thread.join();
        ::unlink(QFile::encodeName(m_path).constData());
    }

    bool isListening() const { return m_listening; }
    void answer() { m_answer.release(); }

private:
    void serve()
    {
        const QDeadlineTimer deadline(SettleMs);
        if (!UnixSocket::waitFor(m_listener.get(), POLLIN, deadline))
            return;
        m_peer = SocketFd(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        QByteArray opening;
        while (!opening.contains('\n') && UnixSocket::waitFor(m_peer.get(), POLLIN, deadline)
               && UnixSocket::readSome(m_peer.get(), opening, 256) == UnixSocket::Read::Bytes) {
        }
        m_answer.acquire();
        QByteArray accepted;
        ConversationWire::appendOpeningAnswer(accepted, true);
        UnixSocket::sendAll(m_peer.get(), accepted, deadline);
    }

    QString m_path;
    SocketFd m_listener;
    SocketFd m_peer;
    bool m_listening = false;
    QSemaphore m_answer;
    std::thread m_thread;
};

} // namespace

class TestWatcher : public QObject
{
    Q_OBJECT

private:
    FormList m_forms;
    std::unique_ptr<MainFormFixture> m_fixture;

    std::unique_ptr<TMainForm> makeMainForm()
    {
        auto form = std::make_unique<TMainForm>();
        form->Timer1->stop(); // the test drives the ticks
        form->Watcher.setTimer(nullptr);
        return form;
    }

    // A tick, and the answers of every side that answers at all: a slower one than the tick
    // waits for lands from the event loop.
    static void tick(TMainForm &form, int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            form.Timer1Timer();
            QVERIFY(QTest::qWaitFor([&] { return !form.Watcher.isAsking(true) && !form.Watcher.isAsking(false); },
                                    SettleMs));
        }
    }

    // A tick, and the answers of one side only.
    static void tickFor(TMainForm &form, bool isIE)
    {
        form.Timer1Timer();
        QVERIFY(QTest::qWaitFor([&] { return !form.Watcher.isAsking(isIE); }, SettleMs));
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<MainFormFixture>();
        QVERIFY(m_fixture->isValid());
        StoredLinks::add({{NotedPage, "the note", "the comment", false}, {DisabledPage, "off", "off", true}});
    }

    void cleanup()
    {
        stopWaitingForModals();
        QCOMPARE(m_fixture->errors, QStringList());
        m_fixture.reset();
    }

    // A browser started after the program is connected once its server listens, with no
    // Reconnect: its first tick shows the address, and a stored address opens its note.
    void browserStartedAfterTheProgram()
    {
        auto form = makeMainForm();
        QCOMPARE(form->Edit1->text(), QStringLiteral("No IE Open"));
        QCOMPARE(form->Edit2->text(), QStringLiteral("No FireFox Open"));
        QVERIFY(!form->IEConnected);
        QVERIFY(!form->FireFoxConnected);
        tick(*form, 2);
        QCOMPARE(form->Edit1->text(), QStringLiteral("No IE Open"));

        FakeBrowser ie(QStringLiteral("IExplore"));
        ie.setPage(QLatin1String(NotedPage));
        QVERIFY(ie.start());
        QTRY_VERIFY(form->IEConnected);
        QVERIFY(!form->FireFoxConnected);
        QCOMPARE(ie.requestCount(), 0);
        tick(*form);
        QCOMPARE(form->Edit1->text(), QLatin1String(NotedPage));
        QCOMPARE(form->Edit2->text(), QStringLiteral("No FireFox Open"));
        QCOMPARE(ie.requestCount(), 2);
        tick(*form);
        QVERIFY(form->IENote && form->IENote->isVisible());

        // Reconnect keeps its meaning: both sides opened anew, the browser still there.
        form->Reconnect1Click();
        QVERIFY(form->IEConnected);
        QVERIFY(!form->FireFoxConnected);
        tick(*form);
        QCOMPARE(form->Edit1->text(), QLatin1String(NotedPage));
    }

    // Taking up a browser does not wait for its server's answer to the opening: the windows go
    // on meanwhile, and the answer, when it comes, is taken up from the event loop.
    void openingWaitsOnNothing()
    {
        auto form = makeMainForm();
        QVERIFY(!form->IEConnected);
        HeldOpening held(ConversationFolder::socketPath(QStringLiteral("IExplore")));
        QVERIFY(held.isListening());
        form->Watcher.ConnectListeningBrowsers();
        QVERIFY(!form->IEConnected);
        held.answer();
        QTRY_VERIFY(form->IEConnected);
        QVERIFY(!form->FireFoxConnected);
    }

    void noteOpensOnSecondTickAndStays()
    {
        FakeBrowser ie(QStringLiteral("IExplore"));
        QVERIFY(ie.start());
        ie.setPage(QLatin1String(NotedPage));
        auto form = makeMainForm();
        QVERIFY(form->IEConnected);

        tick(*form);
        // First tick: the note opened for the new address was hidden by the change test.
        QVERIFY(form->IENote);
        QVERIFY(!form->IENote->isVisible());
        QVERIFY(!form->IENoteShown);
        QCOMPARE(form->LastIEAddress, QLatin1String(NotedPage));

        tick(*form);
        QVERIFY(form->IENote);
        TfrmMemo *note = form->IENote;
        QVERIFY(note->isVisible());
        QVERIFY(form->IENoteShown);
        QCOMPARE(note->windowTitle(), QStringLiteral("This is Internet Explorer Data"));
        QCOMPARE(note->memoOne->toPlainText(), QStringLiteral("the note"));
        QCOMPARE(note->Edit1->text(), QStringLiteral("the comment"));
        // No settings file: the top-right corner.
        const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        QCOMPARE(note->frameGeometry().left(), screenWidth - note->frameGeometry().width());
        QCOMPARE(note->frameGeometry().top(), 0);

        tick(*form, 3);
        QCOMPARE(form->IENote.data(), note);
        QVERIFY(note->isVisible());

        // Moving on hides the note and re-arms the side.
        ie.setPage(QLatin1String(PlainPage));
        tick(*form);
        QVERIFY(!note->isVisible());
        QVERIFY(!form->IENoteShown);
        QCOMPARE(form->Edit1->text(), QLatin1String(PlainPage));
    }

    void userClosedNoteStaysAwayUntilTriggerAgain()
    {
        FakeBrowser ie(QStringLiteral("IExplore"));
        QVERIFY(ie.start());
        ie.setPage(QLatin1String(NotedPage));
        auto form = makeMainForm();
        tick(*form, 2);
        QPointer<TfrmMemo> first = form->IENote;
        QVERIFY(first && first->isVisible());
        first->close();
        tick(*form, 3);
        QCOMPARE(form->IENote.data(), first.data());
        QVERIFY(!first->isVisible());

        form->rigeragain1Click();
        tick(*form);
        QVERIFY(form->IENote);
        QVERIFY(form->IENote.data() != first.data());
        QVERIFY(form->IENote->isVisible());
        QTRY_VERIFY(first.isNull()); // the replaced window was freed
    }

    void leftCornerFromSettings()
    {
        const QString ini = settingsFileNameFor(QCoreApplication::applicationFilePath());
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Program]\nRightCorner=0\n");
        }
        FakeBrowser ie(QStringLiteral("IExplore"));
        QVERIFY(ie.start());
        ie.setPage(QLatin1String(NotedPage));
        auto form = makeMainForm();
        QFile::remove(ini);
        QVERIFY(!form->RightCorner);
        tick(*form, 2);
        QVERIFY(form->IENote);
        QCOMPARE(form->IENote->frameGeometry().topLeft(), QPoint(0, 0));
    }

    void addressesThatOpenNoNote_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("not stored") << QString::fromLatin1(PlainPage);
        QTest::newRow("disabled link") << QString::fromLatin1(DisabledPage);
        QTest::newRow("cached but row gone") << QString::fromLatin1(GonePage);
        QTest::newRow("empty address") << QString();
    }

    void addressesThatOpenNoNote()
    {
        QFETCH(QString, address);
        FakeBrowser ie(QStringLiteral("IExplore"));
        QVERIFY(ie.start());
        ie.setPage(address);
        auto form = makeMainForm();
        form->LinkCache.append(QLatin1String(GonePage));
        tick(*form, 4);
        QVERIFY(!form->IENote);
        QVERIFY(!form->IENoteShown);
        QCOMPARE(form->Edit1->text(), address);
    }

    void otherLetterCaseCountsAsChange()
    {
        FakeBrowser ie(QStringLiteral("IExplore"));
        QVERIFY(ie.start());
        ie.setPage(QStringLiteral("http://127.0.0.1/Plain"));
        auto form = makeMainForm();
        tick(*form);
        QCOMPARE(form->LastIEAddress, QStringLiteral("http://127.0.0.1/Plain"));
        ie.setPage(QLatin1String(PlainPage));
        tick(*form);
        QCOMPARE(form->LastIEAddress, QLatin1String(PlainPage));
    }

    // A browser that ends the conversation leaves its side not connected: the edit keeps the
    // address, the note stays, nothing is asked. Its next server is taken up by itself.
    void browserClosedWhileNoteOpen()
    {
        auto ie = std::make_unique<FakeBrowser>(QStringLiteral("IExplore"));
        QVERIFY(ie->start());
        ie->setPage(QLatin1String(NotedPage));
        auto form = makeMainForm();
        tick(*form, 2);
        QPointer<TfrmMemo> note = form->IENote;
        QVERIFY(note && note->isVisible());

        ie.reset();
        QTRY_VERIFY(!form->IEConnected);
        tick(*form, 3);
        QCOMPARE(form->Edit1->text(), QLatin1String(NotedPage));
        QVERIFY(note && note->isVisible());
        QVERIFY(form->IENoteShown);

        form->Reconnect1Click();
        tick(*form);
        QCOMPARE(form->Edit1->text(), QStringLiteral("No IE Open"));
        QVERIFY(!form->IEConnected);
        QVERIFY(note && note->isVisible());

        // Started again, on another page: watched again, and the note rules go on from there.
        FakeBrowser again(QStringLiteral("IExplore"));
        again.setPage(QLatin1String(PlainPage));
        QVERIFY(again.start());
        QTRY_VERIFY(form->IEConnected);
        QCOMPARE(form->Edit1->text(), QStringLiteral("No IE Open"));
        tick(*form);
        QCOMPARE(form->Edit1->text(), QLatin1String(PlainPage));
        QVERIFY(note && !note->isVisible());
        QCOMPARE(again.requestCount(), 2);
    }

    // The test server as a process of its own, started after the program, stopped and started
    // again: each time it listens, the side is taken up.
    void testServerComesAndGoes()
    {
        auto form = makeMainForm();
        for (const char *page : {NotedPage, PlainPage}) {
            QProcess server;
            server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            server.start(QStringLiteral(PURLNOTE_FIXTURE_DIR "/dde_test_server"),
                         {QStringLiteral("FireFox"), QStringLiteral("WWW_GetWindowInfo"), QString::fromLatin1(replyFor(page))});
            QVERIFY(server.waitForReadyRead(SettleMs));
            QCOMPARE(server.readLine().trimmed(), QByteArray("ready"));
            QTRY_VERIFY(form->FireFoxConnected);
            tick(*form, 2);
            QCOMPARE(form->Edit2->text(), QLatin1String(page));
            QCOMPARE(form->FireFoxNote && form->FireFoxNote->isVisible(), page == NotedPage);

            server.terminate();
            QVERIFY(server.waitForFinished(SettleMs));
            QTRY_VERIFY(!form->FireFoxConnected);
            QCOMPARE(form->Edit2->text(), QLatin1String(page));
        }
        QVERIFY(!form->IEConnected);
    }

    // A socket file nobody answers on is not a browser: no connection, no error box, and the
    // side comes up when a real server replaces the file.
    void staleSocketIsNoBrowser()
    {
        auto form = makeMainForm();
        const QString path = ConversationFolder::socketPath(QStringLiteral("IExplore"));
        QVERIFY(leaveStaleSocket(path));
        // Past the time a fresh socket file is looked at again.
        QTest::qWait(1500);
        QVERIFY(!form->IEConnected);
        QCOMPARE(form->Edit1->text(), QStringLiteral("No IE Open"));
        tick(*form);
        QVERIFY(QFileInfo::exists(path));

        FakeBrowser ie(QStringLiteral("IExplore"));
        ie.setPage(QLatin1String(PlainPage));
        QVERIFY(ie.start());
        QTRY_VERIFY(form->IEConnected);
        tick(*form);
        QCOMPARE(form->Edit1->text(), QLatin1String(PlainPage));
    }

    // A bridge that ends and a new one that takes the socket before the program sees either:
    // the side is taken up by the new one.
    void bridgeReplacedBeforeItsEndIsSeen()
    {
        auto first = std::make_unique<FakeBrowser>(QStringLiteral("FireFox"));
        QVERIFY(first->start());
        first->setPage(QLatin1String(NotedPage));
        auto form = makeMainForm();
        tick(*form);
        QCOMPARE(form->Edit2->text(), QLatin1String(NotedPage));

        // No event of this thread runs between the two.
        const QPointer<ConversationClient> ended = form->FireFoxConversation;
        first.reset();
        FakeBrowser second(QStringLiteral("FireFox"));
        second.setPage(QLatin1String(PlainPage));
        QVERIFY(second.start());
        // The ended conversation is replaced by one with the new bridge.
        QTRY_VERIFY(!ended);
        QVERIFY(form->FireFoxConnected);
        tick(*form);
        QCOMPARE(form->Edit2->text(), QLatin1String(PlainPage));
        QCOMPARE(second.requestCount(), 2);
    }

    // One browser coming and going disturbs neither the other's note nor its requests.
    void sidesComeAndGoIndependently()
    {
        FakeBrowser firefox(QStringLiteral("FireFox"));
        QVERIFY(firefox.start());
        firefox.setPage(QLatin1String(NotedPage));
        auto form = makeMainForm();
        tick(*form, 2);
        QPointer<TfrmMemo> note = form->FireFoxNote;
        QVERIFY(note && note->isVisible());

        for (int round = 0; round < 2; ++round) {
            auto ie = std::make_unique<FakeBrowser>(QStringLiteral("IExplore"));
            ie->setPage(QLatin1String(PlainPage));
            QVERIFY(ie->start());
            QTRY_VERIFY(form->IEConnected);
            int asked = firefox.requestCount();
            tick(*form);
            QCOMPARE(form->Edit1->text(), QLatin1String(PlainPage));
            QCOMPARE(firefox.requestCount(), asked + 2);
            ie.reset();
            QTRY_VERIFY(!form->IEConnected);
            asked = firefox.requestCount();
            tick(*form);
            QCOMPARE(firefox.requestCount(), asked + 2);
            QVERIFY(form->FireFoxConnected);
            QCOMPARE(form->FireFoxNote.data(), note.data());
            QVERIFY(note->isVisible());
        }
    }

    void disabledAllSendsNothing()
    {
        FakeBrowser ie(QStringLiteral("IExplore"));
        FakeBrowser firefox(QStringLiteral("FireFox"));
        QVERIFY(ie.start());
        QVERIFY(firefox.start());
        ie.setPage(QLatin1String(NotedPage));
        firefox.setPage(QLatin1String(PlainPage));
        auto form = makeMainForm();
        tick(*form, 2);
        const int ieRequests = ie.requestCount();
        const int firefoxRequests = firefox.requestCount();
        QCOMPARE(ieRequests, 4);
        QCOMPARE(firefoxRequests, 4);

        form->Disabled1->trigger();
        QVERIFY(form->Disabled1->isChecked());
        ie.setPage(QLatin1String(PlainPage));
        tick(*form, 3);
        QCOMPARE(ie.requestCount(), ieRequests);
        QCOMPARE(firefox.requestCount(), firefoxRequests);
        QVERIFY(form->IENote->isVisible());

        // Resuming with the stored address: an unchanged address reopens nothing.
        form->Disabled1->trigger();
        ie.setPage(QLatin1String(NotedPage));
        QPointer<TfrmMemo> note = form->IENote;
        tick(*form, 2);
        QCOMPARE(form->IENote.data(), note.data());
        QVERIFY(ie.requestCount() > ieRequests);
    }

    void bothBrowsersOnOneAddress()
    {
        FakeBrowser ie(QStringLiteral("IExplore"));
        FakeBrowser firefox(QStringLiteral("FireFox"));
        QVERIFY(ie.start());
        QVERIFY(firefox.start());
        ie.setPage(QLatin1String(NotedPage));
        firefox.setPage(QLatin1String(NotedPage));
        auto form = makeMainForm();
        tick(*form, 2);
        QVERIFY(form->IENote && form->FireFoxNote);
        QCOMPARE(form->FireFoxNote->windowTitle(), QStringLiteral("This is Fire Fox Data"));
        QCOMPARE(form->IENote->frameGeometry().topLeft(), form->FireFoxNote->frameGeometry().topLeft());
        QStringList names{form->IENote->objectName(), form->FireFoxNote->objectName()};
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("frmMemo"), QStringLiteral("frmMemo_1")}));

        // Options frees both notes before its dialog opens; they stay away for the current
        // addresses.
        bool freedFirst = false;
        QTimer::singleShot(0, form.get(), [&] {
            freedFirst = !form->IENote && !form->FireFoxNote;
            if (QWidget *dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        form->Options6Click();
        QVERIFY(freedFirst);
        QVERIFY(!form->IENote && !form->FireFoxNote);
        tick(*form, 3);
        QVERIFY(!form->IENote && !form->FireFoxNote);
    }

    void requestSequencePerServer_data()
    {
        QTest::addColumn<ScriptedBrowser::Mode>("ieMode");
        QTest::addColumn<ScriptedBrowser::Mode>("fireFoxMode");
        using Mode = ScriptedBrowser::Mode;
        QTest::newRow("both answer") << Mode::Answer << Mode::Answer;
        QTest::newRow("IE answers NO") << Mode::No << Mode::Answer;
        QTest::newRow("Firefox answers NO") << Mode::Answer << Mode::No;
        QTest::newRow("both answer NO") << Mode::No << Mode::No;
    }

    // Whatever the two sides do at once, each server sees what a lone sequential client sends:
    // per tick two requests when the first gave data, else one; ids in order; each request
    // only after the answer to the one before.
    void requestSequencePerServer()
    {
        QFETCH(ScriptedBrowser::Mode, ieMode);
        QFETCH(ScriptedBrowser::Mode, fireFoxMode);
        ScriptedBrowser ie(QStringLiteral("IExplore"), ieMode, replyFor(NotedPage));
        ScriptedBrowser firefox(QStringLiteral("FireFox"), fireFoxMode, replyFor(PlainPage));
        QVERIFY(ie.start());
        QVERIFY(firefox.start());
        auto form = makeMainForm();
        QVERIFY(form->IEConnected && form->FireFoxConnected);
        constexpr int Ticks = 3;
        tick(*form, Ticks);

        for (auto [browser, mode] : {std::pair{&ie, ieMode}, std::pair{&firefox, fireFoxMode}}) {
            const QList<ScriptedBrowser::Request> requests = browser->requests();
            QCOMPARE(requests.size(), (mode == ScriptedBrowser::Mode::Answer ? 2 : 1) * Ticks);
            for (qsizetype i = 0; i < requests.size(); ++i) {
                QCOMPARE(requests[i].id, quint64(i + 1));
                QCOMPARE(requests[i].item, QByteArray("-1"));
                QVERIFY2(!requests[i].nextSentEarly, "a request went out before the answer to the one before");
            }
        }
        const bool ieAnswers = ieMode == ScriptedBrowser::Mode::Answer;
        QCOMPARE(form->Edit1->text(), ieAnswers ? QString::fromLatin1(NotedPage) : QString());
        QCOMPARE(form->IENote && form->IENote->isVisible(), ieAnswers);
        QCOMPARE(form->Edit2->text(),
                 fireFoxMode == ScriptedBrowser::Mode::Answer ? QString::fromLatin1(PlainPage) : QString());
    }

    void silentBrowserHoldsOnlyItsOwnSide_data()
    {
        QTest::addColumn<bool>("silentIsIE");
        QTest::newRow("IE silent") << true;
        QTest::newRow("Firefox silent") << false;
    }

    // A browser that accepts the conversation and never answers holds only its own side: the
    // other side's effects land in each tick from that tick's own second answer, while the
    // silent side's one request stays open and gets no follower until its time-out.
    void silentBrowserHoldsOnlyItsOwnSide()
    {
        QFETCH(bool, silentIsIE);
        const QString silentService = silentIsIE ? QStringLiteral("IExplore") : QStringLiteral("FireFox");
        const QString liveService = silentIsIE ? QStringLiteral("FireFox") : QStringLiteral("IExplore");
        ScriptedBrowser silent(silentService, ScriptedBrowser::Mode::Silent);
        ScriptedBrowser live(liveService, ScriptedBrowser::Mode::Answer, "\"http://127.0.0.1/answer/{id}\",\"Page\"");
        QVERIFY(silent.start());
        QVERIFY(live.start());
        auto form = makeMainForm();
        QLineEdit *liveEdit = silentIsIE ? form->Edit2 : form->Edit1;
        QLineEdit *silentEdit = silentIsIE ? form->Edit1 : form->Edit2;

        for (int t = 1; t <= 3; ++t) {
            tickFor(*form, !silentIsIE);
            // Two requests a tick: the effects came from this tick's second.
            QCOMPARE(live.requests().size(), 2 * t);
            QCOMPARE(liveEdit->text(), QStringLiteral("http://127.0.0.1/answer/%1").arg(2 * t));
            QVERIFY(form->Watcher.isAsking(silentIsIE));
        }
        QCOMPARE(silentEdit->text(), QString());
        QCOMPARE(silent.requests().size(), 1);
        QVERIFY((silentIsIE ? form->IEConversation : form->FireFoxConversation)->isOpen());
    }

    // A side's request times out; its late answer changes nothing and the side's next tick
    // asks again.
    void answerAfterItsTimeOutIsDropped()
    {
        ScriptedBrowser ie(QStringLiteral("IExplore"), ScriptedBrowser::Mode::Answer, replyFor(NotedPage));
        ie.setAnswerDelay(2 * ShortTimeoutMs);
        QVERIFY(ie.start());
        auto form = makeMainForm();
        form->IEConversation->setRequestTimeout(ShortTimeoutMs);
        form->Timer1Timer();
        QVERIFY(form->Watcher.isAsking(true));
        // Past the time-out and past the answer's arrival, with no tick between.
        QTest::qWait(4 * ShortTimeoutMs);
        QVERIFY(!form->Watcher.isAsking(true));
        QCOMPARE(form->Edit1->text(), QString());
        QCOMPARE(ie.requests().size(), 1);
        form->Timer1Timer();
        QTRY_COMPARE(ie.requests().size(), 2);
        QCOMPARE(ie.requests().last().id, quint64(2));
        QCOMPARE(form->Edit1->text(), QString());
        QVERIFY(!form->IENote);
    }

    // With the real timer: while one browser is silent, a menu command runs and the other
    // side's note follows it at once.
    void menuCommandWhileSideSilent()
    {
        ScriptedBrowser ie(QStringLiteral("IExplore"), ScriptedBrowser::Mode::Silent);
        FakeBrowser firefox(QStringLiteral("FireFox"));
        QVERIFY(ie.start());
        QVERIFY(firefox.start());
        firefox.setPage(QLatin1String(NotedPage));
        TMainForm form;
        QVERIFY(form.Timer1->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(form.FireFoxNote && form.FireFoxNote->isVisible(), SettleMs);
        QPointer<TfrmMemo> first = form.FireFoxNote;

        QTimer::singleShot(0, form.rigeragain1, &QAction::trigger);
        QTRY_VERIFY_WITH_TIMEOUT(form.FireFoxNote && form.FireFoxNote != first && form.FireFoxNote->isVisible(),
                                 SettleMs);
        QVERIFY(form.Watcher.isAsking(true));
        QCOMPARE(ie.requests().size(), 1);
    }

    // Exit answered Yes: nothing is asked from then on, and the silent side's open request is
    // given up rather than waited for.
    void nothingAskedAfterExit()
    {
        ScriptedBrowser ie(QStringLiteral("IExplore"), ScriptedBrowser::Mode::Silent);
        FakeBrowser firefox(QStringLiteral("FireFox"));
        QVERIFY(ie.start());
        QVERIFY(firefox.start());
        firefox.setPage(QLatin1String(PlainPage));
        auto form = makeMainForm();
        tickFor(*form, false);
        QVERIFY(form->Watcher.isAsking(true));

        auto box = whenModal<QMessageBox>([](QMessageBox *b) { b->button(QMessageBox::Yes)->click(); });
        form->Exit3->trigger();
        QVERIFY(*box);
        QVERIFY(!form->Watcher.isAsking(true));
        QVERIFY(!form->IEConversation->isOpen());
        const int asked = firefox.requestCount();
        form->Timer1Timer();
        QTest::qWait(100);
        QCOMPARE(firefox.requestCount(), asked);
        QCOMPARE(ie.requests().size(), 1);
    }

    // Answers of both sides that are there in the same wake-up take effect Internet Explorer
    // first: its note opens before Firefox's. The answers come later than the tick waits, and
    // the thread sleeps until both are in.
    void effectsApplyIeSideFirst()
    {
        constexpr int AnswerDelayMs = 100;
        ScriptedBrowser ie(QStringLiteral("IExplore"), ScriptedBrowser::Mode::Answer, replyFor(NotedPage));
        ScriptedBrowser firefox(QStringLiteral("FireFox"), ScriptedBrowser::Mode::Answer, replyFor(NotedPage));
        ie.setAnswerDelay(AnswerDelayMs);
        firefox.setAnswerDelay(AnswerDelayMs);
        QVERIFY(ie.start());
        QVERIFY(firefox.start());
        auto form = makeMainForm();
        // Which shown flags are set at each note opening tells the order of the sides.
        QStringList openings;
        form->Watcher.OnNoteOpened = [&] {
            openings << QStringLiteral("%1%2").arg(int(form->IENoteShown)).arg(int(form->FireFoxNoteShown));
        };
        for (int t = 0; t < 2; ++t) {
            form->Timer1Timer();
            while (form->Watcher.isAsking(true) || form->Watcher.isAsking(false)) {
                QThread::msleep(4 * AnswerDelayMs);
                QCoreApplication::processEvents();
            }
        }
        QCOMPARE(openings, QStringList({QStringLiteral("10"), QStringLiteral("01"), QStringLiteral("10"),
                                        QStringLiteral("11")}));
    }
};

QTEST_MAIN(TestWatcher)
#include "tst_watcher.moc"
