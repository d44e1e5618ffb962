#pragma once

#include <QCursor>
#include <QObject>
#include <QPixmap>

#include <functional>

class QDrag;
class QWidget;

// A drag source for text: offers Text as plain text and runs the drag to its end before
// Execute() returns.
class TextDropSource : public QObject
{
    Q_OBJECT

public:
    // Runs a prepared drag and gives the action it ended with.
    using Runner = std::function<Qt::DropAction(QDrag &drag, Qt::DropActions allowed,
                                                Qt::DropAction preferred)>;
    // The cursor to show while the drag's current action is effect.
    using Feedback = std::function<QCursor(Qt::DropAction effect)>;

    explicit TextDropSource(QWidget *source);

    QString Text;
    Qt::DropActions DragTypes = Qt::CopyAction;
    Feedback OnFeedback;

    // Replaces the way the drag runs (the default hands it to the platform's drag manager).
    void setRunner(Runner runner);

    Qt::DropAction Execute();

    // Drag managers put the centre of a drag cursor picture under the mouse; this gives a
    // picture whose centre is the cursor's hot spot.
    static QPixmap centredOnHotSpot(const QCursor &cursor);

private:
    QWidget *m_source;
    Runner m_runner;
};
