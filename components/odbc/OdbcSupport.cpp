#include "OdbcSupport.h"

#include "DatabaseSession.h"
#include "OdbcBackend.h"
#include "OdbcConnection.h"
#include "OdbcConnectionString.h"

namespace {

// "servidor X, banco Y", or the data source's name: what a technician knows
// the store's database by. Nothing else of the string, so never a password.
QString Place(const QString& connectionString)
{
    using namespace OdbcConnectionString;
    // As the driver will read it; a string it would refuse names no place.
    QString problem;
    const QString normalized = Normalized(connectionString, OdbcConnection::MaxConnectionStringLength, problem);
    if (!problem.isEmpty())
        return {};
    const QList<Attribute> attributes = Parse(normalized);
    // Only what the mask would show.
    const auto first = [&attributes](std::initializer_list<QStringView> keys) -> QString {
        for (const QStringView key : keys) {
            const Attribute* attribute = Find(attributes, key);
            if (attribute && IsShown(*attribute) && !attribute->value.trimmed().isEmpty())
                return attribute->value.trimmed();
        }
        return {};
    };
    QStringList parts;
    if (const QString server = first({u"Server", u"Address", u"Addr"}); !server.isEmpty()) {
        const QString port = first({u"Port"});
        parts << (port.isEmpty() ? QStringLiteral("servidor %1").arg(server)
                                 : QStringLiteral("servidor %1, porta %2").arg(server, port));
    }
    else if (const QString dsn = first({u"DSN", u"FILEDSN"}); !dsn.isEmpty())
        parts << QStringLiteral("fonte de dados %1").arg(dsn);
    if (const QString database = first({u"Database"}); !database.isEmpty())
        parts << QStringLiteral("banco %1").arg(database);
    return parts.join(QStringLiteral(", "));
}

} // namespace

namespace OdbcSupport {

void Install()
{
    BackendProvider provider;
    provider.open = [](const QString& connectionString,
                       const BackendOptions& options) -> std::unique_ptr<SessionBackend> {
        return std::make_unique<OdbcBackend>(connectionString, options.translate, options.timeouts, options.cancelled);
    };
    // The string as the driver got it: "Database =X" is shown as Database=X.
    provider.describe = [](const QString& connectionString) {
        QString problem;
        const QString normalized = OdbcConnectionString::Normalized(
            connectionString, OdbcConnection::MaxConnectionStringLength, problem);
        return MaskPassword(problem.isEmpty() ? normalized : connectionString);
    };
    provider.place = &Place;
    DatabaseSession::RegisterBackend(QStringLiteral("odbc"), std::move(provider));
}

} // namespace OdbcSupport
