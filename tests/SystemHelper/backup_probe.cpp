// Prints what the idle checker reads from the settings store of its
// application directory: "<on> <minutes> <interval seconds>".
#include "SystemHelper/IdleChecker.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const IdleChecker::BackupSetting s = IdleChecker::storeBackupSetting();
    IdleChecker checker;
    QTextStream(stdout) << int(s.on) << ' ' << s.minutes << ' ' << checker.backupIntervalSeconds() << '\n';
    return 0;
}
