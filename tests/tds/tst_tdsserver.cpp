#include "TdsTestServer.h"

#include <QTest>

class TestTdsServer : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(TestTdsServer)
#include "tst_tdsserver.moc"
