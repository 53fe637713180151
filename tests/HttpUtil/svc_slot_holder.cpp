// Holds the named mutex of one service slot until it is killed, as a client
// that dies while it holds it would. With "r" it also leaves the request slot
// in state 2, half written. Prints "held" once it holds the mutex.
//
//   svc_slot_holder r|w|h|n
#include "platform/os/NamedMutex.h"
#include "platform/os/SharedMemory.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString which = app.arguments().value(1);
    if (which.size() != 1 || !QStringLiteral("rwhn").contains(which))
        return 2;
    os::NamedMutex mutex(QStringLiteral("golang_qt_mutex") + which);
    os::SharedMemory slot;
    if (!slot.open(QStringLiteral("Global\\golang_qt_share") + which) || !mutex.lock(30000))
        return 1;
    if (which == QLatin1String("r"))
        slot.storeWord(0xA00084, 2);
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}
