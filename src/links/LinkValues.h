#pragma once

#include <QString>

// One link as the user gives it to the link manager: what NEW stores and EDIT writes.
struct LinkValues
{
    QString link;
    QString note;       // MemoData
    QString comments;
    bool disable = false;
    bool enscript = false;
};
