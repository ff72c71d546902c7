#pragma once

#include <QString>

// A correction script made to apply whole or not at all on SQL Server.
namespace Transacao {

// `strScript` between a comment that says so, SET XACT_ABORT ON,
// BEGIN TRANSACTION and, after it, COMMIT TRANSACTION, each line ending in
// CR LF like the script's own. The script itself is kept byte for byte and
// must end in CR LF (every generator's script does). No batch separator (GO)
// is added: the whole text is one batch, so that a run-time error anywhere
// rolls back everything and runs nothing after it.
QString EmTransacao(const QString& strScript);

} // namespace Transacao
