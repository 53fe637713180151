// A client process for the service-client fault tests: THREADS threads send
// REQUESTS echo requests each (synchronous and asynchronous in turn), each
// with data naming this process, the thread and the request, and check that
// every reply carries exactly their own data. Prints "ok N" (exit 0) or
// "bad: W wrong, E empty of N" (exit 1). With "deliveries" it asks for N
// notifications and N call-backs instead and waits for them (20 s at most):
// "ok N N" (exit 0) or "bad: notify A callback B of N" (exit 1).
//
//   svc_client THREADS REQUESTS
//   svc_client deliveries N
#include "HttpUtil/ServicesUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {

int deliveries(QCoreApplication& app, int count)
{
    ServicesUtil::InitServices();
    std::atomic<int> notes{0}, callbacks{0};
    QObject::connect(ServicesUtil::instance(), &ServicesUtil::doNotify, [&](const QByteArray&) { ++notes; });
    QThread* asker = QThread::create([&] {
        QJsonObject note{{"cmd", "notify"}, {"data", QJsonObject{{"count", count}}}};
        QJsonObject call{{"cmd", "callback"}, {"data", QJsonObject{{"count", count}}}};
        ServicesUtil::MsgReplyLoop(note);
        ServicesUtil::MsgReplyObjCallLoop(call, [&](const QByteArray&) { ++callbacks; });
    });
    asker->start();
    QElapsedTimer t;
    t.start();
    while ((notes < count || callbacks < count) && t.elapsed() < 20000) {
        app.processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    asker->wait();
    delete asker;
    ServicesUtil::ReleaseServices();
    if (notes == count && callbacks == count) {
        std::printf("ok %d %d\n", notes.load(), callbacks.load());
        return 0;
    }
    std::printf("bad: notify %d callback %d of %d\n", notes.load(), callbacks.load(), count);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == QLatin1String("deliveries"))
        return deliveries(app, app.arguments().value(2).toInt());
    const int threads = app.arguments().value(1).toInt();
    const int requests = app.arguments().value(2).toInt();
    if (threads <= 0 || requests <= 0)
        return 2;
    ServicesUtil::InitServices();
    std::atomic<int> wrong{0}, empty{0}, finished{0};
    const qint64 pid = QCoreApplication::applicationPid();
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers << QThread::create([&, t] {
            for (int i = 0; i < requests; ++i) {
                const QJsonObject data{{"pid", double(pid)}, {"t", t}, {"i", i}};
                QJsonObject cmd{{"cmd", "echo"}, {"data", data}};
                const QByteArray r = (i + t) % 2 ? ServicesUtil::AsyncReplyLoop(cmd) : ServicesUtil::MsgReplyLoop(cmd);
                if (r.isEmpty())
                    ++empty;
                else if (QJsonDocument::fromJson(r).object().value("data").toObject() != data)
                    ++wrong;
            }
            if (++finished == threads)
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        workers.last()->start();
    }
    app.exec();
    for (QThread* w : workers)
        w->wait();
    qDeleteAll(workers);
    ServicesUtil::ReleaseServices();
    const int total = threads * requests;
    if (wrong == 0 && empty == 0) {
        std::printf("ok %d\n", total);
        return 0;
    }
    std::printf("bad: %d wrong, %d empty of %d\n", wrong.load(), empty.load(), total);
    return 1;
}
