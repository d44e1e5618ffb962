#pragma once

// What an X server shows, read as another program would: the window manager's client list,
// a window's place and whether it is viewable, and the pixels of a screen area; and the time
// a window's picture last changed before it came to rest, its first full paint.

#include "GuiPing.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

class ScreenProbe
{
public:
    explicit ScreenProbe(const QByteArray &display)
    {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const char name[] = "_NET_CLIENT_LIST";
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        m_clientList = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }

    ~ScreenProbe() { xcb_disconnect(m_connection); }

    ScreenProbe(const ScreenProbe &) = delete;
    ScreenProbe &operator=(const ScreenProbe &) = delete;

    std::vector<xcb_window_t> clients() const
    {
        std::vector<xcb_window_t> windows;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_clientList, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        if (reply != nullptr) {
            const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
            windows.assign(ids, ids + xcb_get_property_value_length(reply) / 4);
            std::free(reply);
        }
        return windows;
    }

    // Waits until the client list holds `count` windows; the last one managed.
    std::optional<xcb_window_t> waitForClients(size_t count, int timeoutMs = 60000) const
    {
        const double giveUp = GuiPing::nowMs() + timeoutMs;
        while (GuiPing::nowMs() < giveUp) {
            const std::vector<xcb_window_t> windows = clients();
            if (windows.size() == count)
                return windows.empty() ? 0 : windows.back();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return std::nullopt;
    }

    bool isViewable(xcb_window_t window) const
    {
        xcb_get_window_attributes_reply_t *reply =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // The window's own area on the screen.
    QRect area(xcb_window_t window) const
    {
        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        QRect rect;
        if (geometry != nullptr && place != nullptr)
            rect = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(place);
        return rect;
    }

    QByteArray grab(const QRect &rect) const
    {
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
            nullptr);
        QByteArray pixels;
        if (reply != nullptr) {
            pixels = QByteArray(reinterpret_cast<const char *>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply));
            std::free(reply);
        }
        return pixels;
    }

    // The part of a window read for its picture: below its top `skip` rows (a text field's
    // blinking cursor lives there), its left StripWidth columns (where a list's rows begin), so
    // that reading it keeps the X server from the program's own drawing as little as may be.
    static constexpr int StripWidth = 320;
    QRect strip(xcb_window_t window, int skip) const
    {
        QRect full = area(window).adjusted(0, skip, 0, 0);
        full.setWidth(std::min(full.width(), StripWidth));
        return full;
    }

    // Reads the window's strip until it has not changed for `quietMs`: the time it last changed, which is when
    // its final picture first showed; `sinceMs` when it never changed after `initial`.
    double lastChange(xcb_window_t window, int skip, const QByteArray &initial, double sinceMs, int quietMs) const
    {
        QByteArray last = initial;
        double changed = sinceMs;
        while (GuiPing::nowMs() - std::max(changed, sinceMs) < quietMs) {
            const QByteArray frame = grab(strip(window, skip));
            const double at = GuiPing::nowMs();
            if (frame != last) {
                last = frame;
                changed = at;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return changed;
    }

    QByteArray below(xcb_window_t window, int skip) const { return grab(strip(window, skip)); }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_clientList = 0;
};
