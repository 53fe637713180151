// Verification of the window channel when no batch service comes up: four
// heartbeat attempts about 2 s apart, a restart through Prepar, up to twenty
// more, then doServiceLost(). The service executable here is a stub that
// starts and ends at once. About 45 s.
#include "HttpUtil/Prepar.h"
#include "HttpUtil/zAzeMessage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

QStringList g_steps;
QtMessageHandler g_previous = nullptr;

void collectSteps(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtInfoMsg && qstrcmp(context.category, "HttpUtil.zAzeMessage") == 0)
        g_steps << message;
    g_previous(type, context, message);
}

} // namespace

class tst_zAzeVerify : public QObject
{
    Q_OBJECT
private slots:
    void absentServiceIsLost();
};

void tst_zAzeVerify::absentServiceIsLost()
{
    // A service program that never opens its window.
    QFile stub(Prepar::ZAzePath());
    QVERIFY(stub.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stub.write("#!/bin/sh\nexit 0\n");
    stub.close();
    QVERIFY(stub.setPermissions(stub.permissions() | QFile::ExeOwner | QFile::ExeUser));

    g_previous = qInstallMessageHandler(collectSteps);
    zAzeMessage* channel = zAzeMessage::Instance();
    QSignalSpy completed(channel, &zAzeMessage::doCompletion);
    QSignalSpy lost(channel, &zAzeMessage::doServiceLost);
    QElapsedTimer t;
    t.start();
    channel->VerificationService();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 90000);
    const qint64 took = t.elapsed();
    qInstallMessageHandler(g_previous);
    QCOMPARE(completed.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(channel->GetServiceState(), 1, 15000);
    QVERIFY(Prepar::getStartService()); // the restart was asked for
    // 4 attempts (about 6 s), then 20 (about 38 s).
    QVERIFY2(took > 38000 && took < 80000, qPrintable(QString::number(took)));
    const QString steps = g_steps.join('\n');
    QVERIFY2(steps.contains("发送验证请求全部失败,没有一次发送成功"), qPrintable(steps));
    QVERIFY2(steps.contains("是否第二次启动程序 1"), qPrintable(steps));
    QVERIFY2(steps.contains("服务程序第二次重启!"), qPrintable(steps));
    QVERIFY2(steps.contains("服务检测完毕！"), qPrintable(steps));
    QVERIFY2(steps.endsWith("最后返送启动失败消息"), qPrintable(steps));
    QCOMPARE(g_steps.count("发送验证请求全部失败,没有一次发送成功"), 2);

    // After verification a send without a service window reports the loss.
    QJsonObject echo{{"cmd", "echo"}};
    QVERIFY(channel->SendAsyn(echo));
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 2, 15000);
    channel->CloseService();
}

QTEST_GUILESS_MAIN(tst_zAzeVerify)
#include "tst_zazeverify.moc"
