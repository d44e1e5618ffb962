#pragma once

#include "platform/AppError.h"

// A failure reported by the database engine; its text is the engine's own message.
class DatabaseError : public AppError
{
public:
    using AppError::AppError;
};
