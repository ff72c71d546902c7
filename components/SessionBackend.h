#pragma once

#include "Recordset.h"

#include <memory>

// One kind of database behind a DatabaseSession.
class SessionBackend
{
public:
    virtual ~SessionBackend() = default;
    // Runs a SELECT and reads its whole result. Throws ComponentError.
    virtual std::unique_ptr<Recordset> Query(const QString& tsql) = 0;
    virtual void Close() = 0;
};
