// Test helper: takes the transaction lock of a key through the bridge,
// prints "held", and releases it when a line arrives on standard input
// (printing "released"). Killed instead, it releases by dying.
#include "HttpUtil/TranMiUtil.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TranMiUtilAction* lib = TranMiUtilAction::Instance();
    const quint64 handle = lib->SignalLock(QString::fromUtf8(argv[1]));
    if (handle == 0) {
        std::puts("refused");
        return 3;
    }
    lib->SignalStart(handle);
    std::puts("held");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 4;
    lib->SignalClose(handle);
    std::puts("released");
    std::fflush(stdout);
    return 0;
}
