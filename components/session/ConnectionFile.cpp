#include "ConnectionFile.h"

#include "ComponentError.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString Key = u"connection"_s;

[[noreturn]] void Fail(const QString& path, const QString& problem)
{
    throw ComponentError(
        u"Arquivo de configuração %1: %2. Esperada uma linha connection=\"odbc:...\" (ou connection=\"sqlite:CAMINHO\") "
        u"no início do arquivo, fora de qualquer seção."_s.arg(path, problem));
}

// The value of the top-level "connection" line as written in the file, or a
// null string. QSettings cuts an unquoted value at ';' (the rest is a comment)
// and splits it at ','; only the raw line shows that it happened.
QString RawValue(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool topLevel = true;
    QString value;
    for (const QString& rawLine : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[')) {
            // QSettings reads [General] as the top level.
            topLevel = line.compare(u"[General]"_s, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (topLevel && equals > 0 && line.first(equals).trimmed() == Key)
            value = line.sliced(equals + 1).trimmed(); // the last one wins, as in QSettings
    }
    return value;
}

} // namespace

QString ConnectionFile::Read(const QString& path)
{
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        Fail(path, u"não foi possível lê-lo"_s);
    const QVariant value = settings.value(Key);
    const QString raw = RawValue(path);
    const bool cut = value.metaType().id() == QMetaType::QStringList
                     || (!raw.startsWith(u'"') && (raw.contains(u';') || raw.contains(u',')));
    if (cut)
        Fail(path, u"o valor de connection tem ';' ou ',' e não está entre aspas, e seria lido cortado; "
                   u"escreva-o entre aspas"_s);
    const QString connection = value.toString().trimmed();
    if (connection.isEmpty()) {
        // Connection=, or the key under a [section]: say which key was seen.
        for (const QString& seen : settings.allKeys()) {
            if (seen.section(u'/', -1).compare(Key, Qt::CaseInsensitive) == 0 && seen != Key)
                Fail(path, u"a chave \"%1\" não é lida (o nome é connection, em minúsculas)"_s.arg(seen));
        }
        Fail(path, u"não há valor em connection"_s);
    }
    return connection;
}
