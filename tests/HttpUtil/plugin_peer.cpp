// A plug-in process for the window-channel tests: zAzeMessage in relay mode,
// its message bus carried to the main program (the test) by BusBridge over
// the local socket named by its argument.
//
//   plugin_peer SOCKET
//
// It prints "ready pid=<pid> handle=<client window handle>", then, for each
// test command from the main program:
//   {"test":"asyn","msg":{...}}  SendAsyn; prints "asyn <result>"
//   {"test":"send","msg":{...}}  Send; prints "answer <bytes>"
// and "notify <bytes>" for every doNotify. It ends when the socket closes.
#include "BusBridge.h"
#include "HttpUtil/zAzeMessage.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <cstdio>

namespace {

void run(zAzeMessage* channel, const QJsonObject& o)
{
    QJsonObject msg = o.value("msg").toObject();
    if (o.value("test").toString() == "asyn") {
        std::printf("asyn %d\n", channel->SendAsyn(msg) ? 1 : 0);
    } else if (o.value("test").toString() == "send") {
        const QByteArray answer = channel->Send(msg);
        std::printf("answer %s\n", answer.constData());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin_peer SOCKET\n");
        return 2;
    }
    zAzeMessage::Subroutine();
    zAzeMessage* channel = zAzeMessage::Instance();
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[1]));
    if (!socket.waitForConnected(10000))
        return 1;
    BusBridge bridge(BusBridge::PluginSide, &socket);
    QObject::connect(channel, &zAzeMessage::doNotify, [](const QByteArray& bytes) {
        std::printf("notify %s\n", bytes.constData());
        std::fflush(stdout);
    });
    // Run outside the socket's readyRead: Send waits in an event loop, and the
    // socket does not signal readyRead again inside its own slot.
    bridge.onTestCommand = [channel](const QJsonObject& o) {
        QMetaObject::invokeMethod(
            channel, [channel, o] { run(channel, o); }, Qt::QueuedConnection);
    };
    QObject::connect(&socket, &QLocalSocket::disconnected, &app, &QCoreApplication::quit);
    std::printf("ready pid=%lld handle=%lld\n", QCoreApplication::applicationPid(), channel->GetHandle());
    std::fflush(stdout);
    return app.exec();
}
