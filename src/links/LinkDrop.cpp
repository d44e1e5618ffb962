/*
 * Chooses the effect of a drop and reads its text, keeping no state.
 */
#include "links/LinkDrop.h"

#include <QMimeData>

namespace LinkDrop {

Qt::DropAction ChooseDropEffect(bool DropAcceptable, Qt::DropActions possible, Qt::KeyboardModifiers modifiers)
{
    if (!DropAcceptable)
        return Qt::IgnoreAction;
    if (modifiers.testFlag(Qt::ShiftModifier) && possible.testFlag(Qt::MoveAction))
        return Qt::MoveAction;
    // Shift without a permitted move also ends here and copies.
    if (possible.testFlag(Qt::CopyAction))
        return Qt::CopyAction;
    return Qt::IgnoreAction;
}

bool isAcceptable(const QMimeData &data)
{
    return data.hasText();
}

QString ReadDroppedText(const QMimeData &data)
{
    const QString text = data.text();
    // "ab", a zero and "cd" give "ab"; a leading zero gives an empty text.
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    return zero < 0 ? text : text.left(zero);
}

} // namespace LinkDrop
