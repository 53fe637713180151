#pragma once
// The reference batch service of a test's application directory, started
// through Prepar and ended when the test is done.

#include "HttpUtil/Prepar.h"
#include "HttpUtil/zAzeUtil.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/WindowProbe.h"
#include "platform/os/MessageWindow.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace batchtest {

// The class of this installation's service window.
inline QString serviceWindowClass()
{
    return QStringLiteral("zAze") + zAzeUtil::ChannelKey(SharedInterface::GetAppPath());
}

// Waits until the service window answers (true) or timeoutMs passes.
inline bool waitForServiceWindow(int timeoutMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (WindowProbe::find(serviceWindowClass()) == 0) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Ends every service process of this installation, politely first (it then
// removes its own window), and sweeps what services this test killed left in
// the runtime folder, so a test leaves no entry of a dead process behind.
inline void stopService()
{
    for (int pid = Prepar::GetZAzePid(); pid != 0; pid = Prepar::GetZAzePid()) {
        if (!Prepar::closeService(QString::number(pid)))
            break;
    }
    os::sweepDeadWindows();
}

// Starts the service through Prepar (ending any left over) and waits for its
// window.
inline bool startService()
{
    stopService();
    return Prepar::BeginzBat() && waitForServiceWindow();
}

// A command object.
inline QJsonObject command(const QString& cmd, const QJsonValue& data = QJsonValue())
{
    QJsonObject o{{"cmd", cmd}};
    if (!data.isUndefined() && !data.isNull())
        o.insert(QStringLiteral("data"), data);
    return o;
}

inline QJsonObject parse(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace batchtest
