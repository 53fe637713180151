// A second process for tst_dblock: takes a transaction on a library database
// through the registry, reports "locked", then either holds it for a while
// and commits ("hold MS") or waits to be killed inside it ("hang").
#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    DBUtil* db = DBOper::Instance()->Uitl(args.at(1));
    if (db->isNull() || !db->Transaction())
        return 3;
    if (db->ScanExec(QStringLiteral("insert into t(who) values('helper')")).lastError().isValid())
        return 4;
    std::printf("locked\n");
    std::fflush(stdout);
    if (args.at(2) == QLatin1String("hang")) {
        for (;;)
            QThread::sleep(1);
    }
    QThread::msleep(args.value(3).toULong());
    const bool ok = db->Commit();
    std::printf(ok ? "committed\n" : "commit failed\n");
    std::fflush(stdout);
    DBOper::Instance()->Close(db, false);
    return ok ? 0 : 5;
}
