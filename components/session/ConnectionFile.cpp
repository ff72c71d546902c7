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
    qsizetype number; // from 1
};

// The key=value lines of an INI text. [General] is the top level, as the
// settings readers of Windows and Qt take it; ';' and '#' start a comment line.
// Any other line is refused, by its number: it may hold the password.
QList<Line> Lines(const QString& path, const QString& text)
{
    QList<Line> lines;
    bool topLevel = true;
    qsizetype number = 0;
    for (const QString& rawLine : text.split(u'\n')) {
        ++number;
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            topLevel = line.compare(u"[General]"_s, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0 || line.first(equals).trimmed().isEmpty()) {
            FailExpecting(path, u"a linha %1 não é um comentário, uma seção nem chave=valor"_s.arg(number));
        }
        lines.append({line.first(equals).trimmed(), line.sliced(equals + 1).trimmed(), topLevel, number});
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

// A key this file does not have (login_timeout for login-timeout) would
// be passed over without a word, and its setting lost.
void RejectUnknownKeys(const QString& path, const QList<Line>& lines)
{
    const QStringList known{ConnectionKey, LoginTimeoutKey, QueryTimeoutKey};
    for (const Line& line : lines) {
        if (!known.contains(line.key, Qt::CaseInsensitive)) {
            Fail(path, u"a chave \"%1\" (linha %2) não é conhecida; as chaves são %3"_s.arg(
                           line.key, QString::number(line.number), known.join(u", "_s)));
        }
    }
}

// UTF-16 holds a high surrogate followed by a low one, and nothing else of
// either: a lone one is a damaged file.
bool HasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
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
    if (*encoding == QStringConverter::Utf16LE || *encoding == QStringConverter::Utf16BE) {
        // Its two bytes a character (four for a pair): an odd count, or half a
        // pair, is a file cut short or damaged, and would be read on garbled.
        QStringDecoder decoder(*encoding, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (bytes.size() % 2 != 0 || decoder.hasError() || HasLoneSurrogate(text) || text.contains(QChar(0))) {
            Fail(path, u"está em UTF-16 (\"Unicode\") inválido: tem um número ímpar de bytes ou um caractere "
                       u"incompleto. Salve-o de novo como UTF-8: no Bloco de Notas, Arquivo > Salvar como > "
                       u"Codificação: UTF-8"_s);
        }
        return text;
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
    return Parse(path, file.readAll());
}

SessionSettings ConnectionFile::Parse(const QString& path, const QByteArray& bytes)
{
    const QList<Line> lines = Lines(path, Decode(path, bytes));
    RejectMisplacedKeys(path, lines);
    RejectUnknownKeys(path, lines);

    SessionSettings settings;
    settings.connection = Value(path, lines, ConnectionKey);
    if (settings.connection.isEmpty())
        FailExpecting(path, u"não há valor em connection"_s);
    const auto seconds = [&](const QString& key, int& target) {
        const QString value = Value(path, lines, key);
        if (!value.isNull())
            target = ReadSeconds(u"Arquivo de configuração %1, %2"_s.arg(path, key), value);
        return !value.isNull();
    };
    if (seconds(LoginTimeoutKey, settings.timeouts.login))
        settings.timeouts.loginSource = TimeoutSource::File;
    if (seconds(QueryTimeoutKey, settings.timeouts.query))
        settings.timeouts.querySource = TimeoutSource::File;
    settings.timeouts.settingsFile = path;
    settings.timeouts.settingsFilePath = path;
    return settings;
}

QString SessionTimeouts::Origin(bool forLogin) const
{
    const QString key = forLogin ? LoginTimeoutKey : QueryTimeoutKey;
    const QString variable = forLogin ? u"DATABASE_SESSION_LOGIN_TIMEOUT"_s : u"DATABASE_SESSION_QUERY_TIMEOUT"_s;
    const QString file = !settingsFile.isEmpty()       ? settingsFile
                         : !settingsFilePath.isEmpty() ? settingsFilePath
                                                       : u"database-session.ini"_s;
    switch (forLogin ? loginSource : querySource) {
    case TimeoutSource::Variable:
        return u"Esse tempo de espera vem da variável de ambiente %1; para mudá-lo, mude a variável, ou retire-a e "
               u"escreva %2=SEGUNDOS em %3."_s.arg(variable, key, file);
    case TimeoutSource::File:
        return u"Esse tempo de espera vem de %1, em %2; para mudá-lo, mude o arquivo, ou defina a variável de "
               u"ambiente %3, que vale mais que ele."_s.arg(key, file, variable);
    case TimeoutSource::Default:
        break;
    }
    if (settingsFile.isEmpty()) {
        return u"Esse tempo de espera é o padrão; para mudá-lo, defina a variável de ambiente %1, ou escreva a "
               u"conexão e %2=SEGUNDOS em %3 (o arquivo só é lido quando a conexão vem dele)."_s.arg(variable, key, file);
    }
    return u"Esse tempo de espera é o padrão; para mudá-lo, escreva %1=SEGUNDOS em %2, ou defina a variável de "
           u"ambiente %3."_s.arg(key, file, variable);
}
