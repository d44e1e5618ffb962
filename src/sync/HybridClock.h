#pragma once

#include <QtGlobal>

#include <compare>
#include <functional>

// A moment of a hybrid logical clock: the wall clock in milliseconds since the epoch (UTC) and
// a count that orders events within one millisecond, or after a clock that went back.
struct SyncClock
{
    qint64 wall = 0;
    qint64 count = 0;
    auto operator<=>(const SyncClock &) const = default;
};

// Hands out moments that only ever increase, stay close to the wall clock, and come after
// every moment observed from another computer, so that a change made after seeing another's
// change is always the later one whatever the two wall clocks say.
class HybridClock
{
public:
    using WallClock = std::function<qint64()>;

    // `wall`: the wall clock in ms; the system's by default.
    explicit HybridClock(WallClock wall = {});

    SyncClock tick();
    void observe(const SyncClock &seen);
    SyncClock last() const { return m_last; }
    qint64 wallNow() const { return m_wall(); }

private:
    WallClock m_wall;
    SyncClock m_last;
};
