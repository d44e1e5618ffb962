#pragma once

#include "platform/LinkRequest.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Requests to note a page, taken one at a time in the order they came. A request is taken
// from the event loop, never inside the call that brings it, and only while no modal window
// is open but the host (the link manager, in which it is then taken): while another one is
// open (the options dialog, a message box, a link editor) it waits for that window to close.
class LinkRequestQueue : public QObject
{
    Q_OBJECT

public:
    using Taker = std::function<void(const LinkRequest &request)>;
    using Host = std::function<QWidget *()>;

    LinkRequestQueue(Taker take, Host host, QObject *parent = nullptr);
    // Requests still waiting (the run ended while a window was in their way) are told on
    // stderr, not dropped unsaid.
    ~LinkRequestQueue() override;

    void add(const LinkRequest &request);
    qsizetype pendingCount() const { return m_pending.size(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeSoon();
    void takeNext();
    void waitFor(QWidget *window);
    void windowGone();

    Taker m_take;
    Host m_host;
    QList<LinkRequest> m_pending;
    QPointer<QWidget> m_inTheWay;  // the modal window a request waits for
    bool m_scheduled = false;
};
