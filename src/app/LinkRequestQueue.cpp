/*
 * Holds link requests in a list and hands them to a callback from zero-delay timers. Adding one
 * schedules a turn, which either passes on the first request or, if a foreign modal window is
 * open, hooks that window and waits. When the window goes, a new turn is scheduled; a timer and a
 * wait are never pending together.
 */
#include "app/LinkRequestQueue.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

LinkRequestQueue::LinkRequestQueue(Taker take, Host host, QObject *parent)
    : QObject(parent)
    , m_take(std::move(take))
    , m_host(std::move(host))
{
}

LinkRequestQueue::~LinkRequestQueue()
{
    for (const LinkRequest &request : std::as_const(m_pending)) {
        std::fprintf(stderr, "%s: the run ended before %s was noted.\n",
                     qUtf8Printable(QCoreApplication::applicationName()), qUtf8Printable(request.address));
    }
}

void LinkRequestQueue::add(const LinkRequest &request)
{
    m_pending.append(request);
    takeSoon();
}

void LinkRequestQueue::takeSoon()
{
    if (m_scheduled || m_inTheWay)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &LinkRequestQueue::takeNext);
}

void LinkRequestQueue::takeNext()
{
    // Cleared before m_take, whose modal windows run their own event loop: a request added
    // meanwhile must be able to schedule a turn.
    m_scheduled = false;
    if (m_pending.isEmpty())
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != m_host()) {
        waitFor(modal);
        return;
    }
    // The windows a request opens are modal: they are closed again when m_take returns, and
    // only then is the next one looked at.
    m_take(m_pending.takeFirst());
    if (!m_pending.isEmpty())
        takeSoon();
}

void LinkRequestQueue::waitFor(QWidget *window)
{
    m_inTheWay = window;
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, &LinkRequestQueue::windowGone, Qt::UniqueConnection);
}

void LinkRequestQueue::windowGone()
{
    // After the destroyed signal the QPointer is already null and nothing is left to unhook; after
    // a hide the window may live on and would report again.
    if (m_inTheWay) {
        m_inTheWay->removeEventFilter(this);
        disconnect(m_inTheWay, &QObject::destroyed, this, &LinkRequestQueue::windowGone);
    }
    m_inTheWay = nullptr;
    // Whatever the window's closing still does runs first; another modal window may come up.
    takeSoon();
}

bool LinkRequestQueue::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_inTheWay && event->type() == QEvent::Hide)
        windowGone();
    return QObject::eventFilter(watched, event);
}
