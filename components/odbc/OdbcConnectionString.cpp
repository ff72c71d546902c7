#include "OdbcConnectionString.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

QList<OdbcConnectionString::Attribute> OdbcConnectionString::Parse(QStringView text)
{
    QList<Attribute> attributes;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype keyStart = i;
        while (i < n && text[i] != u'=' && text[i] != u';')
            ++i;
        Attribute attribute{text.sliced(keyStart, i - keyStart).trimmed().toString(), QString(), i, i, false,
                            keyStart};
        if (i < n && text[i] == u'=') {
            ++i;
            attribute.hasValue = true;
            attribute.valueStart = i;
            qsizetype j = i;
            while (j < n && text[j].isSpace())
                ++j;
            if (j < n && text[j] == u'{') {
                // Braced: runs to the '}' that is not doubled; unterminated, to the end.
                attribute.braced = true;
                attribute.closed = false;
                for (++j; j < n; ++j) {
                    if (text[j] == u'}') {
                        if (j + 1 < n && text[j + 1] == u'}') {
                            attribute.value += u'}';
                            ++j;
                            continue;
                        }
                        ++j;
                        attribute.closed = true;
                        break;
                    }
                    attribute.value += text[j];
                }
                // Whatever follows the closing brace belongs to this attribute
                // up to the ';'.
                i = j;
                while (i < n && text[i] != u';') {
                    if (!text[i].isSpace())
                        attribute.trailing = true;
                    ++i;
                }
            } else {
                while (i < n && text[i] != u';')
                    ++i;
                attribute.value = text.sliced(attribute.valueStart, i - attribute.valueStart).trimmed().toString();
            }
            attribute.valueEnd = i;
        }
        attributes.append(attribute);
        if (i < n)
            ++i; // the ';'
    }
    return attributes;
}

namespace {

// The usual spelling of the keys this tool knows; the harmless ones first.
constexpr qsizetype HarmlessKeyCount = 19;
const QStringView KnownKeys[] = {
    u"Driver", u"DSN", u"FileDSN", u"Server", u"Servername", u"Address", u"Addr", u"Port", u"Database",
    u"UID", u"User", u"TDS_Version", u"ClientCharset", u"Encrypt", u"Encryption", u"TrustServerCertificate",
    u"APP", u"Language", u"Trusted_Connection",
    u"PWD", u"Password"};
static_assert(std::size(KnownKeys) == HarmlessKeyCount + 2);

qsizetype KnownKeyIndex(QStringView key)
{
    key = key.trimmed();
    for (qsizetype i = 0; i < qsizetype(std::size(KnownKeys)); ++i) {
        if (key.compare(KnownKeys[i], Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A key a driver reads as it is seen: no control, format (zero-width) or
// unassigned character in it.
bool IsVisible(QStringView key)
{
    return std::all_of(key.begin(), key.end(), [](QChar c) { return c.isPrint(); });
}

// Nothing but spaces: what ";;" or a trailing ';' leaves.
bool IsBlank(const OdbcConnectionString::Attribute& attribute)
{
    return !attribute.hasValue && attribute.key.isEmpty();
}

} // namespace

// A braced value that holds an attribute of its own (a driver name that
// runs over ";PWD=...", which a driver without '}}' reads otherwise) is not
// shown.
bool OdbcConnectionString::IsShown(const Attribute& attribute)
{
    const auto holdsAttributes = [](const QString& value) {
        return value.contains(u';') || value.contains(u'=') || value.contains(u'{') || value.contains(u'}');
    };
    return attribute.hasValue && attribute.closed && !attribute.trailing && IsVisible(attribute.key)
        && IsHarmlessKey(attribute.key) && !holdsAttributes(attribute.value);
}

bool OdbcConnectionString::IsPasswordKey(QStringView key)
{
    key = key.trimmed();
    return key.compare(u"PWD"_s, Qt::CaseInsensitive) == 0 || key.compare(u"Password"_s, Qt::CaseInsensitive) == 0;
}

bool OdbcConnectionString::IsHarmlessKey(QStringView key)
{
    const qsizetype known = KnownKeyIndex(key);
    return known >= 0 && known < HarmlessKeyCount;
}

const OdbcConnectionString::Attribute* OdbcConnectionString::Find(const QList<Attribute>& attributes, QStringView key)
{
    const auto it = std::find_if(attributes.cbegin(), attributes.cend(), [key](const auto& a) {
        return a.hasValue && a.key.compare(key, Qt::CaseInsensitive) == 0;
    });
    return it == attributes.cend() ? nullptr : &*it;
}

QString OdbcConnectionString::Normalized(QStringView text, qsizetype maxLength, QString& error)
{
    error.clear();
    const auto attributes = Parse(text);
    QStringList written;
    QStringList seen;
    qsizetype number = 0;
    for (const Attribute& attribute : attributes) {
        if (IsBlank(attribute))
            continue;
        ++number;
        // The attribute is named by its place: its text may be the password.
        if (!attribute.hasValue) {
            error = u"o %1º atributo não tem '=' (escreva CHAVE=valor, separados por ';')"_s.arg(number);
            return {};
        }
        if (attribute.key.isEmpty()) {
            error = u"o %1º atributo tem '=' sem uma chave antes"_s.arg(number);
            return {};
        }
        if (!IsVisible(attribute.key)) {
            const auto hidden = std::find_if(attribute.key.cbegin(), attribute.key.cend(),
                                             [](QChar c) { return !c.isPrint(); });
            error = u"a chave do %1º atributo tem um caractere invisível (U+%2); apague-a e escreva-a de novo"_s.arg(
                QString::number(number), QString::number(hidden->unicode(), 16).toUpper().rightJustified(4, u'0'));
            return {};
        }
        const qsizetype known = KnownKeyIndex(attribute.key);
        const QString key = known >= 0 ? KnownKeys[known].toString() : attribute.key;
        if (!attribute.closed) {
            error = u"o valor de %1 abre chaves '{' e não as fecha"_s.arg(key);
            return {};
        }
        if (attribute.trailing) {
            error = u"o valor de %1 tem texto depois de fechar as chaves '}'"_s.arg(key);
            return {};
        }
        if (seen.contains(key, Qt::CaseInsensitive)) {
            error = u"a chave %1 aparece mais de uma vez, e cada driver fica com uma delas; deixe uma só"_s.arg(key);
            return {};
        }
        seen << key;
        QStringView value = text.sliced(attribute.valueStart, attribute.valueEnd - attribute.valueStart);
        if (IsHarmlessKey(key) || attribute.braced)
            value = value.trimmed();
        written << key + u'=' + value.toString();
    }
    QString normalized = written.join(u';');
    if (normalized.size() > maxLength) {
        error = u"a cadeia de conexão tem %1 caracteres, e o ODBC aceita no máximo %2"_s.arg(
            QString::number(normalized.size()), QString::number(maxLength));
        return {};
    }
    return normalized;
}

QString OdbcConnectionString::Scrubbed(const QString& message, const QString& connectionString)
{
    // What the mask hides, longest first, so that a value inside another is
    // not left half shown. Values shorter than three characters cannot be
    // told apart from the rest of a message.
    QStringList hidden;
    for (const Attribute& attribute : Parse(connectionString)) {
        if (IsBlank(attribute) || IsShown(attribute))
            continue;
        const QString raw = connectionString.sliced(attribute.valueStart, attribute.valueEnd - attribute.valueStart);
        // The braces off as written, '}}' kept: how a driver that reads no
        // braces echoes it.
        QString unbraced = raw.trimmed();
        if (attribute.braced) {
            unbraced.remove(0, 1);
            if (attribute.closed && !attribute.trailing && unbraced.endsWith(u'}'))
                unbraced.chop(1);
        }
        for (const QString& text : {attribute.value, raw, raw.trimmed(), unbraced}) {
            if (attribute.hasValue && text.size() >= 3)
                hidden << text;
        }
        if (!attribute.hasValue || !IsVisible(attribute.key)) {
            const QString whole = connectionString.sliced(attribute.start, attribute.valueEnd - attribute.start);
            for (const QString& text : {whole, whole.trimmed(), attribute.key}) {
                if (text.size() >= 3)
                    hidden << text;
            }
        }
    }
    std::sort(hidden.begin(), hidden.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString scrubbed = message;
    for (const QString& text : std::as_const(hidden))
        scrubbed.replace(text, u"***"_s);
    return scrubbed;
}

QString MaskPassword(const QString& connectionString)
{
    // By ODBC's own reading, so that a braced value with ';' or '}}' in it is
    // masked whole; from the last attribute back, so earlier offsets hold.
    QString masked = connectionString;
    const auto attributes = OdbcConnectionString::Parse(connectionString);
    for (auto it = attributes.crbegin(); it != attributes.crend(); ++it) {
        if (IsBlank(*it) || IsShown(*it))
            continue;
        if (it->hasValue && IsVisible(it->key))
            masked.replace(it->valueStart, it->valueEnd - it->valueStart, u"***"_s);
        else
            masked.replace(it->start, it->valueEnd - it->start, u"***"_s);
    }
    return masked;
}
