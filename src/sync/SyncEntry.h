#pragma once

#include "sync/HybridClock.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The columns of a link that travel between computers, as the table stores them (the
// registration date in its stored text form; empty: none). Picture and ID stay on each computer.
struct SyncFields
{
    std::optional<double> headerType;
    std::optional<double> typeOfLink;
    std::optional<bool> enscript;
    std::optional<bool> disable;
    QString link;
    QString note;
    QString comment;
    QString registered;
    bool operator==(const SyncFields &) const = default;
};

// One change of one row, as a journal holds it.
struct SyncEntry
{
    enum class Op { New, Edit, Delete };

    Op op = Op::New;
    QString row;        // the row's sync id, a UUID
    SyncClock clock;
    QString computer;   // the computer that made the change
    SyncFields fields;  // empty for a deletion
    // Fields written by a newer program, kept as they came and written out again with the row.
    QJsonObject unknown;

    bool deleted() const { return op == Op::Delete; }
    // The order of last-writer-wins: the clock, then the computer id.
    bool laterThan(const SyncEntry &other) const
    {
        if (clock != other.clock)
            return clock > other.clock;
        return computer > other.computer;
    }
    bool operator==(const SyncEntry &) const = default;
};
