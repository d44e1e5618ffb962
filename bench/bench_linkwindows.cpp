// The link windows as the user waits for them, at 10, 100 000 and 1 000 000 links: the real
// program started on an Xvfb with openbox of its own and driven from outside through its own
// menus by xdotool, as a user would. Each figure is read from what the X server shows: from
// the key that chooses the command to the window in the window manager's client list and
// viewable (mapped), and to its picture at rest (painted: the time its pixels last changed
// before they stayed put), beside a plain Qt program showing the same table in a QTableView
// over QSqlQueryModel, its whole start included (bench/peer_sqltableview.cpp). Meanwhile a
// _NET_WM_PING goes to the program's main window every 10 ms: the latest answer is the longest
// the GUI thread was held. The program's resident memory before the manager opens, while it is
// open and after it closed. Each letter typed into the filter to the list repainted, beside a
// bare SQLite LIKE scan of one letter. The list scrolled end to end by keyboard. NEW, EDIT and
// DELETE from the OK (or Yes) pressed to the row stored in the file (read with SQLite), beside
// the same at 10 links.

#include "BenchSupport.h"
#include "DesktopSession.h"
#include "ProgramEnvironment.h"
#include "GuiPing.h"
#include "ScreenProbe.h"

#include "store/LinkStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using GuiPing::nowMs;

constexpr int Sizes[] = {10, 100000, 1000000};
constexpr int OpenRuns = 4;
constexpr int ChangeRuns = 4;
// A window at rest: no pixel changed for so long.
constexpr int QuietMs = 400;
// A filter's answer is in once nothing changed for so long (a search still running shows nothing).
constexpr int FilterQuietMs = 700;
// The filter's field and count: above the rows, skipped when reading the picture.
constexpr int FilterRowHeight = 32;
// Where the main window's File menu title is, from its top left corner.
constexpr int FileMenuX = 18;
constexpr int FileMenuY = 8;
// Typed one after the other; each letter changes the rows listed.
const char *const FilterTexts[] = {"12345", "67890", "24680"};

// CPU clock ticks in 300 ms of a program at rest.
constexpr long IdleTicks = 2;

// Goals.
constexpr double FilterMedianGoal = 30;
constexpr double FilterP95Goal = 60;
constexpr double HeldGoal = 20;
constexpr double ChangeGoal = 1.5;

double median(const std::vector<double> &values)
{
    return values.empty() ? 0 : BenchSupport::median(values);
}

const char *met(bool ok)
{
    return ok ? "met" : "NOT MET";
}

// xdotool reading commands line by line: each runs as soon as it is written, with no process
// start between the clock and the key.
class Keys
{
public:
    explicit Keys(const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("xdotool"), {QStringLiteral("-")});
        m_process.waitForStarted();
    }

    ~Keys()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    void send(const QByteArray &command)
    {
        m_process.write(command + '\n');
        m_process.waitForBytesWritten();
    }

    void key(const char *keys) { send(QByteArray("key --delay 0 ") + keys); }
    void click(xcb_window_t window, int x, int y, int button = 1)
    {
        send(QByteArray("mousemove --window ") + QByteArray::number(window) + ' ' + QByteArray::number(x) + ' '
             + QByteArray::number(y) + " click " + QByteArray::number(button));
    }

private:
    QProcess m_process;
};

void pause(int ms)
{
    QThread::msleep(ms);
}

// The program's CPU time so far (user and system, in clock ticks).
long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLong() + fields.value(12).toLong();
}

// Until the program spends next to no CPU for a while (its watcher's timer ticks on): its
// start-up or a window's background reading done.
void waitIdle(qint64 pid)
{
    long before = cpuTicks(pid);
    for (int i = 0; i < 600; ++i) {
        pause(300);
        const long now = cpuTicks(pid);
        if (now - before <= IdleTicks)
            return;
        before = now;
    }
}

double residentMb(qint64 pid)
{
    return BenchSupport::memoryOf(QString::number(pid)).residentKiB / 1024.0;
}

struct Opened
{
    double mapped = 0;
    double painted = 0;
    double held = 0;
    xcb_window_t window = 0;
};

// The command's last key pressed at once, then the new window waited for: mapped, then painted.
std::optional<Opened> timeWindow(const ScreenProbe &screen, GuiPing::Pinger &ping, Keys &keys, const char *key,
                                 size_t clientsBefore)
{
    Opened o;
    const double start = nowMs();
    keys.key(key);
    const std::optional<xcb_window_t> window = screen.waitForClients(clientsBefore + 1);
    if (!window)
        return std::nullopt;
    while (!screen.isViewable(*window))
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    o.mapped = nowMs() - start;
    o.painted = screen.lastChange(*window, FilterRowHeight, {}, start, QuietMs) - start;
    o.held = ping.longestLate(start, start + o.painted);
    o.window = *window;
    return o;
}

struct Program
{
    QProcess process;
    xcb_window_t main = 0;
    qint64 pid() const { return process.processId(); }
};


// The File menu opened by a click, Left three times to Links, whose first item is Data Base.
void toLinkManagerItem(Keys &keys, xcb_window_t main)
{
    keys.click(main, FileMenuX, FileMenuY);
    pause(250);
    for (int i = 0; i < 3; ++i) {
        keys.key("Left");
        pause(120);
    }
    pause(200);
}

// The main window's context menu (the tray menu) at the pointer, Down twice to Load From List.
void toRecordListItem(Keys &keys, xcb_window_t main)
{
    keys.click(main, 200, 150, 3);
    pause(250);
    keys.key("Down");
    pause(120);
    keys.key("Down");
    pause(200);
}

// The manager's list takes the keys: Escape in the filter empties it and goes back to the list.
void focusList(Keys &keys, xcb_window_t manager)
{
    keys.click(manager, 60, 10);
    pause(100);
    keys.key("Escape");
    pause(200);
}

void closeWindow(const ScreenProbe &screen, Keys &keys, size_t clients)
{
    keys.key("Escape");
    screen.waitForClients(clients);
    pause(300);
}

struct OpenFigures
{
    double first = 0;
    double firstMapped = 0;
    std::vector<double> painted;
    std::vector<double> mapped;
    double held = 0;
    double beforeMb = 0, openMb = 0, afterMb = 0;
};

template<typename ToItem>
std::optional<OpenFigures> timeOpens(const ScreenProbe &screen, GuiPing::Pinger &ping, Keys &keys, Program &program,
                                     ToItem toItem)
{
    OpenFigures f;
    for (int run = 0; run < OpenRuns; ++run) {
        const double before = residentMb(program.pid());
        toItem(keys, program.main);
        const std::optional<Opened> o = timeWindow(screen, ping, keys, "Return", 1);
        if (!o)
            return std::nullopt;
        if (run == 0) {
            f.first = o->painted;
            f.firstMapped = o->mapped;
            f.beforeMb = before;
        } else {
            f.painted.push_back(o->painted);
            f.mapped.push_back(o->mapped);
        }
        f.held = std::max(f.held, o->held);
        waitIdle(program.pid());
        if (run == 0)
            f.openMb = residentMb(program.pid());
        closeWindow(screen, keys, 1);
        if (run == 0)
            f.afterMb = residentMb(program.pid());
    }
    return f;
}

struct FilterFigures
{
    std::vector<double> letters;
    int unchanged = 0;
    double held = 0;
    double afterMb = 0;
};

std::optional<FilterFigures> timeFilter(const ScreenProbe &screen, GuiPing::Pinger &ping, Keys &keys, Program &program)
{
    FilterFigures f;
    toLinkManagerItem(keys, program.main);
    const std::optional<Opened> o = timeWindow(screen, ping, keys, "Return", 1);
    if (!o)
        return std::nullopt;
    // The filter's copy of the texts is read as the manager opens; typing starts once it is in.
    waitIdle(program.pid());
    keys.click(o->window, 60, 10);
    pause(200);
    for (const char *text : FilterTexts) {
        for (const char *c = text; *c != 0; ++c) {
            const QByteArray before = screen.below(o->window, FilterRowHeight);
            const double start = nowMs();
            keys.key(QByteArray(1, *c).constData());
            const double changed = screen.lastChange(o->window, FilterRowHeight, before, start, FilterQuietMs);
            if (changed == start) {
                ++f.unchanged;
                continue;
            }
            f.letters.push_back(changed - start);
            f.held = std::max(f.held, ping.longestLate(start, changed));
        }
        // Emptied: the whole list again.
        keys.key("ctrl+a BackSpace");
        screen.lastChange(o->window, FilterRowHeight, {}, nowMs(), FilterQuietMs);
    }
    closeWindow(screen, keys, 1);
    waitIdle(program.pid());
    f.afterMb = residentMb(program.pid());
    return f;
}

// The list scrolled end to end from the keyboard, as a held key repeats: the latest ping answer.
std::optional<double> timeScroll(const ScreenProbe &screen, GuiPing::Pinger &ping, Keys &keys, Program &program)
{
    toLinkManagerItem(keys, program.main);
    const std::optional<Opened> o = timeWindow(screen, ping, keys, "Return", 1);
    if (!o)
        return std::nullopt;
    waitIdle(program.pid());
    focusList(keys, o->window);
    const double start = nowMs();
    const auto press = [&](const char *key, int times) {
        for (int i = 0; i < times; ++i) {
            keys.key(key);
            pause(33);
        }
    };
    press("ctrl+End", 1);
    press("ctrl+Home", 1);
    press("Next", 40);
    press("ctrl+End", 1);
    press("Prior", 40);
    pause(200);
    const double held = ping.longestLate(start, nowMs());
    closeWindow(screen, keys, 1);
    return held;
}

// Polls the file as another program would, until `stored` holds; the time it took.
class FileReader
{
public:
    explicit FileReader(const QString &database)
    {
        sqlite3_open_v2(database.toLocal8Bit().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_busy_timeout(m_db, 1000);
    }
    ~FileReader() { sqlite3_close(m_db); }

    // The Link of row `id` ("" when there is none), or of the last row when `id` is 0.
    QByteArray linkOf(qlonglong id)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db,
                           id > 0 ? "SELECT Link FROM LinkTable WHERE ID = ?1"
                                  : "SELECT Link FROM LinkTable WHERE ID = (SELECT max(ID) FROM LinkTable)",
                           -1, &statement, nullptr);
        sqlite3_bind_int64(statement, 1, id);
        QByteArray link;
        if (sqlite3_step(statement) == SQLITE_ROW)
            link = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return link;
    }

    std::optional<double> waitFor(qlonglong id, const QByteArray &link, double since)
    {
        while (nowMs() - since < 10000) {
            if (linkOf(id) == link)
                return nowMs() - since;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return std::nullopt;
    }

private:
    sqlite3 *m_db = nullptr;
};

struct ChangeFigures
{
    std::vector<double> add, edit, remove;
    double held = 0;
};

std::optional<ChangeFigures> timeChanges(const ScreenProbe &screen, GuiPing::Pinger &ping, Keys &keys,
                                         Program &program, const QString &database, int size)
{
    ChangeFigures f;
    FileReader file(database);
    toLinkManagerItem(keys, program.main);
    const std::optional<Opened> o = timeWindow(screen, ping, keys, "Return", 1);
    if (!o)
        return std::nullopt;
    waitIdle(program.pid());
    const auto dialog = [&](const char *key) {
        keys.key(key);
        const bool up = screen.waitForClients(3, 10000).has_value();
        pause(300);
        return up;
    };
    const auto confirm = [&](std::vector<double> &into, qlonglong id, const QByteArray &link) {
        const double start = nowMs();
        keys.key("Return");
        const std::optional<double> stored = file.waitFor(id, link, start);
        if (!stored)
            return false;
        into.push_back(*stored);
        f.held = std::max(f.held, ping.longestLate(start, start + *stored));
        screen.waitForClients(2);
        waitIdle(program.pid());
        return true;
    };
    for (int run = 0; run < ChangeRuns; ++run) {
        // NEW, from the list: Insert opens the editor; the address typed, OK.
        const QByteArray added = "https://new.example/" + QByteArray::number(run);
        focusList(keys, o->window);
        if (!dialog("Insert"))
            return std::nullopt;
        keys.send("type --delay 0 " + added);
        pause(200);
        if (!confirm(f.add, 0, added))
            return std::nullopt;
        // A row in the middle of the table, found by the filter; Escape empties the filter,
        // keeping the row selected among all the others, and goes back to the list.
        const int middle = size / 2 + run;
        const qlonglong id = middle + 1;
        const QByteArray link = BenchSupport::linkOf(middle).toUtf8();
        keys.click(o->window, 60, 10);
        pause(100);
        keys.send("type --delay 0 page/" + QByteArray::number(middle));
        screen.lastChange(o->window, FilterRowHeight, {}, nowMs(), FilterQuietMs);
        keys.key("Escape");
        screen.lastChange(o->window, FilterRowHeight, {}, nowMs(), FilterQuietMs);
        // EDIT: Enter opens the editor; an "x" after the address, OK.
        if (!dialog("Return"))
            return std::nullopt;
        keys.key("End");
        keys.key("x");
        pause(200);
        if (!confirm(f.edit, id, link + 'x'))
            return std::nullopt;
        // DELETE: the Delete key asks; Yes.
        if (!dialog("Delete"))
            return std::nullopt;
        if (!confirm(f.remove, id, QByteArray()))
            return std::nullopt;
    }
    closeWindow(screen, keys, 1);
    return f;
}

struct PeerFigures
{
    double painted = 0;
    double mb = 0;
};

PeerFigures timePeer(const ScreenProbe &screen, const QProcessEnvironment &env, const QString &database)
{
    std::vector<double> times, mbs;
    for (int run = 0; run < OpenRuns; ++run) {
        QProcess peer;
        peer.setProcessEnvironment(env);
        const double start = nowMs();
        peer.start(QStringLiteral(PURLNOTE_PEER_EXE), {database});
        const std::optional<xcb_window_t> window = screen.waitForClients(1);
        if (window) {
            while (!screen.isViewable(*window))
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            times.push_back(screen.lastChange(*window, FilterRowHeight, {}, start, QuietMs) - start);
        }
        mbs.push_back(residentMb(peer.processId()));
        peer.kill();
        peer.waitForFinished();
        screen.waitForClients(0);
    }
    return {median(times), median(mbs)};
}

// A bare SQLite scan of the three columns for one letter, ignoring ASCII case: the floor of one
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
        const double start = nowMs();
        sqlite3_bind_text(statement, 1, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
        times.push_back(nowMs() - start);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return median(times);
}

bool startProgram(Program &program, const ScreenProbe &screen, const QProcessEnvironment &env, const QString &folder)
{
    program.process.setProcessEnvironment(env);
    program.process.setWorkingDirectory(folder);
    program.process.setStandardOutputFile(QProcess::nullDevice());
    program.process.start(QStringLiteral(PURLNOTE_EXE), {});
    const std::optional<xcb_window_t> main = screen.waitForClients(1);
    if (!main)
        return false;
    program.main = *main;
    waitIdle(program.pid());
    return true;
}

void stopProgram(Program &program, const ScreenProbe &screen)
{
    program.process.terminate();
    if (!program.process.waitForFinished(10000))
        program.process.kill();
    screen.waitForClients(0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const DesktopSession desktop(DesktopSession::Panel::None, {"xdotool"});
    if (!desktop.isRunning()) {
        std::printf("no desktop: %s\n", qPrintable(desktop.skipReason() + desktop.error()));
        return 1;
    }
    QTemporaryDir root;
    const QProcessEnvironment env = programEnvironment(desktop, root.path());
    const QByteArray display = desktop.display().toLatin1();
    const ScreenProbe screen(display);
    Keys keys(env);

    std::printf("link windows of the running program, driven through its menus under Xvfb and openbox; from the\n"
                "key that chooses the command to the window mapped and painted (its pixels at rest); the GUI\n"
                "thread's longest hold, the latest answer to a _NET_WM_PING every %d ms (ms; memory in MB)\n\n",
                GuiPing::Pinger::PeriodMs);
    std::vector<double> smallChanges;
    for (const int size : Sizes) {
        const QString folder = BenchSupport::filledFolder(root, size);
        if (folder.isEmpty())
            return 1;
        const QString database = QDir(folder).absoluteFilePath(QString::fromLatin1(LinkStore::DatabaseFile));
        const PeerFigures peer = timePeer(screen, env, database);

        Program program;
        if (!startProgram(program, screen, env, folder)) {
            std::printf("the program did not start at %d links\n", size);
            return 1;
        }
        GuiPing::Pinger ping(display, program.main);
        // The floor: the same pings answered by the program at rest.
        const double restFrom = nowMs();
        pause(1000);
        const double rest = ping.longestLate(restFrom, nowMs());
        const auto failed = [&](const char *what) {
            std::printf("%9d  %s failed\n", size, what);
            stopProgram(program, screen);
            return 1;
        };
        const std::optional<OpenFigures> manager = timeOpens(screen, ping, keys, program, toLinkManagerItem);
        if (!manager)
            return failed("opening the link manager");
        const std::optional<OpenFigures> list = timeOpens(screen, ping, keys, program, toRecordListItem);
        if (!list)
            return failed("opening the record list");
        std::printf("%d links (GUI thread at rest: latest ping answer %.1f ms)\n", size, rest);
        std::printf("  link manager: first open painted %.1f ms (mapped %.1f), later %.1f (mapped %.1f); %.2f x the peer; "
                    "GUI held %.1f ms\n",
                    manager->first, manager->firstMapped, median(manager->painted), median(manager->mapped),
                    manager->first / peer.painted, manager->held);
        std::printf("  record list:  first open painted %.1f ms (mapped %.1f), later %.1f (mapped %.1f); %.2f x the peer; "
                    "GUI held %.1f ms\n",
                    list->first, list->firstMapped, median(list->painted), median(list->mapped), list->first / peer.painted,
                    list->held);
        std::printf("  peer (QTableView over QSqlQueryModel, its start included): painted %.1f ms, %.1f MB\n", peer.painted,
                    peer.mb);
        std::printf("  memory with the manager: before %.1f, open %.1f, after closing %.1f MB\n", manager->beforeMb,
                    manager->openMb, manager->afterMb);

        const std::optional<FilterFigures> filter = timeFilter(screen, ping, keys, program);
        if (!filter)
            return failed("the filter");
        const double floor = likeScanMs(database, QByteArray(FilterTexts[0]).left(1));
        if (!filter->letters.empty()) {
            const double m = median(filter->letters);
            const double p95 = BenchSupport::percentile(filter->letters, 0.95);
            std::printf("  filter, each letter to the list repainted (%zu letters, %d changed nothing): median %.1f ms "
                        "(goal <= %.0f: %s), p95 %.1f (goal <= %.0f: %s); a bare SQLite LIKE scan of one letter %.1f ms\n",
                        filter->letters.size(), filter->unchanged, m, FilterMedianGoal, met(m <= FilterMedianGoal), p95,
                        FilterP95Goal, met(p95 <= FilterP95Goal), floor);
        }
        std::printf("  GUI held while filtering %.1f ms (goal <= %.0f: %s); memory after filtering and closing %.1f MB "
                    "(%+.1f beside before opening)\n",
                    filter->held, HeldGoal, met(filter->held <= HeldGoal), filter->afterMb,
                    filter->afterMb - manager->beforeMb);
        if (const std::optional<double> scroll = timeScroll(screen, ping, keys, program))
            std::printf("  GUI held while scrolling end to end %.1f ms, while opening the manager %.1f ms (goal <= %.0f: %s, %s)\n",
                        *scroll, manager->held, HeldGoal, met(*scroll <= HeldGoal), met(manager->held <= HeldGoal));

        const std::optional<ChangeFigures> changes = timeChanges(screen, ping, keys, program, database, size);
        if (!changes)
            return failed("NEW, EDIT and DELETE");
        const std::vector<double> c{median(changes->add), median(changes->edit), median(changes->remove)};
        if (size == Sizes[0])
            smallChanges = c;
        std::printf("  OK/Yes to the row stored: NEW %.1f (%.2f x at %d links: %s), EDIT %.1f (%.2f x: %s), "
                    "DELETE %.1f (%.2f x: %s) ms; GUI held %.1f ms\n",
                    c[0], c[0] / smallChanges[0], Sizes[0], met(c[0] / smallChanges[0] <= ChangeGoal), c[1],
                    c[1] / smallChanges[1], met(c[1] / smallChanges[1] <= ChangeGoal), c[2], c[2] / smallChanges[2],
                    met(c[2] / smallChanges[2] <= ChangeGoal), changes->held);
        std::fflush(stdout);
        stopProgram(program, screen);
    }
    return 0;
}
