#pragma once

#include <QList>

class QHeaderView;

// A list's column-order setting: position by position, the column shown there, with the
// width of the collection's column at that position.
namespace ColumnOrder {

// `order[p]` is the column shown at position p; `widths[c]` the width of collection column c.
void apply(QHeaderView &header, const QList<int> &order, const QList<int> &widths);

} // namespace ColumnOrder
