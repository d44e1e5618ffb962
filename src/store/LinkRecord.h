#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One row of "LinkTable" as stored, every column in one value. Nullable numbers and flags
// are empty optionals when null; null texts are empty; a null date-time is invalid.
struct LinkRecord
{
    qlonglong id = 0;
    std::optional<double> headerType;
    std::optional<double> typeOfLink;
    std::optional<bool> enscript;
    std::optional<bool> disable;
    QString link;
    QString memoData;
    QString comments;
    QDateTime dateRegistered;  // in the system's time zone
    bool hasPicture = false;   // Picture is not null
};
