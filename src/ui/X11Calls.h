#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

class QWidget;

// The few X11 requests the windows make beside Qt, on Qt's own connection to the X server.
namespace X11Calls {

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template<typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Qt's connection, none when the program does not run on X11.
xcb_connection_t *connection();
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name);
// The X window now behind a window (Qt may have made a new one since winId() was read), none
// before it has one or for a widget that is no window.
xcb_window_t nativeWindow(const QWidget *window);

} // namespace X11Calls
