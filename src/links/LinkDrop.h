#pragma once

#include <QString>
#include <Qt>

class QMimeData;

// The link editor's rules for text dragged onto it.
namespace LinkDrop {

// Shift with a move allowed: move; else copy when allowed; else nothing. Control is not
// looked at and a link is never offered.
Qt::DropAction ChooseDropEffect(bool DropAcceptable, Qt::DropActions possible, Qt::KeyboardModifiers modifiers);

// Whether the data holds plain text.
bool isAcceptable(const QMimeData &data);

// The plain text of the data up to a first zero character, however long.
QString ReadDroppedText(const QMimeData &data);

} // namespace LinkDrop
