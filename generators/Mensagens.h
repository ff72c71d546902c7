#pragma once

#include <QString>

// The words a generation ends with, the same in the window's message boxes
// and on the command line's stderr.
namespace Mensagens {

// Nothing needs correcting.
inline QString NadaEncontrado()
{
    return QStringLiteral("Não foi encontrado nenhuma inconsistencia na seleção de correção.");
}

// What to do with a script before it reaches the original database.
inline QString ExecutarEmBackup()
{
    return QStringLiteral(
        "Executar o SCRIPT em um BACKUP e checar a devida correção, para após aplicar no BANCO ORIGINAL!");
}

// The correction, in capitals (accented letters too), between the markers.
inline QString Destaque(const QString& descricao)
{
    return QStringLiteral("   ***[") + descricao.toUpper() + QStringLiteral("]***");
}

} // namespace Mensagens
