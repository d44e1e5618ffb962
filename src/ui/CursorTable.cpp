/*
 * Fills slots with cursors built from PNG resources and falls back to an arrow for empty ones.
 */
#include "ui/CursorTable.h"

#include <QImage>
#include <QPixmap>

namespace {

const QString CursorResourceFolder = QStringLiteral(":/cursors/");
const QString PictureSuffix = QStringLiteral(".png");
const QString HotSpotXKey = QStringLiteral("HotSpotX");
const QString HotSpotYKey = QStringLiteral("HotSpotY");

} // namespace

void CursorTable::load(int slot, const QString &resourceName)
{
    const QImage picture(CursorResourceFolder + resourceName + PictureSuffix);
    if (picture.isNull()) {
        // Without the erase, a failed reload would leave the slot's former cursor in place.
        m_cursors.erase(slot);
        return;
    }
    // toInt() gives 0 for a missing or non-numeric key.
    m_cursors[slot] = QCursor(QPixmap::fromImage(picture), picture.text(HotSpotXKey).toInt(),
                              picture.text(HotSpotYKey).toInt());
}

QCursor CursorTable::cursor(int slot) const
{
    const auto it = m_cursors.find(slot);
    return it != m_cursors.end() ? it->second : QCursor(Qt::ArrowCursor);
}
