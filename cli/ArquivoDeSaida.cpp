#include "ArquivoDeSaida.h"

#include "ComponentError.h"
#include "MotivoDoSistema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace ArquivoDeSaida {

namespace {

// Windows' device names, in any folder and with any extension: NUL, CON,
// COM1 and so on; and \\.\ paths (named pipes, devices).
bool NomeDeDispositivoDoWindows([[maybe_unused]] const QString& caminho)
{
#ifdef _WIN32
    if (caminho.startsWith(u"\\\\.\\"_s) || caminho.startsWith(u"//./"_s))
        return true;
    const QString nome = QFileInfo(caminho).fileName().section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList reservados = {u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s, u"CONIN$"_s, u"CONOUT$"_s};
    if (reservados.contains(nome))
        return true;
    return nome.size() == 4 && (nome.startsWith(u"COM"_s) || nome.startsWith(u"LPT"_s)) && nome.at(3) >= u'1'
        && nome.at(3) <= u'9';
#else
    return false;
#endif
}

// Something there that is neither a regular file nor a folder: a character
// device, a named pipe, a socket (a link to one counts as one).
bool EhDispositivoOuPipe(const QString& caminho)
{
    if (NomeDeDispositivoDoWindows(caminho))
        return true;
    const QFileInfo info(caminho);
    return info.exists() && !info.isFile() && !info.isDir();
}

void GravarDiretamente(const QString& caminho, const QByteArray& bytes)
{
    QFile destino(caminho);
    if (!destino.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw ComponentError(u"Não foi possível abrir \"%1\" para escrever o script: %2"_s.arg(
            caminho, MotivoDoSistema::Traduzir(destino.errorString())));
    }
    qint64 escritos = 0;
    while (escritos < bytes.size()) {
        const qint64 agora = destino.write(bytes.constData() + escritos, bytes.size() - escritos);
        if (agora <= 0) {
            throw ComponentError(u"Não foi possível escrever o script em \"%1\" (%2 de %3 bytes escritos): %4"_s.arg(
                caminho, QString::number(escritos), QString::number(bytes.size()),
                MotivoDoSistema::Traduzir(destino.errorString())));
        }
        escritos += agora;
    }
    destino.close();
    if (destino.error() != QFileDevice::NoError) {
        throw ComponentError(u"Não foi possível escrever o script em \"%1\": %2"_s.arg(
            caminho, MotivoDoSistema::Traduzir(destino.errorString())));
    }
}

void Substituir(const QString& caminho, const QByteArray& bytes)
{
    // A temporary file beside it, renamed over it at the end: a failure leaves
    // no half script, and an existing file whole.
    QSaveFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly)) {
        throw ComponentError(u"Não foi possível criar o arquivo \"%1\" para o script: %2"_s.arg(
            caminho, MotivoDoSistema::Traduzir(arquivo.errorString())));
    }
    arquivo.write(bytes);
    if (!arquivo.commit()) {
        throw ComponentError(u"Não foi possível gravar o script no arquivo \"%1\": %2"_s.arg(
            caminho, MotivoDoSistema::Traduzir(arquivo.errorString())));
    }
}

} // namespace

QString Verificar(const QString& caminho)
{
    if (caminho.isEmpty())
        return u"--saida vazia: falta o nome do arquivo."_s;
    if (EhDispositivoOuPipe(caminho)) {
        if (!NomeDeDispositivoDoWindows(caminho) && !QFileInfo(caminho).isWritable())
            return u"sem permissão para escrever em \"%1\" (--saida)."_s.arg(caminho);
        return {};
    }
    const QFileInfo arquivo(caminho);
    if (arquivo.isDir())
        return u"--saida \"%1\" é uma pasta; dê o nome do arquivo do script."_s.arg(caminho);
    const QFileInfo pasta(arquivo.absolutePath());
    if (!pasta.exists())
        return u"a pasta de --saida não existe: \"%1\"."_s.arg(QDir::toNativeSeparators(pasta.filePath()));
    if (!pasta.isDir())
        return u"a pasta de --saida não é uma pasta: \"%1\"."_s.arg(QDir::toNativeSeparators(pasta.filePath()));
    // The temporary file is made in the folder, and renamed there.
    if (!pasta.isWritable())
        return u"sem permissão para criar arquivos na pasta \"%1\" (--saida)."_s.arg(
            QDir::toNativeSeparators(pasta.filePath()));
    if (arquivo.exists() && !arquivo.isWritable())
        return u"sem permissão para gravar o arquivo \"%1\" (--saida)."_s.arg(caminho);
    return {};
}

void Gravar(const QString& caminho, const QByteArray& bytes)
{
    if (EhDispositivoOuPipe(caminho))
        GravarDiretamente(caminho, bytes);
    else
        Substituir(caminho, bytes);
}

} // namespace ArquivoDeSaida
