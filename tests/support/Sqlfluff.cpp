#include "Sqlfluff.h"

#include "TsqlAdapter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

// Identifiers are folded to ASCII outside literals: sqlfluff 1.4 cannot lex an
// unbracketed Código, which SQL Server reads fine.
namespace {

QString IdentificadoresAscii(const QString& script)
{
    QString saida;
    saida.reserve(script.size());
    for (const TsqlAdapter::Token& token : TsqlAdapter::Tokenize(script)) {
        if (token.kind != TsqlAdapter::TokenKind::Word) {
            saida += token.text;
            continue;
        }
        for (const QChar c : token.text.toString().normalized(QString::NormalizationForm_D)) {
            if (c.unicode() < 0x80)
                saida += c;
        }
    }
    return saida;
}

void ContarChaves(const QJsonValue& valor, QHash<QString, int>& contagem)
{
    if (valor.isObject()) {
        const QJsonObject objeto = valor.toObject();
        for (auto it = objeto.begin(); it != objeto.end(); ++it) {
            ++contagem[it.key()];
            ContarChaves(it.value(), contagem);
        }
    } else if (valor.isArray()) {
        for (const QJsonValue& item : valor.toArray())
            ContarChaves(item, contagem);
    }
}

} // namespace

// Parses the script with sqlfluff and counts its segments by kind. Empty text,
// or why that could not be done. make test installs sqlfluff: a missing one
// fails the test.
QString Sqlfluff(const QString& script, QHash<QString, int>& contagem)
{
    const QString programa = QStandardPaths::findExecutable(u"sqlfluff"_s);
    if (programa.isEmpty())
        return u"sqlfluff não está instalado (pacote Debian sqlfluff, que o make test instala): o script não foi "
               u"conferido por ele"_s;
    QTemporaryDir pasta;
    QFile config(pasta.filePath(u".sqlfluff"_s));
    QFile arquivo(pasta.filePath(u"script.sql"_s));
    if (!config.open(QIODevice::WriteOnly) || !arquivo.open(QIODevice::WriteOnly))
        return u"não foi possível gravar em "_s + pasta.path();
    config.write("[sqlfluff]\ndialect = tsql\nencoding = utf-8\nlarge_file_skip_byte_limit = 0\n");
    config.close();
    arquivo.write(IdentificadoresAscii(script).toUtf8());
    arquivo.close();

    QProcess processo;
    processo.setWorkingDirectory(pasta.path());
    processo.start(programa,
        {u"parse"_s, u"--dialect"_s, u"tsql"_s, u"--format"_s, u"json"_s, u"--config"_s, config.fileName(),
            arquivo.fileName()});
    if (!processo.waitForFinished(180000)) {
        processo.kill();
        processo.waitForFinished();
        return u"sqlfluff não terminou: "_s + processo.errorString();
    }
    QJsonParseError erro;
    const QJsonDocument documento = QJsonDocument::fromJson(processo.readAllStandardOutput(), &erro);
    if (erro.error != QJsonParseError::NoError || !documento.isArray() || documento.array().size() != 1)
        return u"saída do sqlfluff ilegível: "_s + QString::fromUtf8(processo.readAllStandardError());
    const QJsonValue segmentos = documento.array().at(0).toObject().value(u"segments"_s);
    if (!segmentos.isObject())
        return u"o sqlfluff não conseguiu ler o script: "_s + QString::fromUtf8(processo.readAllStandardError());
    ContarChaves(segmentos, contagem);
    return QString();
}
