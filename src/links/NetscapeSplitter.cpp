/*
 * Draws a splitter handle with a button at its middle, where a click collapses or restores the
 * first pane. Handle tells button clicks from drags and calls toggleCollapsed(), which sets the
 * pane sizes and repaints the handle. The collapsed state is read from the sizes rather than
 * stored, so a pane dragged shut turns the arrows too.
 */
#include "links/NetscapeSplitter.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int HandleWidth = 10;
constexpr int ButtonLength = 60;

class Handle : public QSplitterHandle
{
public:
    Handle(Qt::Orientation orientation, NetscapeSplitter *parent)
        : QSplitterHandle(orientation, parent)
        , m_splitter(parent)
    {
        setCursor(Qt::SizeHorCursor);
    }

    QSize sizeHint() const override { return {HandleWidth, ButtonLength}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::magenta);
        const QRect button = buttonRect();
        painter.fillRect(button, palette().button());
        painter.setPen(palette().dark().color());
        painter.drawRect(button.adjusted(0, 0, -1, -1));
        // Arrow heads point the way a click moves the handle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().buttonText());
        const bool collapsed = m_splitter->isCollapsed();
        for (int y : {button.top() + 12, button.bottom() - 16}) {
            const int x = button.center().x();
            const QPolygon arrow = collapsed ? QPolygon({QPoint(x - 2, y), QPoint(x + 2, y + 4), QPoint(x - 2, y + 8)})
                                             : QPolygon({QPoint(x + 2, y), QPoint(x - 2, y + 4), QPoint(x + 2, y + 8)});
            painter.drawPolygon(arrow);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // A left press on the button is kept from the base class, so no drag starts; moves are
        // withheld likewise until the release.
        m_pressOnButton = event->button() == Qt::LeftButton && buttonRect().contains(event->position().toPoint());
        if (!m_pressOnButton)
            QSplitterHandle::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressOnButton)
            QSplitterHandle::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_pressOnButton) {
            m_pressOnButton = false;
            // Sliding off the button before letting go cancels the click.
            if (buttonRect().contains(event->position().toPoint()))
                m_splitter->toggleCollapsed();
            update();
            return;
        }
        QSplitterHandle::mouseReleaseEvent(event);
    }

private:
    QRect buttonRect() const
    {
        // Centred along the handle: at height 200 the button runs from y 70 to 129.
        return QRect(0, (height() - ButtonLength) / 2, width(), ButtonLength);
    }

    NetscapeSplitter *m_splitter;
    bool m_pressOnButton = false;
};

} // namespace

NetscapeSplitter::NetscapeSplitter(QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setHandleWidth(HandleWidth);
    // Without this, setSizes() would raise a width of 0 to the pane's minimum.
    setChildrenCollapsible(true);
}

bool NetscapeSplitter::isCollapsed() const
{
    return count() > 1 && sizes().value(0) == 0;
}

void NetscapeSplitter::toggleCollapsed()
{
    if (count() < 2)
        return;
    QList<int> now = sizes();
    const int total = now.at(0) + now.at(1);
    if (isCollapsed()) {
        setSizes({m_restoreWidth, total - m_restoreWidth});
    } else {
        // Panes of 605 and 338 keep 605 here and become 0 and 943; the next click sets 605 and 338
        // again.
        m_restoreWidth = now.at(0);
        setSizes({0, total});
    }
    // QSplitter hides handle 0; the one between the first two panes is handle 1.
    if (QSplitterHandle *h = handle(1))
        h->update();
}

QSplitterHandle *NetscapeSplitter::createHandle()
{
    return new Handle(orientation(), this);
}
