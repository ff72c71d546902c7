#include "OdbcSupport.h"

#include "DatabaseSession.h"
#include "OdbcBackend.h"
#include "OdbcConnection.h"
#include "OdbcConnectionString.h"

namespace OdbcSupport {

void Install()
{
    BackendProvider provider;
    provider.open = [](const QString& connectionString,
                       const BackendOptions& options) -> std::unique_ptr<SessionBackend> {
        return std::make_unique<OdbcBackend>(connectionString, options.translate, options.timeouts);
    };
    // The string as the driver got it: "Database =X" is shown as Database=X.
    provider.describe = [](const QString& connectionString) {
        QString problem;
        const QString normalized = OdbcConnectionString::Normalized(
            connectionString, OdbcConnection::MaxConnectionStringLength, problem);
        return MaskPassword(problem.isEmpty() ? normalized : connectionString);
    };
    DatabaseSession::RegisterBackend(QStringLiteral("odbc"), std::move(provider));
}

} // namespace OdbcSupport
