#include "MessagePrompt.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
MessagePrompt::Recorder& CurrentRecorder()
{
    static MessagePrompt::Recorder recorder;
    return recorder;
}
} // namespace

void MessagePrompt::SetRecorder(Recorder recorder)
{
    CurrentRecorder() = std::move(recorder);
}

void MessagePrompt::Information(QWidget* parent, const QString& title, const QString& text)
{
    Show(parent, {QMessageBox::Information, title, text});
}

QString MessagePrompt::RuntimeErrorText(const QString& message)
{
    return u"Erro em tempo de execução:\n\n"_s + message;
}

void MessagePrompt::RuntimeError(QWidget* parent, const QString& caption, const QString& message)
{
    const QString text = RuntimeErrorText(message);
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    Show(parent, {QMessageBox::Critical, caption, text});
}

void MessagePrompt::Show(QWidget* parent, const Shown& shown)
{
    if (CurrentRecorder()) {
        CurrentRecorder()(shown);
        return;
    }
    QMessageBox box(shown.icon, shown.title, shown.text, QMessageBox::Ok, parent);
    box.exec();
}
