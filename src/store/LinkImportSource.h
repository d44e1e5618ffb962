#pragma once

#include "store/LinkRecord.h"

#include <QString>

// Link records read one at a time from a file made elsewhere (an XML export, a backup), for an
// import that merges them into the table.
class LinkImportSource
{
public:
    // One record as read; `problem` names the first value that could not be read, empty when
    // every one could. Its date-time is as the table stores it (`registered`, empty for none),
    // never through a local QDateTime, which costs a look at the zone file; values.dateRegistered
    // is not used.
    struct Record
    {
        LinkRecord values;
        QString registered;
        bool hasLink = false;  // the record holds a Link, even an empty one
        QString problem;
    };

    virtual ~LinkImportSource() = default;

    // The next record into `record`; false at the end, or on an error that leaves the rest
    // unreadable (error() then tells it).
    virtual bool next(Record &record) = 0;
    // Empty unless the file could not be read to its end.
    virtual QString error() const = 0;
    // How far the reading is, in units of the source's own (bytes, rows), of `total()`.
    virtual qint64 done() const = 0;
    virtual qint64 total() const = 0;
};
