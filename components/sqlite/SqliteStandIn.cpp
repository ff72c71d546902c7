#include "SqliteStandIn.h"

#include "DatabaseSession.h"
#include "DemoDatabase.h"
#include "SqliteBackend.h"
#include "TsqlAdapter.h"

namespace SqliteStandIn {

void Install()
{
    BackendProvider provider;
    provider.open = [](const QString& path, const BackendOptions&) -> std::unique_ptr<SessionBackend> {
        return std::make_unique<SqliteBackend>(path);
    };
    DatabaseSession::RegisterBackend(QStringLiteral("sqlite"), std::move(provider));

    EmbeddedDatabaseSupport support;
    support.ensureDemoDatabase = &DemoDatabase::Ensure;
    support.translate = &TsqlAdapter::Translate;
    DatabaseSession::SetEmbeddedDatabaseSupport(std::move(support));
}

} // namespace SqliteStandIn
