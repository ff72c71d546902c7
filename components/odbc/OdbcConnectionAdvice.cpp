#include "OdbcConnectionAdvice.h"

#include "OdbcConnectionString.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool HasState(const QList<OdbcDiagnostic>& diagnostics, QStringView prefix)
{
    return std::any_of(diagnostics.cbegin(), diagnostics.cend(),
                       [prefix](const OdbcDiagnostic& d) { return d.state.startsWith(prefix); });
}

bool MentionsAny(const QList<OdbcDiagnostic>& diagnostics, std::initializer_list<QStringView> texts)
{
    return std::any_of(diagnostics.cbegin(), diagnostics.cend(), [texts](const OdbcDiagnostic& d) {
        return std::any_of(texts.begin(), texts.end(),
                           [&d](QStringView text) { return d.message.contains(text, Qt::CaseInsensitive); });
    });
}

QString NameList(const QStringList& names)
{
    return names.isEmpty() ? u"nenhum"_s : names.join(u", "_s);
}

} // namespace

QString ConnectionAdvice(const QString& connectionString, const QList<OdbcDiagnostic>& diagnostics,
                         const SessionTimeouts& timeouts)
{
    const auto attributes = OdbcConnectionString::Parse(connectionString);
    const auto* driver = OdbcConnectionString::Find(attributes, u"Driver");
    const auto* dsn = OdbcConnectionString::Find(attributes, u"DSN");
    const bool missingDriver = HasState(diagnostics, u"IM002") || HasState(diagnostics, u"IM003")
                               || MentionsAny(diagnostics, {u"Can't open lib", u"file not found"});
    if (missingDriver && driver) {
        return u"O driver ODBC \"%1\" não está instalado (ou o nome está escrito de outro jeito). Drivers "
               u"instalados: %2."_s.arg(driver->value, NameList(OdbcConnection::InstalledDrivers()));
    }
    if (missingDriver && dsn) {
        return u"A fonte de dados (DSN) \"%1\" não foi encontrada, ou o driver que ela nomeia não está instalado. "
               u"Fontes de dados definidas: %2. Drivers instalados: %3."_s.arg(
                   dsn->value, NameList(OdbcConnection::DataSources()),
                   NameList(OdbcConnection::InstalledDrivers()));
    }
    if (missingDriver) {
        return u"A conexão não nomeia um driver (Driver=...) nem uma fonte de dados (DSN=...). Drivers instalados: "
               u"%1."_s.arg(NameList(OdbcConnection::InstalledDrivers()));
    }
    // SQL Server's "Cannot open database" also says "The login failed".
    if (MentionsAny(diagnostics, {u"Cannot open database", u"Não é possível abrir o banco de dados"}))
        return u"Verifique o nome do banco de dados (Database=...)."_s;
    if (HasState(diagnostics, u"28") || MentionsAny(diagnostics, {u"Login failed", u"Falha de logon"}))
        return u"Verifique o usuário (UID) e a senha (PWD)."_s;
    if (HasState(diagnostics, u"HYT")) {
        return u"O servidor não respondeu ao login em %1 s: verifique o nome do servidor, a porta ou a instância "
               u"(SERVIDOR\\INSTANCIA) e o firewall. %2"_s.arg(QString::number(timeouts.login),
                                                               timeouts.Origin(true));
    }
    if (HasState(diagnostics, u"08")
        || MentionsAny(diagnostics, {u"unavailable or does not exist", u"Unable to connect", u"TCP Provider",
                                     u"Server is not found", u"Unknown host"})) {
        return u"O servidor não foi alcançado: verifique o nome do servidor, a porta ou a instância "
               u"(SERVIDOR\\INSTANCIA) e o firewall."_s;
    }
    return {};
}

