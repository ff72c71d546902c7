#include "MotivoDoSistema.h"

#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <utility>

using namespace Qt::StringLiterals;

namespace MotivoDoSistema {

namespace {

// The errno values a file, a pipe or a device meets in practice.
const std::pair<int, QString> Motivos[] = {
    {EPERM, u"operação não permitida"_s},
    {ENOENT, u"arquivo ou pasta inexistente"_s},
    {EINTR, u"chamada de sistema interrompida"_s},
    {EIO, u"erro de entrada e saída"_s},
    {ENXIO, u"dispositivo ou endereço inexistente"_s},
    {EBADF, u"descritor de arquivo inválido"_s},
    {EAGAIN, u"recurso temporariamente indisponível"_s},
    {ENOMEM, u"memória insuficiente"_s},
    {EACCES, u"permissão negada"_s},
    {EBUSY, u"dispositivo ou recurso ocupado"_s},
    {EEXIST, u"o arquivo já existe"_s},
    {EXDEV, u"ligação entre dispositivos diferentes"_s},
    {ENODEV, u"dispositivo inexistente"_s},
    {ENOTDIR, u"não é uma pasta"_s},
    {EISDIR, u"é uma pasta"_s},
    {EINVAL, u"argumento inválido"_s},
    {ENFILE, u"arquivos abertos demais no sistema"_s},
    {EMFILE, u"arquivos abertos demais neste processo"_s},
    {EFBIG, u"arquivo grande demais"_s},
    {ENOSPC, u"não há espaço livre no dispositivo"_s},
    {ESPIPE, u"posicionamento inválido"_s},
    {EROFS, u"sistema de arquivos somente para leitura"_s},
    {EPIPE, u"o leitor do pipe já foi fechado"_s},
    {ENAMETOOLONG, u"nome de arquivo longo demais"_s},
#ifdef ELOOP
    {ELOOP, u"ligações simbólicas demais"_s},
#endif
#ifdef ETXTBSY
    {ETXTBSY, u"arquivo de texto ocupado"_s},
#endif
#ifdef EDQUOT
    {EDQUOT, u"cota de disco excedida"_s},
#endif
};

// Qt's own words in QFile and QSaveFile.
const std::pair<QString, QString> TextosDoQt[] = {
    {u"Filename refers to a directory"_s, u"o nome é de uma pasta"_s},
    {u"Writing canceled by application"_s, u"gravação cancelada"_s},
    {u"Partial write. Partition full?"_s, u"gravação incompleta; a partição está cheia?"_s},
    {u"Unknown error"_s, u"erro desconhecido"_s},
    {u"No file engine available or engine does not support UnMapExtension"_s, u"operação não suportada"_s},
};

// The errno table keyed by the text the system gives for each value, as Qt
// passes it on: built once, in the locale the program runs in.
const QHash<QString, QString>& PorTexto()
{
    static const QHash<QString, QString> tabela = [] {
        QHash<QString, QString> texto;
        for (const auto& [original, traducao] : TextosDoQt)
            texto.insert(original, traducao);
        for (const auto& [codigo, motivo] : Motivos)
            texto.insert(qt_error_string(codigo), motivo);
        return texto;
    }();
    return tabela;
}

} // namespace

QString DoErrno(int codigo)
{
    for (const auto& [valor, motivo] : Motivos) {
        if (valor == codigo)
            return motivo;
    }
    return qt_error_string(codigo);
}

QString Traduzir(const QString& motivo)
{
    const auto achado = PorTexto().constFind(motivo);
    if (achado != PorTexto().constEnd())
        return *achado;
    static const QRegularExpression naoGravavel(u"^Existing file (.*) is not writable$"_s);
    const QRegularExpressionMatch partes = naoGravavel.match(motivo);
    if (partes.hasMatch())
        return u"sem permissão para gravar o arquivo %1"_s.arg(partes.captured(1));
    return motivo;
}

} // namespace MotivoDoSistema
