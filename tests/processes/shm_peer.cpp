// A peer process: writes VALUE under KEY in its lock table, prints "ready",
// and keeps the segment until its standard input closes; or, with "read",
// prints what it reads under KEY.
#include "KalSharedMemoryTest.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    KalSharedMemoryTest::insert(args.at(2));
    if (args.at(1) == QLatin1String("read")) {
        out << KalSharedMemoryTest::read(args.at(2)) << '\n';
        return 0;
    }
    if (args.size() < 4 || !KalSharedMemoryTest::write(args.at(2), args.at(3)))
        return 1;
    out << "ready" << Qt::endl;
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll(); // until the test closes our input
    return 0;
}
