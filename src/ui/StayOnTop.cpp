#include "ui/StayOnTop.h"

#include "ui/NetWmState.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Marks a window put in the band; the window manager drops its states when it is hidden.
constexpr char InBandProperty[] = "stayOnTopBand";

// Gives every window in the band its state again as it is shown, before it is mapped.
class ShowFollower : public QObject
{
public:
    explicit ShowFollower(QObject *parent)
        : QObject(parent)
    {
        parent->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && watched->property(InBandProperty).toBool())
            NetWmState::addBeforeMap(static_cast<QWidget *>(watched), NetWmState::Above);
        return false;
    }
};

void followShowings()
{
    static QPointer<ShowFollower> follower;
    if (!follower)
        follower = new ShowFollower(QCoreApplication::instance());
}

} // namespace

namespace StayOnTop {

void apply(QWidget *window)
{
    if (isOn(window))
        return;
    followShowings();
    window->setProperty(InBandProperty, true);
    const QWindow *handle = window->windowHandle();
    if (!handle || !handle->handle())
        return; // its first showing gives it the state
    if (handle->isVisible())
        NetWmState::request(window, NetWmState::Above);
    else
        NetWmState::addBeforeMap(window, NetWmState::Above);
}

bool isOn(const QWidget *window)
{
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) || window->property(InBandProperty).toBool();
}

} // namespace StayOnTop
