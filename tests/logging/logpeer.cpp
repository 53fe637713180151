// A process that writes error records to the log of its application folder
// (the folder of tst_logmanagement), for the test of several processes
// appending to one log file.
//
//   logpeer ID COUNT LENGTH   prints the path of its error log, waits for a
//                             line on standard input, then writes COUNT
//                             records " ID <n> <LENGTH x>" and ends
#include "logging/LogManagement.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const int id = args[1].toInt();
    const int count = args[2].toInt();
    const QString payload(args[3].toInt(), QLatin1Char('x'));
    LogManagement::SetVer(QStringLiteral("mp"));
    QTextStream out(stdout);
    out << LogManagement::logFilePath(1) << '\n';
    out.flush();
    QTextStream in(stdin);
    in.readLine();
    for (int i = 0; i < count; ++i)
        LogManagement::logRecord(1, id, i, payload);
    return 0;
}
