#include <QtTest>

// The api_*.cpp files only have to compile and link; this program checks
// nothing at run time beyond starting.
class tst_Api : public QObject
{
    Q_OBJECT
private slots:
    void linked() { QVERIFY(true); }
};

QTEST_GUILESS_MAIN(tst_Api)
#include "tst_api.moc"
