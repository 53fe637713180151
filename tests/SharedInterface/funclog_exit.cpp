// Ends without closing the function log (or closes it), to show that nothing
// is left running at exit. Argument: "app", "noapp" or "closed".
#include "SharedInterface/PutFuncLog.h"

#include <QCoreApplication>

#include <cstring>

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "app";
    if (std::strcmp(mode, "noapp") == 0) {
        PutFuncLog::addFuncLog(QStringLiteral("{\"funcCode\":\"early\",\"funcData\":\"\"}"));
        PutFuncLog::queueFuncLog(QStringLiteral("{\"funcCode\":\"pending\",\"funcData\":\"\"}"));
        return 0;
    }
    QCoreApplication app(argc, argv);
    PutFuncLog::addFuncLog(QStringLiteral("{\"funcCode\":\"early\",\"funcData\":\"\"}"));
    PutFuncLog::queueFuncLog(QStringLiteral("{\"funcCode\":\"pending\",\"funcData\":\"\"}"));
    if (std::strcmp(mode, "closed") == 0)
        PutFuncLog::closeFuncLog();
    return 0;
}
