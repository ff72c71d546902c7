#include "ConnectionFile.h"

#include "ComponentError.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString ConnectionKey = u"connection"_s;
const QString LoginTimeoutKey = u"login-timeout"_s;
const QString QueryTimeoutKey = u"query-timeout"_s;

[[noreturn]] void Fail(const QString& path, const QString& problem)
{
    throw ComponentError(u"Arquivo de configuração %1: %2."_s.arg(path, problem));
}

[[noreturn]] void FailExpecting(const QString& path, const QString& problem)
{
    throw ComponentError(
        u"Arquivo de configuração %1: %2. Esperada uma linha connection=\"odbc:...\" (ou connection=\"sqlite:CAMINHO\") "
        u"no início do arquivo, fora de qualquer seção."_s.arg(path, problem));
}

bool IsCurlyQuote(QChar c)
{
    return c == u'\u201C' || c == u'\u201D' || c == u'\u201E' || c == u'\u2018' || c == u'\u2019'
        || c == u'\u00AB' || c == u'\u00BB';
}

struct Line {
    QString key;
    QString value; // as written, trimmed
    bool topLevel;
};

// The key=value lines of an INI text. [General] is the top level, as the
// settings readers of Windows and Qt take it; ';' and '#' start a comment line.
QList<Line> Lines(const QString& text)
{
    QList<Line> lines;
    bool topLevel = true;
    for (const QString& rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            topLevel = line.compare(u"[General]"_s, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            lines.append({line.first(equals).trimmed(), line.sliced(equals + 1).trimmed(), topLevel});
    }
    return lines;
}

// The value of `key`, with its quotes taken off: the last top-level line
// wins. A null string when the key is not there.
QString Value(const QString& path, const QList<Line>& lines, const QString& key)
{
    QString raw;
    for (const Line& line : lines) {
        if (line.topLevel && line.key == key)
            raw = line.value;
    }
    if (raw.isNull())
        return {};
    if (!raw.isEmpty() && IsCurlyQuote(raw.front())) {
        Fail(path, u"o valor de %1 está entre aspas curvas (“ ”), que um editor de texto formatado põe no "
                   u"lugar das retas; escreva-o entre aspas retas (\")"_s.arg(key));
    }
    QString value;
    if (raw.startsWith(u'"')) {
        const qsizetype closing = raw.lastIndexOf(u'"');
        if (closing == 0)
            Fail(path, u"o valor de %1 abre aspas e não as fecha"_s.arg(key));
        value = raw.sliced(1, closing - 1);
    } else {
        // Unquoted, other INI readers end the value at ';' and split it at
        // ',': the same file would mean something else to them.
        if (raw.contains(u';') || raw.contains(u','))
            FailExpecting(path, u"o valor de %1 tem ';' ou ',' e não está entre aspas; escreva-o entre aspas"_s.arg(key));
        value = raw;
    }
    // A backslash is a backslash (SERVIDOR\SQLEXPRESS); a doubled one, as
    // files written for an escaping reader have it, is one too.
    return value.replace(u"\\\\"_s, u"\\"_s).trimmed();
}

// A key of ours in another case, or under a section: say which was seen.
void RejectMisplacedKeys(const QString& path, const QList<Line>& lines)
{
    for (const Line& line : lines) {
        for (const QString& key : {ConnectionKey, LoginTimeoutKey, QueryTimeoutKey}) {
            if (line.key.compare(key, Qt::CaseInsensitive) != 0 || (line.key == key && line.topLevel))
                continue;
            if (line.key != key)
                FailExpecting(path, u"a chave \"%1\" não é lida (o nome é %2, em minúsculas)"_s.arg(line.key, key));
            FailExpecting(path, u"a chave %1 está dentro de uma seção [...] e não é lida"_s.arg(key));
        }
    }
}

} // namespace

QString ConnectionFile::Decode(const QString& path, const QByteArray& bytes)
{
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    const bool marked = encoding.has_value() && !bytes.isEmpty();
    if (!marked)
        encoding = QStringConverter::Utf8;
    if (marked && *encoding != QStringConverter::Utf8 && *encoding != QStringConverter::Utf16LE
        && *encoding != QStringConverter::Utf16BE) {
        Fail(path, u"está numa codificação que o programa não lê; salve-o como UTF-8"_s);
    }
    QStringDecoder decoder(*encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // Windows-1252 (Notepad's "ANSI") is not valid UTF-8 once it holds an
    // accent, and UTF-16 without a mark is full of NULs: read either way, a
    // password would arrive garbled and fail as a wrong password.
    if (decoder.hasError() || text.contains(QChar(0))) {
        Fail(path, u"não está em UTF-8 (parece ter sido salvo como \"ANSI\" ou em outra codificação). Salve-o como "
                   u"UTF-8: no Bloco de Notas, Arquivo > Salvar como > Codificação: UTF-8"_s);
    }
    return text;
}

int ConnectionFile::ReadSeconds(const QString& source, const QString& text)
{
    bool ok = false;
    const int seconds = text.trimmed().toInt(&ok);
    if (!ok || seconds < 1 || seconds > SessionTimeouts::Longest) {
        throw ComponentError(u"%1: \"%2\" não é um tempo de espera válido; use um número inteiro de segundos, de 1 a "
                             u"%3."_s.arg(source, text, QString::number(SessionTimeouts::Longest)));
    }
    return seconds;
}

SessionSettings ConnectionFile::Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(path, u"não foi possível lê-lo (%1)"_s.arg(file.errorString()));
    const QList<Line> lines = Lines(Decode(path, file.readAll()));
    RejectMisplacedKeys(path, lines);

    SessionSettings settings;
    settings.connection = Value(path, lines, ConnectionKey);
    if (settings.connection.isEmpty())
        FailExpecting(path, u"não há valor em connection"_s);
    const auto seconds = [&](const QString& key, int& target) {
        const QString value = Value(path, lines, key);
        if (!value.isNull())
            target = ReadSeconds(u"Arquivo de configuração %1, %2"_s.arg(path, key), value);
    };
    seconds(LoginTimeoutKey, settings.timeouts.login);
    seconds(QueryTimeoutKey, settings.timeouts.query);
    return settings;
}
