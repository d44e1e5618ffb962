#pragma once

// How long a program's GUI thread is held, seen from outside: a _NET_WM_PING sent every
// PeriodMs to one of its windows on a connection of our own, on a thread of our own. Qt answers
// a ping on the GUI thread, so an answer is as late as the thread was busy when it came.

#include <xcb/xcb.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace GuiPing {

// Milliseconds on the monotonic clock every part of a benchmark reads.
inline double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class Pinger
{
public:
    static constexpr int PeriodMs = 10;

    Pinger(const QByteArray &display, xcb_window_t target)
        : m_target(target)
    {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        // Qt sends the answer to the root window, for whoever listens to its structure.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_thread = std::thread([this] { run(); });
    }

    ~Pinger()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_connection);
    }

    Pinger(const Pinger &) = delete;
    Pinger &operator=(const Pinger &) = delete;

    bool isRunning() const { return m_thread.joinable(); }

    // The latest answer to the pings sent from `fromMs` to `toMs`, once each is answered (or
    // has waited 5 s, then counted as late as that).
    double longestLate(double fromMs, double toMs)
    {
        const double giveUp = nowMs() + 5000;
        while (true) {
            bool waiting = false;
            double longest = 0;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                for (const Ping &p : m_pings) {
                    if (p.sent < fromMs || p.sent > toMs)
                        continue;
                    if (p.answered < 0)
                        waiting = true;
                    longest = std::max(longest, (p.answered < 0 ? nowMs() : p.answered) - p.sent);
                }
            }
            if (!waiting || nowMs() > giveUp)
                return longest;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Whether the GUI thread answers at once now: the program is not busy.
    bool answersWithin(double ms)
    {
        const double from = nowMs();
        std::this_thread::sleep_for(std::chrono::milliseconds(PeriodMs * 3));
        return longestLate(from, nowMs()) < ms;
    }

private:
    struct Ping
    {
        double sent;
        double answered;
    };

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    void run()
    {
        double next = nowMs();
        while (!m_stop) {
            if (nowMs() >= next) {
                send();
                next += PeriodMs;
            }
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
                    if (message->type == m_protocols && message->data.data32[0] == m_ping
                        && message->data.data32[2] == m_target) {
                        const double at = nowMs();
                        const std::lock_guard<std::mutex> lock(m_mutex);
                        const uint32_t seq = message->data.data32[1];
                        if (seq < m_pings.size() && m_pings[seq].answered < 0)
                            m_pings[seq].answered = at;
                    }
                }
                std::free(event);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    void send()
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_target;
        message.type = m_protocols;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            message.data.data32[0] = m_ping;
            // The time field carries our sequence number back.
            message.data.data32[1] = uint32_t(m_pings.size());
            message.data.data32[2] = m_target;
            m_pings.push_back({nowMs(), -1});
        }
        xcb_send_event(m_connection, 0, m_target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_target;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_ping = 0;
    std::mutex m_mutex;
    std::vector<Ping> m_pings;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace GuiPing
