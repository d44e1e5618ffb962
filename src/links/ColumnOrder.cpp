/*
 * Arranges a header's sections from the first position on, so that a later move leaves the
 * positions already filled undisturbed.
 */
#include "links/ColumnOrder.h"

#include <QHeaderView>

namespace ColumnOrder {

void apply(QHeaderView &header, const QList<int> &order, const QList<int> &widths)
{
    for (int position = 0; position < order.size(); ++position) {
        const int column = order.at(position);
        header.moveSection(header.visualIndex(column), position);
        header.resizeSection(column, widths.at(position));
    }
}

} // namespace ColumnOrder
