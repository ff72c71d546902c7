#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Every message box of the tool goes through here, so that tests can record
// what would have been shown instead of blocking on a modal dialog.
class MessagePrompt
{
public:
    struct Shown {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    using Recorder = std::function<void(const Shown&)>;

    // The tool's message: information icon, one OK button; waits for OK.
    static void Information(QWidget* parent, const QString& title, const QString& text);

    // The standard error report: a critical box titled with the window caption,
    // "Erro em tempo de execução:", a blank line and the error's own message.
    // The same text goes to stderr.
    static void RuntimeError(QWidget* parent, const QString& caption, const QString& message);
    static QString RuntimeErrorText(const QString& message);

    // While a recorder is set, boxes are handed to it and not shown.
    static void SetRecorder(Recorder recorder);

private:
    static void Show(QWidget* parent, const Shown& shown);
};
