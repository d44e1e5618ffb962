#include "ui/SkipTaskbar.h"

#include "ui/ProgramWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char StateAtom[] = "_NET_WM_STATE";
constexpr char SkipTaskbarAtom[] = "_NET_WM_STATE_SKIP_TASKBAR";
constexpr uint32_t MaxStates = 64;
constexpr uint32_t StateAdd = 1;          // _NET_WM_STATE_ADD
constexpr uint32_t SourceApplication = 1; // the request comes from an application

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Adds a state to a window that is not mapped yet, keeping the states already there: Qt merges
// its own (stay on top, modal) into the property when it maps the window, and the window manager
// reads it then.
void addUnmappedState(xcb_connection_t *connection, xcb_window_t window, const char *stateName)
{
    const xcb_atom_t state = internAtom(connection, StateAtom);
    const xcb_atom_t added = internAtom(connection, stateName);
    if (state == XCB_ATOM_NONE || added == XCB_ATOM_NONE)
        return;
    std::vector<xcb_atom_t> states;
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, state, XCB_ATOM_ATOM, 0, MaxStates), nullptr));
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        states.assign(values, values + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    for (const xcb_atom_t existing : states) {
        if (existing == added)
            return;
    }
    states.push_back(added);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    xcb_flush(connection);
}

// Asks the window manager to add a state to a mapped window, as EWMH has clients do.
void requestState(xcb_connection_t *connection, xcb_window_t window, const char *stateName)
{
    const xcb_atom_t state = internAtom(connection, StateAtom);
    const xcb_atom_t added = internAtom(connection, stateName);
    const std::unique_ptr<xcb_query_tree_reply_t, FreeReply> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (state == XCB_ATOM_NONE || added == XCB_ATOM_NONE || !tree)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = state;
    message.data.data32[0] = StateAdd;
    message.data.data32[1] = added;
    message.data.data32[3] = SourceApplication;
    xcb_send_event(connection, false, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

xcb_connection_t *x11Connection()
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The X window now behind a widget's window: Qt makes a new one when a stay-on-top hint
// changed since the last showing, and the widget's own winId() does not follow.
xcb_window_t nativeWindow(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && handle->handle() ? xcb_window_t(handle->winId()) : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

SkipTaskbar::SkipTaskbar(Rule rule, QObject *parent)
    : QObject(parent)
    , m_rule(std::move(rule))
{
    QCoreApplication::instance()->installEventFilter(this);
}

void SkipTaskbar::mark(QWidget *window)
{
    xcb_connection_t *connection = x11Connection();
    const xcb_window_t native = connection && window->isWindow() ? nativeWindow(window) : XCB_WINDOW_NONE;
    if (native == XCB_WINDOW_NONE)
        return;
    addUnmappedState(connection, native, SkipTaskbarAtom);
    // Once shown: a window Qt made anew while showing it lacks the mark, so the window manager
    // is asked for it too (for a window that has it, that changes nothing).
    QTimer::singleShot(0, window, [window] {
        xcb_connection_t *connection = x11Connection();
        const xcb_window_t native = connection ? nativeWindow(window) : XCB_WINDOW_NONE;
        if (window->isVisible() && native != XCB_WINDOW_NONE)
            requestState(connection, native, SkipTaskbarAtom);
    });
}

bool SkipTaskbar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (ProgramWindow::isProgramWindow(widget) && m_rule(widget))
            mark(widget);
    }
    return false;
}
