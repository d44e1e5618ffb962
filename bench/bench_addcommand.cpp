// `purlnote --add URL` into a running copy, timed as the user waits for it: from starting the
// command to the link editor mapped in the running copy, and to its first paint there, beside
// a second plain start of the program in the same run (which only asks the running copy to come
// forward and ends) and beside `purlnote --version` (loading the program file and answering,
// with no display: the least any start of it costs). On an X server of its own (Xvfb with
// openbox), with 0 and 10 000 links.
//
// The windows are seen from outside, on an X connection of this benchmark: every window made
// on the screen is followed from its creation (before it can be mapped), its map seen as the X
// server reports it, and its first paint as the first damage the X server reports on it once it
// is mapped (the program's windows have no background the server would paint), checked by
// reading the window's pixels back: more than two colours. The editor is answered with Escape.

#include "BenchSupport.h"
#include "DesktopSession.h"
#include "ProgramEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

using BenchSupport::median;

constexpr int Runs = 20;
constexpr int LinkCounts[] = {0, 10000};
constexpr int WaitMs = 30000;
constexpr double Goal = 1.5;
constexpr char EditorName[] = "Edit Link";
constexpr char ManagerName[] = "Input Text";


// The windows of the screen as the X server reports them: each one's map and first paint,
// in milliseconds on `clock`.
class WindowWatch
{
public:
    struct Shown
    {
        xcb_window_t window = 0;
        double mapped = 0;
        double painted = 0;
    };

    WindowWatch(const QString &display, const QElapsedTimer &clock)
        : m_clock(clock)
    {
        m_connection = xcb_connect(qPrintable(display), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (damage == nullptr || !damage->present)
            return;
        m_damageEvent = damage->first_event;
        free(xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_open = true;
    }

    ~WindowWatch() { xcb_disconnect(m_connection); }

    bool isOpen() const { return m_open; }
    // Editors that were mapped before this benchmark followed them (their figures would be late).
    int lateWindows() const { return m_late; }

    // The next window named `name` mapped from now on, once it is painted.
    std::optional<Shown> waitForShown(const char *name)
    {
        const double since = m_clock.nsecsElapsed() / 1e6;
        const QDeadlineTimer deadline(WaitMs);
        while (true) {
            for (const auto &[id, w] : m_windows) {
                if (w.name == name && w.mapped >= since && w.painted > 0) {
                    m_late += w.late ? 1 : 0;
                    return Shown{id, w.mapped, w.painted};
                }
            }
            if (!dispatch(deadline))
                return std::nullopt;
        }
    }

    // Waits for the first window of the running copy, whatever its name, to be painted.
    bool waitForAnyPainted()
    {
        const QDeadlineTimer deadline(WaitMs);
        while (true) {
            for (const auto &[id, w] : m_windows) {
                if (w.painted > 0 && !w.name.isEmpty())
                    return true;
            }
            if (!dispatch(deadline))
                return false;
        }
    }

    // Waits until no window named one of `names` is mapped.
    bool waitForGone(std::initializer_list<const char *> names)
    {
        const QDeadlineTimer deadline(WaitMs);
        while (true) {
            bool shown = false;
            for (const auto &[id, w] : m_windows) {
                for (const char *name : names)
                    shown = shown || (w.isMapped && w.name == name);
            }
            if (!shown)
                return true;
            if (!dispatch(deadline))
                return false;
        }
    }

private:
    struct Window
    {
        xcb_damage_damage_t damage = 0;
        bool isMapped = false;
        bool late = false;  // drawn on before it was followed
        QByteArray name;
        double mapped = 0;
        double painted = 0;
    };

    // Handles what the server sent until `deadline`: false when nothing came by then.
    bool dispatch(const QDeadlineTimer &deadline)
    {
        xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
        if (event == nullptr) {
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            const qint64 left = deadline.remainingTime();
            if (left == 0 || ::poll(&fd, 1, int(left)) <= 0)
                return false;
            event = xcb_poll_for_event(m_connection);
            if (event == nullptr)
                return !xcb_connection_has_error(m_connection);
        }
        for (; event != nullptr; event = xcb_poll_for_event(m_connection)) {
            handle(event);
            free(event);
        }
        return true;
    }

    void handle(const xcb_generic_event_t *event)
    {
        const double now = m_clock.nsecsElapsed() / 1e6;
        const int type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            follow(reinterpret_cast<const xcb_create_notify_event_t *>(event)->window);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (const auto found = m_windows.find(map->window); found != m_windows.end() && !found->second.isMapped) {
                found->second.isMapped = true;
                found->second.mapped = now;
                found->second.painted = 0;
                found->second.name = nameOf(map->window);
            }
        } else if (type == XCB_UNMAP_NOTIFY) {
            if (const auto found = m_windows.find(reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window);
                found != m_windows.end())
                found->second.isMapped = false;
        } else if (type == XCB_DESTROY_NOTIFY) {
            m_windows.erase(reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window);
        } else if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto *damage = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
            const auto found = m_windows.find(damage->drawable);
            if (found == m_windows.end())
                return;
            xcb_damage_subtract(m_connection, found->second.damage, XCB_NONE, XCB_NONE);
            xcb_flush(m_connection);
            Window &w = found->second;
            if (w.isMapped && w.painted == 0 && hasContent(damage->drawable))
                w.painted = now;
        }
    }

    // From its creation, before the program can map it.
    void follow(xcb_window_t window)
    {
        Window &w = m_windows[window];
        w.damage = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, w.damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        w.late = attributes != nullptr && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        free(attributes);
    }

    QByteArray nameOf(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        QByteArray name;
        if (reply != nullptr)
            name = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        free(reply);
        return name;
    }

    // More than two colours: the window's own drawing, text among it, not a bare ground.
    bool hasContent(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (geometry == nullptr)
            return false;
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
            nullptr);
        free(geometry);
        if (image == nullptr)
            return false;
        const auto *pixels = reinterpret_cast<const quint32 *>(xcb_get_image_data(image));
        const int count = xcb_get_image_data_length(image) / 4;
        std::set<quint32> colours;
        for (int i = 0; i < count && colours.size() < 3; ++i)
            colours.insert(pixels[i] & 0xffffff);
        free(image);
        return colours.size() >= 3;
    }

    const QElapsedTimer &m_clock;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_damageEvent = -1;
    bool m_open = false;
    int m_late = 0;
    std::map<xcb_window_t, Window> m_windows;
};

struct Figures
{
    double mapped;
    double painted;
    double firstPainted;
    double secondStart;
    double version;
};

// Milliseconds from starting the program with `arguments` to its end, or a negative number.
double timedRun(const QProcessEnvironment &env, const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(PURLNOTE_EXE), arguments);
    if (!process.waitForFinished(WaitMs) || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

std::optional<Figures> measure(const DesktopSession &desktop, const QProcessEnvironment &env, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    WindowWatch windows(desktop.display(), clock);
    if (!windows.isOpen()) {
        std::printf("no X connection with the damage extension\n");
        return std::nullopt;
    }
    QProcess running;
    running.setProcessEnvironment(env);
    running.setWorkingDirectory(folder);
    running.start(QStringLiteral(PURLNOTE_EXE), {});
    if (!windows.waitForAnyPainted())
        return std::nullopt;

    std::vector<double> mapped;
    std::vector<double> painted;
    std::vector<double> starts;
    std::vector<double> versions;
    for (int i = 0; i < Runs; ++i) {
        starts.push_back(timedRun(env, folder, {}));
        versions.push_back(timedRun(env, folder, {QStringLiteral("--version")}));
        if (starts.back() < 0 || versions.back() < 0)
            return std::nullopt;

        QProcess add;
        add.setProcessEnvironment(env);
        add.setWorkingDirectory(folder);
        const double started = double(clock.nsecsElapsed()) / 1e6;
        add.start(QStringLiteral(PURLNOTE_EXE),
                  {QStringLiteral("--add"), QStringLiteral("http://bench.example/%1").arg(i), QStringLiteral("--title"),
                   QStringLiteral("Bench")});
        const std::optional<WindowWatch::Shown> editor = windows.waitForShown(EditorName);
        if (!editor)
            return std::nullopt;
        mapped.push_back(editor->mapped - started);
        painted.push_back(editor->painted - started);
        add.waitForFinished(WaitMs);
        if (!desktop.run(QStringLiteral("xdotool"),
                         {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(editor->window),
                          QStringLiteral("key"), QStringLiteral("Escape")})
            || !windows.waitForGone({EditorName, ManagerName}))
            return std::nullopt;
    }
    running.terminate();
    running.waitForFinished(WaitMs);
    if (windows.lateWindows() > 0)
        std::printf("  (%d editors were mapped before they were followed: their times are late)\n", windows.lateWindows());
    return Figures{median(mapped), median(painted), painted.front(), median(starts), median(versions)};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const DesktopSession desktop(DesktopSession::Panel::None, {"xdotool"});
    if (!desktop.isRunning()) {
        std::printf("no desktop: %s\n", qPrintable(desktop.skipReason() + desktop.error()));
        return 1;
    }
    QTemporaryDir root;
    const QProcessEnvironment env = programEnvironment(desktop, root.path());
    std::printf("purlnote --add into a running copy: command to link editor mapped and painted, beside a\n"
                "second plain start of the program and `purlnote --version` (%d runs each, medians, ms;\n"
                "\"first\": the running copy's first request)\n",
                Runs);
    std::printf("  %7s %8s %8s %8s %8s %9s %8s %8s\n", "links", "mapped", "painted", "first", "second", "--version",
                "mapped/", "painted/");
    std::printf("  %7s %8s %8s %8s %8s %9s %8s %8s\n", "", "", "", "", "start", "", "second", "second");
    for (int links : LinkCounts) {
        const QString folder = BenchSupport::filledFolder(root, links);
        if (folder.isEmpty())
            return 1;
        const std::optional<Figures> f = measure(desktop, env, folder);
        if (!f) {
            std::printf("  %7d   failed\n", links);
            return 1;
        }
        std::printf("  %7d %8.1f %8.1f %8.1f %8.1f %9.1f %8.2f %8.2f\n", links, f->mapped, f->painted, f->firstPainted,
                    f->secondStart, f->version, f->mapped / f->secondStart, f->painted / f->secondStart);
    }
    std::printf("  goal: --add to the editor painted within %.1fx the second start\n", Goal);
    return 0;
}
