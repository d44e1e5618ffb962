/*
 * Adds a state to an X11 window in one of two ways, depending on whether it is mapped yet. Before
 * mapping, the window's property is rewritten directly; afterwards the window manager owns the
 * property, so a message asks it for the change. Both ways give up silently when there is no
 * connection, native window or atom.
 */
#include "ui/NetWmState.h"

#include "ui/X11Calls.h"

#include <QWidget>

#include <vector>

namespace {

constexpr char StateAtom[] = "_NET_WM_STATE";
// Counted in 32-bit units by the property request, which here means atoms.
constexpr uint32_t MaxStates = 64;
constexpr uint32_t StateAdd = 1;          // _NET_WM_STATE_ADD
constexpr uint32_t SourceApplication = 1; // the request comes from an application

} // namespace

namespace NetWmState {

void addBeforeMap(QWidget *window, const char *stateName)
{
    xcb_connection_t *connection = X11Calls::connection();
    const xcb_window_t native = connection ? X11Calls::nativeWindow(window) : xcb_window_t(XCB_WINDOW_NONE);
    if (native == XCB_WINDOW_NONE)
        return;
    const xcb_atom_t state = X11Calls::internAtom(connection, StateAtom);
    const xcb_atom_t added = X11Calls::internAtom(connection, stateName);
    if (state == XCB_ATOM_NONE || added == XCB_ATOM_NONE)
        return;
    std::vector<xcb_atom_t> states;
    const X11Calls::ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, native, state, XCB_ATOM_ATOM, 0, MaxStates), nullptr));
    // A window that has no such property yet fails this test, and the list starts empty.
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        states.assign(values, values + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t));
    }
    // A state already present needs no write, and the list gets no duplicates.
    for (const xcb_atom_t existing : states) {
        if (existing == added)
            return;
    }
    states.push_back(added);
    // Replaces the whole property, which is why the existing states were read first.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, state, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    // xcb buffers requests; the flush sends this one off now rather than at some later call.
    xcb_flush(connection);
}

void request(QWidget *window, const char *stateName)
{
    xcb_connection_t *connection = X11Calls::connection();
    const xcb_window_t native = connection ? X11Calls::nativeWindow(window) : xcb_window_t(XCB_WINDOW_NONE);
    if (native == XCB_WINDOW_NONE)
        return;
    const xcb_atom_t state = X11Calls::internAtom(connection, StateAtom);
    const xcb_atom_t added = X11Calls::internAtom(connection, stateName);
    // The reply names the root window of the window's own screen, where the message must go.
    const X11Calls::ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, native), nullptr));
    if (state == XCB_ATOM_NONE || added == XCB_ATOM_NONE || !tree)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = native;
    message.type = state;
    message.data.data32[0] = StateAdd;
    message.data.data32[1] = added;
    // Element 2, left zero by the initialiser, would name a second state to change.
    message.data.data32[3] = SourceApplication;
    // Sent to the root with the substructure masks, since that is where a window manager listens;
    // the window itself is only named inside the message.
    xcb_send_event(connection, false, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

} // namespace NetWmState
