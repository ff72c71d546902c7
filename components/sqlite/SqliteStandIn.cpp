#include "SqliteStandIn.h"

#include "DatabaseSession.h"
#include "DemoDatabase.h"
#include "SqliteBackend.h"
#include "TsqlAdapter.h"

namespace SqliteStandIn {

void Install()
{
    EmbeddedDatabaseSupport support;
    support.open = [](const QString& path) -> std::unique_ptr<SessionBackend> {
        return std::make_unique<SqliteBackend>(path);
    };
    support.ensureDemoDatabase = &DemoDatabase::Ensure;
    support.translate = &TsqlAdapter::Translate;
    DatabaseSession::SetEmbeddedDatabaseSupport(std::move(support));
}

} // namespace SqliteStandIn
