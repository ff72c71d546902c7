#include "OdbcConnectionString.h"

#include <algorithm>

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
        Attribute attribute{text.sliced(keyStart, i - keyStart).trimmed().toString(), QString(), i, i, false};
        if (i < n && text[i] == u'=') {
            ++i;
            attribute.hasValue = true;
            attribute.valueStart = i;
            qsizetype j = i;
            while (j < n && text[j].isSpace())
                ++j;
            if (j < n && text[j] == u'{') {
                // Braced: runs to the '}' that is not doubled; unterminated, to the end.
                for (++j; j < n; ++j) {
                    if (text[j] == u'}') {
                        if (j + 1 < n && text[j + 1] == u'}') {
                            attribute.value += u'}';
                            ++j;
                            continue;
                        }
                        ++j;
                        break;
                    }
                    attribute.value += text[j];
                }
                // Whatever follows the closing brace belongs to this attribute
                // up to the ';'.
                i = j;
                while (i < n && text[i] != u';')
                    ++i;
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

bool OdbcConnectionString::IsPasswordKey(QStringView key)
{
    key = key.trimmed();
    return key.compare(u"PWD"_s, Qt::CaseInsensitive) == 0 || key.compare(u"Password"_s, Qt::CaseInsensitive) == 0;
}

const OdbcConnectionString::Attribute* OdbcConnectionString::Find(const QList<Attribute>& attributes, QStringView key)
{
    const auto it = std::find_if(attributes.cbegin(), attributes.cend(), [key](const auto& a) {
        return a.hasValue && a.key.compare(key, Qt::CaseInsensitive) == 0;
    });
    return it == attributes.cend() ? nullptr : &*it;
}


QString MaskPassword(const QString& connectionString)
{
    // By ODBC's own reading, so that a braced value with ';' or '}}' in it is
    // masked whole; from the last attribute back, so earlier offsets hold.
    QString masked = connectionString;
    const auto attributes = OdbcConnectionString::Parse(connectionString);
    for (auto it = attributes.crbegin(); it != attributes.crend(); ++it) {
        if (it->hasValue && OdbcConnectionString::IsPasswordKey(it->key))
            masked.replace(it->valueStart, it->valueEnd - it->valueStart, u"***"_s);
    }
    return masked;
}
