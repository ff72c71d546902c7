#include "OdbcSupport.h"

#include "DatabaseSession.h"
#include "OdbcBackend.h"
#include "OdbcConnectionString.h"

namespace OdbcSupport {

void Install()
{
    BackendProvider provider;
    provider.open = [](const QString& connectionString,
                       const BackendOptions& options) -> std::unique_ptr<SessionBackend> {
        return std::make_unique<OdbcBackend>(connectionString, options.translate, options.timeouts);
    };
    provider.describe = &MaskPassword;
    DatabaseSession::RegisterBackend(QStringLiteral("odbc"), std::move(provider));
}

} // namespace OdbcSupport
