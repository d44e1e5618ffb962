#pragma once

#include <QCursor>
#include <QString>

#include <map>

// Cursors by slot number, loaded from the program's cursor pictures: PNG resources under
// ":/cursors/", each named after its resource and carrying its hot spot in the text keys
// "HotSpotX" and "HotSpotY".
class CursorTable
{
public:
    // Puts the cursor of resourceName into slot; a picture that is missing leaves the slot
    // with the default cursor.
    void load(int slot, const QString &resourceName);

    bool contains(int slot) const { return m_cursors.count(slot) != 0; }
    // The arrow cursor for a slot that holds none.
    QCursor cursor(int slot) const;

private:
    std::map<int, QCursor> m_cursors;
};
