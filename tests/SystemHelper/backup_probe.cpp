// Prints what the idle checker reads from the settings store of its
// application directory: "<on> <minutes> <interval seconds>".
// With --helper: makes SystemHelper, marks itself busy and idle, prints the
// information log file's path and ends, so the helper is deleted with the
// application object.
#include "SystemHelper/IdleChecker.h"
#include "SystemHelper/SystemHelper.h"
#include "logging/LogManagement.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (app.arguments().contains(QStringLiteral("--helper"))) {
        LogManagement::isE1 = true;
        {
            BusyKeeper busy(QStringLiteral("probe")); // no helper yet: no mark
        }
        SystemHelper::instance()->markAsBusy(QStringLiteral("probe"));
        const bool busy = SystemHelper::instance()->isBusy();
        SystemHelper::instance()->markAsIdle(QStringLiteral("probe"));
        out << int(busy) << ' ' << LogManagement::logFilePath(0) << '\n';
        return 0;
    }
    const IdleChecker::BackupSetting s = IdleChecker::storeBackupSetting();
    IdleChecker checker;
    out << int(s.on) << ' ' << s.minutes << ' ' << checker.backupIntervalSeconds() << '\n';
    return 0;
}
