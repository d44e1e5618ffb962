// The link windows as the user waits for them, at 10, 100 000 and 1 000 000 links, measured
// from outside the process under Xvfb with openbox: from the command written to a running
// program (which has its table open, as the program has after start-up) to the window managed
// by the window manager (its _NET_CLIENT_LIST changes, which xprop reports as it happens),
// beside a plain Qt program showing the same table in a QTableView over QSqlQueryModel, its
// whole start included (bench/peer_sqltableview.cpp). The program's resident memory before
// the window opens, while it is open and after it closed, beside the peer's. Each letter typed
// into the link manager's filter until the list has repainted, beside a bare SQLite scan of the
// same columns (LIKE, in this process). NEW, EDIT and DELETE from the click to the row durable
// in the file, beside the same at 10 links. Inside the program, the longest stretch on its GUI
// thread while the manager opens and while its list is scrolled end to end.
//
// Run with no arguments; the program starts its own Xvfb and openbox. "--child <folder>" is
// the program side, driven through its standard input.

#include "ui/SwitchedTimer.h"
#include "ModalDriver.h"

#include "links/EditLink.h"
#include "links/LinkListModel.h"
#include "links/ListRecords.h"
#include "links/TextForm.h"
#include "store/LinkCache.h"
#include "store/LinkChanges.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSocketNotifier>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

namespace {

constexpr int Sizes[] = {10, 100000, 1000000};
constexpr int OpenRuns = 3;
constexpr int ChangeRuns = 9;
constexpr int SettleMs = 1500;
constexpr char FilterText[] = "site5/page";
constexpr char PeerTitle[] = "Peer Table";

double median(const std::vector<double> &values)
{
    return values.empty() ? 0 : BenchSupport::median(values);
}

double elapsedMs(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// ---- the program side ----------------------------------------------------------------------

struct Store
{
    LinkTable table;
    LinkCache cache;
    LinkChanges changes{table, cache};
    SwitchedTimer timer;

    LinkWindowsContext context() { return {table, cache, changes, &timer, nullptr, nullptr, nullptr, nullptr}; }
};

void reply(const std::string &line)
{
    std::cout << line << std::endl;
}

// Each prefix of `text` typed into the filter, timed until the rows found are in and the list
// has repainted; and the longest single stretch on the GUI thread meanwhile (the letter typed,
// each turn of the event loop while the rows are looked for, the repaint).
std::vector<double> timeFilter(TTextInputForm &form, const QString &text, double &longestHeld)
{
    std::vector<double> times;
    longestHeld = 0;
    for (int n = 1; n <= text.size(); ++n) {
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer held;
        held.start();
        form.FilterEdit->setText(text.left(n));
        longestHeld = std::max(longestHeld, elapsedMs(held));
        while (form.model().filterPending()) {
            held.restart();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
            longestHeld = std::max(longestHeld, elapsedMs(held));
        }
        held.restart();
        form.JvListView1->viewport()->repaint();
        longestHeld = std::max(longestHeld, elapsedMs(held));
        times.push_back(elapsedMs(clock));
    }
    form.FilterEdit->clear();
    return times;
}

// The longest single stretch on the GUI thread while the manager opens to its first frame, and
// while its list is scrolled end to end from the keyboard, each key to the list repainted.
std::string stretches(Store &store)
{
    QElapsedTimer clock;
    clock.start();
    TTextInputForm form(store.context());
    form.show();
    form.repaint();
    const double open = elapsedMs(clock);
    QCoreApplication::processEvents();
    double scroll = 0;
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QElapsedTimer step;
        step.start();
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(form.JvListView1, &down);
        form.JvListView1->viewport()->repaint();
        scroll = std::max(scroll, elapsedMs(step));
    };
    press(Qt::Key_End, Qt::ControlModifier);
    press(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 40; ++i)
        press(Qt::Key_PageDown, Qt::NoModifier);
    press(Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 40; ++i)
        press(Qt::Key_PageUp, Qt::NoModifier);
    return "stretches " + std::to_string(open) + ' ' + std::to_string(scroll);
}

std::string changeTimes(Store &store)
{
    TTextInputForm form(store.context());
    form.show();
    std::vector<double> adds, edits, removes;
    for (int run = 0; run < ChangeRuns; ++run) {
        const QString link = QStringLiteral("https://new.example/%1").arg(run);
        whenModal<TEditLnk>(
            [link](TEditLnk *e) {
                e->edText->setText(link);
                e->Button1->click();
            },
            0);
        QElapsedTimer clock;
        clock.start();
        form.NEWtoolbarClick();
        adds.push_back(elapsedMs(clock));
        // The middle row: nothing may depend on where in the table it is.
        form.JvListView1->selectionModel()->setCurrentIndex(
            form.model().index(form.model().rowCount() / 2, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        whenModal<TEditLnk>(
            [run](TEditLnk *e) {
                e->Comments->setText(QStringLiteral("edited %1").arg(run));
                e->Button1->click();
            },
            0);
        clock.restart();
        form.EDITToolBarClick();
        edits.push_back(elapsedMs(clock));
        whenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); }, 0);
        clock.restart();
        form.DELETEToolBarClick();
        removes.push_back(elapsedMs(clock));
    }
    return "changes " + std::to_string(median(adds)) + ' ' + std::to_string(median(edits)) + ' '
        + std::to_string(median(removes));
}

int runChild(const QString &folder)
{
    QDir::setCurrent(folder);
    Store store;
    LinkStore::OpenLinkStore(store.table, store.cache);
    std::unique_ptr<QDialog> window;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "quit") {
            window.reset();
            QCoreApplication::quit();
            return;
        }
        if (line == "manager") {
            window = std::make_unique<TTextInputForm>(store.context());
            window->show();
            reply("shown");
        } else if (line == "list") {
            window = std::make_unique<TListForm>(store.table);
            window->show();
            reply("shown");
        } else if (line == "close") {
            window.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            reply("closed");
        } else if (line == "filter") {
            auto window = std::make_unique<TTextInputForm>(store.context());
            TTextInputForm &form = *window;
            form.show();
            QCoreApplication::processEvents();
            // The filter's copy of the texts is read as the manager opens (docs/filter.md has
            // what that costs); typing starts once it is in.
            form.FilterEdit->setText(QStringLiteral("#"));
            while (form.model().filterPending())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            form.FilterEdit->clear();
            double held = 0;
            const std::vector<double> letters = timeFilter(form, QString::fromLatin1(FilterText), held);
            std::string times = "filter " + std::to_string(held);
            for (const double t : letters)
                times += ' ' + std::to_string(t);
            // Closed before the answer, so that the memory read after it is the closed window's.
            window.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            reply(times);
        } else if (line == "stretches") {
            reply(stretches(store));
        } else if (line == "changes") {
            reply(changeTimes(store));
        }
    });
    reply("ready");
    return QApplication::exec();
}

// ---- the measuring side --------------------------------------------------------------------

// Reports, as it happens, each change of the window manager's list of the windows it manages.
class ManagedWindows
{
public:
    explicit ManagedWindows(const QProcessEnvironment &env)
    {
        m_spy.setProcessEnvironment(env);
        m_spy.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-spy"), QStringLiteral("_NET_CLIENT_LIST")});
        m_spy.waitForStarted();
        waitForChange(2000);  // the first line is the list as it stands
    }

    ~ManagedWindows()
    {
        m_spy.kill();
        m_spy.waitForFinished();
    }

    // Until a line lists a window that the line before did not; false after `timeoutMs`.
    bool waitForMore(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            const QSet<QByteArray> before = m_windows;
            if (!waitForChange(int(timeoutMs - clock.elapsed())))
                return false;
            for (const QByteArray &window : std::as_const(m_windows)) {
                if (!before.contains(window))
                    return true;
            }
        }
        return false;
    }

private:
    bool waitForChange(int timeoutMs)
    {
        while (!m_spy.canReadLine()) {
            if (!m_spy.waitForReadyRead(std::max(timeoutMs, 1)))
                return false;
        }
        const QByteArray line = m_spy.readLine();
        m_windows.clear();
        for (const QByteArray &part : line.mid(line.indexOf('#') + 1).split(',')) {
            if (!part.trimmed().isEmpty())
                m_windows.insert(part.trimmed());
        }
        return true;
    }

    QProcess m_spy;
    QSet<QByteArray> m_windows;
};

class Child
{
public:
    Child(const QString &folder, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), folder});
        answer();
    }

    ~Child()
    {
        m_process.write("quit\n");
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    // Written at once: QProcess otherwise writes from the event loop or its own waits.
    void send(const char *command)
    {
        m_process.write(QByteArray(command) + '\n');
        m_process.waitForBytesWritten();
    }

    QByteArray answer()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(600000)) {
        }
        return m_process.readLine().trimmed();
    }

    double residentMb() const { return BenchSupport::memoryOf(QString::number(m_process.processId())).residentKiB / 1024.0; }

private:
    QProcess m_process;
};

struct OpenFigures
{
    double openMs = 0;
    double beforeMb = 0;
    double openMb = 0;
    double afterMb = 0;
};

OpenFigures timeOpen(Child &child, ManagedWindows &windows, const char *command)
{
    std::vector<double> times, before, open, after;
    for (int run = 0; run < OpenRuns; ++run) {
        before.push_back(child.residentMb());
        QElapsedTimer clock;
        clock.start();
        child.send(command);
        if (!windows.waitForMore(60000))
            std::fprintf(stderr, "no window came for %s\n", command);
        times.push_back(elapsedMs(clock));
        child.answer();
        // Long enough for the filter's copy of 1 000 000 links to be read in.
        QThread::msleep(SettleMs);
        open.push_back(child.residentMb());
        child.send("close");
        child.answer();
        QThread::msleep(300);
        after.push_back(child.residentMb());
    }
    return {median(times), median(before), median(open), median(after)};
}

struct PeerFigures
{
    double openMs = 0;
    double mb = 0;
};

PeerFigures timePeer(const QString &database, const QProcessEnvironment &env, ManagedWindows &windows)
{
    std::vector<double> times, mbs;
    for (int run = 0; run < OpenRuns; ++run) {
        QProcess peer;
        peer.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        peer.start(QStringLiteral(PURLNOTE_PEER_EXE), {database});
        if (!windows.waitForMore(60000))
            std::fprintf(stderr, "no peer window came\n");
        times.push_back(elapsedMs(clock));
        QThread::msleep(200);
        mbs.push_back(BenchSupport::memoryOf(QString::number(peer.processId())).residentKiB / 1024.0);
        peer.kill();
        peer.waitForFinished();
        // Its window leaves the list: the next count starts from it.
        QThread::msleep(200);
    }
    return {median(times), median(mbs)};
}

// A bare SQLite scan of the three columns for `text`, ignoring ASCII case: the floor of one
// filter step over every row.
double likeScanMs(const QString &database, const QByteArray &text)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(database.toLocal8Bit().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ID FROM LinkTable WHERE Link LIKE ?1 OR MemoData LIKE ?1 OR Comments LIKE ?1 ORDER BY ID",
                       -1, &statement, nullptr);
    const QByteArray pattern = '%' + text + '%';
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        sqlite3_bind_text(statement, 1, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
        times.push_back(elapsedMs(clock));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return median(times);
}

std::vector<double> numbers(const QByteArray &line)
{
    std::vector<double> values;
    const QList<QByteArray> parts = line.split(' ');
    for (qsizetype i = 1; i < parts.size(); ++i)
        values.push_back(parts.at(i).toDouble());
    return values;
}

// Its own X server and window manager, so that nothing else on a desktop disturbs the figures.
struct OwnDisplay
{
    QProcess server;
    QProcess manager;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    bool start()
    {
        const QString name = QStringLiteral(":%1").arg(90 + getpid() % 9);
        server.start(QStringLiteral("Xvfb"), {name, QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        if (!server.waitForStarted())
            return false;
        env.insert(QStringLiteral("DISPLAY"), name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        for (int i = 0; i < 100; ++i) {
            QProcess probe;
            probe.setProcessEnvironment(env);
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTED")});
            probe.waitForFinished();
            if (probe.exitCode() == 0)
                break;
            QThread::msleep(50);
        }
        manager.setProcessEnvironment(env);
        manager.start(QStringLiteral("openbox"), {});
        if (!manager.waitForStarted())
            return false;
        // openbox is ready once it has published the list of the windows it manages.
        for (int i = 0; i < 100; ++i) {
            QProcess probe;
            probe.setProcessEnvironment(env);
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
            probe.waitForFinished();
            if (probe.readAll().contains("_NET_CLIENT_LIST(WINDOW)"))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    ~OwnDisplay()
    {
        manager.kill();
        manager.waitForFinished();
        server.kill();
        server.waitForFinished();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::string(argv[1]) == "--child") {
        qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
        QApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    OwnDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "Xvfb and openbox are needed\n");
        return 1;
    }
    QTemporaryDir root;

    std::printf("link windows, from the command to the window managed under Xvfb and openbox "
                "(medians of %d, ms; memory in MB)\n",
                OpenRuns);
    std::printf("%9s  %22s  %22s  %16s  %24s  %24s\n", "links", "manager (x peer)", "record list (x peer)",
                "peer, with start", "manager MB before/open/after", "list MB before/open/after");
    double managerAtSmall = 0;
    double listAtSmall = 0;
    std::vector<double> smallChanges;
    for (const int size : Sizes) {
        const QString folder = root.filePath(QString::number(size));
        QDir().mkpath(folder);
        QDir::setCurrent(folder);
        if (!BenchSupport::fillLinks(size))
            return 1;
        const QString database = QDir(folder).absoluteFilePath(QString::fromLatin1(LinkStore::DatabaseFile));

        ManagedWindows windows(display.env);
        const PeerFigures peer = timePeer(database, display.env, windows);
        Child child(folder, display.env);
        const OpenFigures manager = timeOpen(child, windows, "manager");
        const OpenFigures list = timeOpen(child, windows, "list");
        if (size == Sizes[0]) {
            managerAtSmall = manager.openMs;
            listAtSmall = list.openMs;
        }
        std::printf("%9d  %8.1f (%4.2f x) %4.1fx  %8.1f (%4.2f x) %4.1fx  %7.1f  %5.1f MB  %6.1f/%6.1f/%6.1f    %6.1f/%6.1f/%6.1f\n",
                    size, manager.openMs, manager.openMs / peer.openMs, manager.openMs / managerAtSmall, list.openMs,
                    list.openMs / peer.openMs, list.openMs / listAtSmall, peer.openMs, peer.mb, manager.beforeMb,
                    manager.openMb, manager.afterMb, list.beforeMb, list.openMb, list.afterMb);

        child.send("filter");
        std::vector<double> letters = numbers(child.answer());
        QThread::msleep(300);
        const double afterFilterMb = child.residentMb();
        const double held = letters.empty() ? 0 : letters.front();
        if (!letters.empty())
            letters.erase(letters.begin());
        const double floor = likeScanMs(database, QByteArray(FilterText).left(1));
        std::printf("%9s  filter \"%s\", letter by letter to the list repainted: median %.1f, p95 %.1f ms "
                    "(a bare SQLite LIKE scan of one letter: %.1f ms, %.2f x); GUI thread held at most %.1f ms\n",
                    "", FilterText, median(letters), letters.empty() ? 0 : BenchSupport::percentile(letters, 0.95),
                    floor, median(letters) / floor, held);
        std::printf("%9s  memory after filtering and closing the manager: %.1f MB (%+.1f MB beside before it opened)\n", "",
                    afterFilterMb, afterFilterMb - manager.beforeMb);

        child.send("stretches");
        const std::vector<double> longest = numbers(child.answer());
        if (longest.size() == 2) {
            std::printf("%9s  longest stretch on the GUI thread: opening the manager %.1f ms, scrolling it end to end "
                        "by keyboard %.1f ms\n",
                        "", longest[0], longest[1]);
        }

        child.send("changes");
        const std::vector<double> changes = numbers(child.answer());
        if (size == Sizes[0])
            smallChanges = changes;
        if (changes.size() == 3 && smallChanges.size() == 3) {
            std::printf("%9s  click to durable row: NEW %.2f (%.2f x at %d), EDIT %.2f (%.2f x), DELETE %.2f (%.2f x) ms\n", "",
                        changes[0], changes[0] / smallChanges[0], Sizes[0], changes[1], changes[1] / smallChanges[1],
                        changes[2], changes[2] / smallChanges[2]);
        }
        std::fflush(stdout);
    }
    return 0;
}
