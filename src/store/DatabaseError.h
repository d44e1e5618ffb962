#pragma once

#include "platform/AppError.h"

struct sqlite3;

// A failure reported by the database engine; its text is the engine's own message, but for a
// file another program held locked for longer than the wait, which is said in plain words.
class DatabaseError : public AppError
{
public:
    using AppError::AppError;

    // The error the connection's last failure stands for; `engineText` is the engine's message.
    static DatabaseError ofEngine(sqlite3 *db, const QString &engineText);
};
