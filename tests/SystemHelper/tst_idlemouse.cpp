// The mouse check of the idle checker with a real pointer: an X server
// (Xvfb) started here, the pointer moved with xdotool. The test skips only
// when no X server can be started.
#include "SystemHelper/IdleChecker.h"

#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

QProcess* g_xserver = nullptr;
QString g_display; // ":N" when the server runs

// Starts Xvfb on a display it picks itself (-displayfd) and waits for it.
bool startXvfb()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return false;
    g_xserver = new QProcess;
    // -displayfd 1: Xvfb chooses a free display and writes its number on standard output.
    g_xserver->start(xvfb,
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!g_xserver->waitForStarted(10000))
        return false;
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains('\n') && t.elapsed() < 30000) {
        if (g_xserver->state() != QProcess::Running)
            return false;
        g_xserver->waitForReadyRead(500);
        out += g_xserver->readAllStandardOutput();
    }
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    if (!ok)
        return false;
    g_display = QStringLiteral(":%1").arg(n);
    return true;
}

void stopXvfb()
{
    if (!g_xserver)
        return;
    g_xserver->terminate();
    if (!g_xserver->waitForFinished(10000)) {
        g_xserver->kill();
        g_xserver->waitForFinished(5000);
    }
    delete g_xserver;
    g_xserver = nullptr;
}

bool movePointer(int x, int y)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), g_display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
    return p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class tst_IdleMouse : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void restingPointerIsIdle();
    void movingPointerIsNotIdle();
};

void tst_IdleMouse::initTestCase()
{
    if (g_display.isEmpty())
        QSKIP("no X server could be started (Xvfb)");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(movePointer(100, 100));
    QTRY_COMPARE(QCursor::pos(), QPoint(100, 100));
}

void tst_IdleMouse::restingPointerIsIdle()
{
    IdleChecker checker;
    checker.setBackupSettingReader([] { return IdleChecker::BackupSetting{false, 0}; });
    checker.setMousePeriod(200);
    QSignalSpy spy(&checker, &IdleChecker::doMouseIdle);
    checker.start();
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 4, 30000);
    for (const QList<QVariant>& call : qAsConst(spy))
        QCOMPARE(call.at(0).toBool(), true);
    QVERIFY(checker.isMouseIdle());
}

void tst_IdleMouse::movingPointerIsNotIdle()
{
    IdleChecker checker;
    checker.setBackupSettingReader([] { return IdleChecker::BackupSetting{false, 0}; });
    checker.setMousePeriod(200);
    QSignalSpy spy(&checker, &IdleChecker::doMouseIdle);
    checker.start();
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 1, 30000);
    // Each move is followed by a check that reports it, then rest again.
    for (int i = 0; i < 3; ++i) {
        spy.clear();
        QVERIFY(movePointer(200 + 40 * i, 150 + 30 * i));
        QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QList<QVariant>{false}), 30000);
        spy.clear();
        QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QList<QVariant>{true}), 30000);
        QVERIFY(checker.isMouseIdle());
    }
}

int main(int argc, char** argv)
{
    // The platform is chosen when the application object is made: the X
    // server must run by then.
    if (startXvfb()) {
        qputenv("DISPLAY", g_display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int rc;
    {
        QApplication app(argc, argv);
        tst_IdleMouse test;
        rc = QTest::qExec(&test, argc, argv);
    }
    stopXvfb();
    return rc;
}

#include "tst_idlemouse.moc"
