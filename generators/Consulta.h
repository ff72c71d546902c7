#pragma once

#include "DatabaseSession.h"

#include <memory>

// Runs one SELECT of a generator on the window's session, with the call values
// the session is always given (forward, read only, read whole). The two
// by-reference values are set anew for every call, since the session may
// change them.
inline std::unique_ptr<Recordset> Consultar(DatabaseSession& objConexao, const QString& sql)
{
    short cursorType = 0;
    short lockType = 1;
    return objConexao.Query(sql, cursorType, lockType, true);
}

// Runs independent SELECTs of a generator together (see
// DatabaseSession::QueryBatch): at most StatementsPerRoundTrip of them.
inline std::vector<std::unique_ptr<Recordset>> ConsultarLote(DatabaseSession& objConexao, const QStringList& sqls)
{
    short cursorType = 0;
    short lockType = 1;
    return objConexao.QueryBatch(sqls, cursorType, lockType, true);
}
