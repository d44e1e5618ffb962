#pragma once

#include <QObject>
#include <QTimer>

// A timer that windows switch off while they are open and on again when they close, and whose
// owner says whether there is anything to tick for: switched on with nothing to tick for, it
// waits without waking the program.
class SwitchedTimer : public QObject
{
    Q_OBJECT

public:
    explicit SwitchedTimer(QObject *parent = nullptr);

    void setInterval(int ms) { m_timer.setInterval(ms); }
    int interval() const { return m_timer.interval(); }

    // Switched on or off; isActive() tells which, whether or not it ticks now.
    void start();
    void start(int ms)
    {
        setInterval(ms);
        start();
    }
    void stop();
    bool isActive() const { return m_on; }

    // Whether the owner has anything to tick for; so until told otherwise.
    void setNeeded(bool needed);
    // Switched on and needed.
    bool isTicking() const { return m_timer.isActive(); }

signals:
    void timeout();

private:
    void update();

    QTimer m_timer;
    bool m_on = false;
    bool m_needed = true;
};
