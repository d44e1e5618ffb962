/*
 * Every switch only records its flag, and update() alone starts or stops the timer.
 */
#include "ui/SwitchedTimer.h"

SwitchedTimer::SwitchedTimer(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &SwitchedTimer::timeout);
}

void SwitchedTimer::start()
{
    m_on = true;
    update();
}

void SwitchedTimer::stop()
{
    m_on = false;
    update();
}

void SwitchedTimer::setNeeded(bool needed)
{
    m_needed = needed;
    update();
}

void SwitchedTimer::update()
{
    const bool ticking = m_on && m_needed;
    // Starting a running QTimer begins its interval again, so a repeated start() must not reach
    // it.
    if (ticking == m_timer.isActive())
        return;
    if (ticking)
        m_timer.start();
    else
        m_timer.stop();
}
