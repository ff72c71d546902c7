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
    // The program ends with its window, through here: 1 after an error
    // report, 0 otherwise.
    QObject::connect(
        &form, &frmGeradorScript::Descarregada, &app, [&form] { QCoreApplication::exit(form.CodigoSaida()); },
        Qt::QueuedConnection);
    try {
        form.Form_Load();
    } catch (const CancelledError&) {
        // Cancelar while connecting: the end "Fechar" gives.
        return 0;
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
