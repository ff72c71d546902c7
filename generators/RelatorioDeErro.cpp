#include "RelatorioDeErro.h"

using namespace Qt::StringLiterals;

namespace RelatorioDeErro {

QString Texto(const QString& mensagem)
{
    return u"Erro em tempo de execução:\n\n"_s + mensagem;
}

} // namespace RelatorioDeErro
