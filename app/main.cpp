#include "ComponentError.h"
#include "MessagePrompt.h"
#include "OdbcSupport.h"
#include "SqliteStandIn.h"
#include "frmGeradorScript.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"gerador-scripts"_s);
    // The embedded demo database, when no SQL Server is configured.
    SqliteStandIn::Install();
    // SQL Server, through ODBC.
    OdbcSupport::Install();

    // A hidden owner keeps the dialog out of the task bar, as an owned window.
    // Owned windows do not end the program when they close, so the unloading
    // of the form does.
    QWidget dono;
    dono.winId();
    frmGeradorScript form(&dono);
    QObject::connect(&form, &frmGeradorScript::Descarregada, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    try {
        form.Form_Load();
    } catch (const ComponentError& error) {
        MessagePrompt::RuntimeError(nullptr, frmGeradorScript::Caption, error.Message());
        return 1;
    } catch (const std::exception& error) {
        MessagePrompt::RuntimeError(nullptr, frmGeradorScript::Caption, QString::fromLocal8Bit(error.what()));
        return 1;
    }
    form.show();
    return app.exec();
}
