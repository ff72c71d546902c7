#include "LinhaDeComando.h"
#include "OdbcSupport.h"
#include "SqliteStandIn.h"

#include <QCoreApplication>

#ifndef _WIN32
#include <csignal>
#endif

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
#ifndef _WIN32
    // A reader that goes away (`| head`) is a failed write, exit code 2, not
    // a death by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QCoreApplication app(argc, argv);
    // The window's name: the same settings folder and demo database.
    QCoreApplication::setApplicationName(u"gerador-scripts"_s);
    // The embedded demo database, when no SQL Server is configured.
    SqliteStandIn::Install();
    // SQL Server, through ODBC.
    OdbcSupport::Install();
    return LinhaDeComando::Executar(QCoreApplication::arguments());
}
