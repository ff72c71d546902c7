#include "MessagePrompt.h"

#include "RelatorioDeErro.h"
#include "SaidaDeTexto.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QStyle>
#include <QVBoxLayout>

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
    return RelatorioDeErro::Texto(message);
}

void MessagePrompt::RuntimeError(QWidget* parent, const QString& caption, const QString& message)
{
    const QString text = RuntimeErrorText(message);
    SaidaDeTexto::EscreverErro(text + u'\n');
    Show(parent, {QMessageBox::Critical, caption, text});
}

namespace {

// The error report: a message box cuts a line that has nowhere to break (a
// connection string, a statement) at its edge. Here the whole text is shown,
// wrapped anywhere it must be, and can be selected and copied.
void ShowReport(QWidget* parent, const MessagePrompt::Shown& shown)
{
    QDialog dialog(parent);
    dialog.setObjectName(u"RelatorioDeErro"_s);
    dialog.setWindowTitle(shown.title);

    auto* icon = new QLabel(&dialog);
    const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &dialog).pixmap(size));
    icon->setAlignment(Qt::AlignTop);

    auto* text = new QPlainTextEdit(shown.text, &dialog);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row, 1);
    layout->addWidget(buttons);
    dialog.resize(dialog.fontMetrics().averageCharWidth() * 90, dialog.fontMetrics().lineSpacing() * 16);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    dialog.exec();
}

} // namespace

void MessagePrompt::Show(QWidget* parent, const Shown& shown)
{
    if (CurrentRecorder()) {
        CurrentRecorder()(shown);
        return;
    }
    if (shown.icon == QMessageBox::Critical) {
        ShowReport(parent, shown);
        return;
    }
    QMessageBox box(shown.icon, shown.title, shown.text, QMessageBox::Ok, parent);
    box.exec();
}
