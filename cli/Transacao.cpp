#include "Transacao.h"

using namespace Qt::StringLiterals;

namespace Transacao {

QString EmTransacao(const QString& strScript)
{
    return u"-- Script em transação: o SQL Server aplica tudo ou nada; no primeiro erro, desfaz o que já tiver "
           u"sido alterado.\r\n"
           u"SET XACT_ABORT ON;\r\n"
           u"BEGIN TRANSACTION;\r\n"_s
        + strScript + u"COMMIT TRANSACTION;\r\n"_s;
}

} // namespace Transacao
