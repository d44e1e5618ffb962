#include "ui/TextDropSource.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

// Every action a drag can be in, the refused one included.
constexpr Qt::DropAction FeedbackActions[] = {Qt::CopyAction, Qt::MoveAction, Qt::LinkAction,
                                              Qt::IgnoreAction};

Qt::DropAction execDrag(QDrag &drag, Qt::DropActions allowed, Qt::DropAction preferred)
{
    return drag.exec(allowed, preferred);
}

} // namespace

TextDropSource::TextDropSource(QWidget *source)
    : QObject(source)
    , m_source(source)
    , m_runner(&execDrag)
{
}

void TextDropSource::setRunner(Runner runner)
{
    m_runner = runner ? std::move(runner) : Runner(&execDrag);
}

Qt::DropAction TextDropSource::Execute()
{
    // Parented to the source, as the drag manager expects. Its deletion is the drag manager's:
    // after the drop the target still asks it for the data.
    auto *drag = new QDrag(m_source);
    auto *data = new QMimeData;
    data->setText(Text);
    drag->setMimeData(data);
    if (OnFeedback) {
        for (Qt::DropAction action : FeedbackActions)
            drag->setDragCursor(centredOnHotSpot(OnFeedback(action)), action);
    }
    const Qt::DropAction preferred =
        DragTypes.testFlag(Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
    return m_runner(*drag, DragTypes, preferred);
}

QPixmap TextDropSource::centredOnHotSpot(const QCursor &cursor)
{
    const QPixmap picture = cursor.pixmap();
    if (picture.isNull())
        return picture;
    const QPoint hotSpot = cursor.hotSpot();
    const int halfWidth = std::max(hotSpot.x(), picture.width() - hotSpot.x());
    const int halfHeight = std::max(hotSpot.y(), picture.height() - hotSpot.y());
    QPixmap centred(2 * halfWidth, 2 * halfHeight);
    centred.fill(Qt::transparent);
    QPainter painter(&centred);
    painter.drawPixmap(halfWidth - hotSpot.x(), halfHeight - hotSpot.y(), picture);
    return centred;
}
