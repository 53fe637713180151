// The peer process of the OS-layer tests. It prints one line per step to
// standard output and ends when its standard input closes (so it never
// outlives the test that started it), unless its work ends it first.
//
//   ospeer hold-mutex NAME            take the mutex, print "locked"
//   ospeer wait-mutex NAME MS         print "waiting", then "acquired" or "timeout"
//   ospeer create-shm NAME SIZE       create shared memory, print "created"
//   ospeer shm-serve NAME MUTEX N     answer N requests in a slot (see tst_sharedmemory)
//   ospeer window CLASS               a window whose loop runs on a second thread
//   ospeer window-hung CLASS          a window that never runs its loop
//   ospeer instance NAME              print the answer of the single-instance mutex
//   ospeer args FILE ARGS...          write pid, folder and ARGS as JSON to FILE, exit
//   ospeer wait ARGS...               print "ready"
#include "platform/os/MessageWindow.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/Process.h"
#include "platform/os/SharedMemory.h"
#include "platform/os/SingleInstanceMutex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Ends the process when standard input closes.
void watchStdin()
{
    std::thread([] {
        while (std::fgetc(stdin) != EOF) {
        }
        std::_Exit(0);
    }).detach();
}

[[noreturn]] void waitForever()
{
    for (;;)
        QThread::sleep(1000);
}

// Slot layout shared with tst_sharedmemory: state word at 0 (1 = request
// ready, 2 = reply ready), length at 4, bytes from 8.
int serveSlot(const QString& name, const QString& mutexName, int count)
{
    os::SharedMemory slot;
    if (!slot.open(name)) {
        say("open failed: " + slot.errorString().toUtf8());
        return 1;
    }
    os::NamedMutex mutex(mutexName);
    say("serving");
    for (int i = 0; i < count; ++i) {
        while (slot.loadWord(0) != 1)
            QThread::yieldCurrentThread();
        if (!mutex.lock(5000))
            return 2;
        const quint32 n = slot.loadWord(4);
        QByteArray request(reinterpret_cast<const char*>(slot.data() + 8), int(n));
        std::reverse(request.begin(), request.end());
        const QByteArray reply = request + "#" + QByteArray::number(i);
        std::memcpy(slot.data() + 8, reply.constData(), size_t(reply.size()));
        slot.storeWord(4, quint32(reply.size()));
        slot.storeWord(0, 2);
        mutex.unlock();
    }
    say("served");
    return 0;
}

int runWindow(const QString& className, bool hung)
{
    os::MessageWindow window;
    QThread* loopThread = nullptr;
    auto procedure = [&](const os::WindowMessage& m) -> qint64 {
        if (QThread::currentThread() != loopThread)
            return -1; // the procedure must run on the loop's thread
        switch (m.message) {
        case os::MsgCopyData:
            return qint64(m.data.size()) * 1000 + qint64(m.dwData);
        case os::MsgClose:
            window.destroy();
            return 0;
        case os::MsgUser:
            return -qint64(m.wParam);
        case os::MsgUser + 1:
            return m.senderPid;
        default:
            return 0;
        }
    };
    if (hung) {
        if (!window.create(className, procedure)) {
            say("create failed: " + window.errorString().toUtf8());
            return 1;
        }
        say("handle " + QByteArray::number(window.handle()));
        waitForever();
    }
    loopThread = QThread::create([&] {
        if (!window.create(className, procedure)) {
            say("create failed: " + window.errorString().toUtf8());
            std::_Exit(1);
        }
        say("handle " + QByteArray::number(window.handle()));
        os::WindowMessage m;
        while (window.getMessage(&m, os::MsgClose, os::MsgUser + 1))
            window.dispatchMessage(m);
    });
    loopThread->start();
    loopThread->wait();
    delete loopThread;
    loopThread = nullptr;
    say("closed");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode != QLatin1String("args"))
        watchStdin(); // a detached start has no standard input to watch
    if (mode == QLatin1String("hold-mutex")) {
        os::NamedMutex mutex(args.value(1));
        if (!mutex.lock(5000))
            return 1;
        say("locked");
        waitForever();
    }
    if (mode == QLatin1String("wait-mutex")) {
        os::NamedMutex mutex(args.value(1));
        say("waiting");
        say(mutex.lock(args.value(2).toInt()) ? "acquired" : "timeout");
        waitForever();
    }
    if (mode == QLatin1String("create-shm")) {
        os::SharedMemory shm;
        if (!shm.create(args.value(1), args.value(2).toLongLong()))
            return 1;
        say("created");
        waitForever();
    }
    if (mode == QLatin1String("shm-serve"))
        return serveSlot(args.value(1), args.value(2), args.value(3).toInt());
    if (mode == QLatin1String("window") || mode == QLatin1String("window-hung"))
        return runWindow(args.value(1), mode == QLatin1String("window-hung"));
    if (mode == QLatin1String("instance")) {
        os::SingleInstanceMutex instance;
        say(QByteArray::number(instance.acquire(args.value(1))));
        waitForever();
    }
    if (mode == QLatin1String("args")) {
        QJsonObject o;
        o.insert(QStringLiteral("pid"), os::currentProcessId());
        o.insert(QStringLiteral("cwd"), QDir::currentPath());
        o.insert(QStringLiteral("args"), QJsonArray::fromStringList(args.mid(2)));
        QFile out(args.value(1) + QStringLiteral(".tmp"));
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.write(QJsonDocument(o).toJson());
        out.close();
        return out.rename(args.value(1)) ? 0 : 1; // the reader sees the whole file or none
    }
    if (mode == QLatin1String("wait")) {
        say("ready");
        waitForever();
    }
    say("unknown mode");
    return 2;
}
