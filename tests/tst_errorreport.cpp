#include "MessagePrompt.h"

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void wholeMessageWrapped();
};

// A connection string or a statement is one long line with nowhere to break:
// the report shows all of it, wrapped within the dialog.
void TestErrorReport::wholeMessageWrapped()
{
    const QString message = u"Não foi possível conectar via ODBC (Driver=FreeTDS;Server=servidor;"_s
                            + QString(600, u'x') + u";PWD=***):\n[08001] Unable to connect"_s;
    QString shownText;
    int horizontalRange = -1;
    bool fits = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        dialog->show();
        auto* text = dialog->findChild<QPlainTextEdit*>();
        QVERIFY(text);
        QTest::qWait(50); // laid out
        shownText = text->toPlainText();
        horizontalRange = text->horizontalScrollBar()->maximum();
        fits = dialog->frameGeometry().width() <= dialog->screen()->availableGeometry().width();
        dialog->close();
    });
    MessagePrompt::RuntimeError(nullptr, u"Gerador de Scripts para correções..."_s, message);
    QCOMPARE(shownText, MessagePrompt::RuntimeErrorText(message));
    QCOMPARE(horizontalRange, 0);
    QVERIFY(fits);
}

QTEST_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
