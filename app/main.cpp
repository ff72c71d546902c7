#include "ComponentError.h"
#include "MessagePrompt.h"
#include "frmGeradorScript.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"gerador-scripts"_s);

    frmGeradorScript form;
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
