// A peer process: stores COUNT entries PREFIX0 .. PREFIX<COUNT-1> in the
// common configuration file through WriteCommonConfigFIle with id ID (1 when
// not given): jsonaccess_writer PREFIX COUNT [ID].
// Exit code 0 when every call reported success.
#include "JsonAccess/JsonAccessEx.h"

#include <QCoreApplication>
#include <QJsonObject>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString prefix = args.at(1);
    const int count = args.at(2).toInt();
    const auto id = TYSETTING_XHL_ID(args.size() > 3 ? args.at(3).toInt() : int(TY_BBExcelSetting));
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const QJsonObject obj{{"writer", prefix}, {"i", i}};
        if (JsonAccessEx::WriteCommonConfigFIle(prefix + QString::number(i), obj, id) != QStringLiteral("保存成功！"))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
