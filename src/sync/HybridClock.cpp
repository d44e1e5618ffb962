/*
 * Keeps the latest moment handed out or observed, so that each tick() comes after it.
 */
#include "sync/HybridClock.h"

#include <QDateTime>

HybridClock::HybridClock(WallClock wall)
    : m_wall(wall ? std::move(wall) : WallClock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
}

SyncClock HybridClock::tick()
{
    // From {1000, 2}, a wall of 990 gives {1000, 3} and one of 1005 gives {1005, 0}.
    const qint64 now = m_wall();
    if (now > m_last.wall)
        m_last = {now, 0};
    else
        ++m_last.count;
    return m_last;
}

void HybridClock::observe(const SyncClock &seen)
{
    if (seen > m_last)
        m_last = seen;
}
