// The peer process of the batch tests, in the test's application directory.
//
//   batch_peer mutex NAME          as program NAME, take the start-up mutex and
//                                  print "1" or "0 <error>"; hold it until
//                                  standard input closes
//   batch_peer echo THREADS N      open the batch channel, print "ready", wait
//                                  for a line on standard input, then send N
//                                  echo requests from each of THREADS threads
//                                  and print "answered <count>" and one line
//                                  "wrong ..." for each answer that is missing
//                                  or not the caller's own
//   batch_peer flood BYTES         open the batch channel, print "ready", wait
//                                  for a line on standard input, then write
//                                  requests of about BYTES bytes ("silent":
//                                  never answered) from the main thread until
//                                  it is killed
#include "HttpUtil/Prepar.h"
#include "HttpUtil/zAzeUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QByteArray readLine()
{
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    return in.readLine();
}

void waitForEndOfInput()
{
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    while (!in.readLine().isEmpty() || !in.atEnd()) {
    }
}

int runEcho(int threads, int n)
{
    zAzeUtil::InitServices();
    std::printf("ready\n");
    std::fflush(stdout);
    readLine();
    std::atomic<int> answered{0};
    QMutex printMutex;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < n; ++i) {
                const QJsonObject data{{"pid", QCoreApplication::applicationPid()}, {"t", t}, {"i", i}};
                QJsonObject cmd{{"cmd", "echo"}, {"data", data}};
                const QByteArray answer = zAzeUtil::SyncReplyLoop(cmd);
                const QJsonObject got = QJsonDocument::fromJson(answer).object();
                if (got.value("data").toObject() == data) {
                    ++answered;
                } else {
                    QMutexLocker lock(&printMutex);
                    std::printf("wrong t=%d i=%d got=%s\n", t, i, answer.left(200).constData());
                }
            }
        }));
        workers.back()->start();
    }
    for (auto& w : workers)
        w->wait();
    zAzeUtil::ReleaseServices();
    std::printf("answered %d\n", answered.load());
    std::fflush(stdout);
    return answered == threads * n ? 0 : 1;
}

int runFlood(int bytes)
{
    zAzeUtil::InitServices();
    std::printf("ready\n");
    std::fflush(stdout);
    readLine();
    QJsonObject cmd{{"cmd", "silent"}, {"data", QJsonObject{{"pad", QString(bytes, QLatin1Char('x'))}}}};
    for (;;)
        zAzeUtil::AsynReply(cmd, false);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("mutex") && args.size() == 3) {
        QCoreApplication::setApplicationName(args.at(2));
        const bool ok = Prepar::StartMutex();
        std::printf("%s\n", ok ? "1" : qPrintable(QStringLiteral("0 ") + Prepar::GetError()));
        std::fflush(stdout);
        waitForEndOfInput();
        Prepar::ColseMutex();
        return 0;
    }
    if (args.value(1) == QLatin1String("echo") && args.size() == 4)
        return runEcho(args.at(2).toInt(), args.at(3).toInt());
    if (args.value(1) == QLatin1String("flood") && args.size() == 3)
        return runFlood(args.at(2).toInt());
    std::fprintf(stderr, "usage: batch_peer mutex NAME | batch_peer echo THREADS N | batch_peer flood BYTES\n");
    return 2;
}
