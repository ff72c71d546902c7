#pragma once

#include "OdbcConnection.h"
#include "SessionSettings.h"

#include <QList>
#include <QString>

// What a technician should check after a failed connection, read from the
// driver's diagnostics and the connection string: one line, where the cause
// is clear; empty otherwise.
QString ConnectionAdvice(const QString& connectionString, const QList<OdbcDiagnostic>& diagnostics,
                         const SessionTimeouts& timeouts);
