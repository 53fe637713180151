// sitool plugin: the companion programs of the application directory.
#include "SitoolCommand.h"

#include "processes/AppPluginManager.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>

namespace {

// A program type given by flag (4, 8, 16, 32) or process name ("ys", ...); 0 when neither.
int parseType(const QString& text)
{
    // A number is kept if the manager has a process name for it. A name is compared exactly with
    // the names of types 4, 8, 16 and 32, in that order.
    AppPluginManager* m = AppPluginManager::instance();
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (isNumber)
        return m->GetProcessNameByType(number).isEmpty() ? 0 : number;
    for (int type : {4, 8, 16, 32}) {
        if (m->GetProcessNameByType(type) == text)
            return type;
    }
    return 0;
}

int runType(const QStringList& args, sitool::Io& io)
{
    if (args.size() != 1)
        return io.usage(QStringLiteral("usage: sitool plugin type FILE"));
    const QFileInfo info(args.at(0));
    // Folder and missing file are checked separately so each gets its own message.
    if (info.isDir())
        return io.fail(QStringLiteral("%1 is a folder, not a project file").arg(args.at(0)));
    if (!info.isFile())
        return io.fail(QStringLiteral("no such file: %1").arg(args.at(0)));
    AppPluginManager* m = AppPluginManager::instance();
    const int type = m->GetProgramTypeByFile(args.at(0));
    // The type is always printed; the process name follows only when it is non-zero, so 0 stands
    // alone.
    io.out << type;
    if (type)
        io.out << ' ' << m->GetProcessNameByType(type);
    io.out << '\n';
    return 0;
}

int runStart(const QStringList& args, sitool::Io& io)
{
    if (args.size() != 1)
        return io.usage(QStringLiteral("usage: sitool plugin start TYPE   (4, 8, 16, 32 or ys, js, zcb, qgc)"));
    const int type = parseType(args.at(0));
    if (!type)
        return io.usage(QStringLiteral("unknown program type '%1'").arg(args.at(0)));
    AppPluginManager* m = AppPluginManager::instance();
    QString crash;
    // The crash text is collected only while StartProgram runs, since the connection is dropped
    // right after. On failure that text, possibly empty, is the message.
    const QMetaObject::Connection c = QObject::connect(m, &AppPluginManager::sigProcessCrashed,
                                                       [&crash](qint64, const QString& text) { crash = text; });
    const bool ok = m->StartProgram(type);
    QObject::disconnect(c);
    if (!ok)
        return io.fail(crash);
    io.out << "started " << m->GetProcessNameByType(type) << " (type " << type << ")\n";
    // The program's page says itself which program it is.
    const QString pageName = m->GetProcessNameByType(type) + QStringLiteral("Page");
    // Every top-level widget named after the process, for instance "ysPage", is searched for a
    // QLabel named "typeLabel".
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != pageName)
            continue;
        if (const QLabel* label = w->findChild<QLabel*>(QStringLiteral("typeLabel")))
            io.out << "page: " << label->text() << '\n';
    }
    // StopRunningProcess is called before returning, whether or not a page was found.
    m->StopRunningProcess();
    return 0;
}

int runPlugin(const QStringList& args, sitool::Io& io)
{
    const QString usage = QStringLiteral("usage: sitool plugin type FILE | sitool plugin start TYPE");
    if (args.isEmpty())
        return io.usage(usage);
    // Dispatch on the first word; the rest goes to the subcommand.
    if (args.first() == QLatin1String("type"))
        return runType(args.mid(1), io);
    if (args.first() == QLatin1String("start"))
        return runStart(args.mid(1), io);
    return io.usage(usage);
}

} // namespace

SITOOL_COMMAND("plugin", "plugin type FILE | plugin start TYPE",
               "the program type of a project file; start the companion program of a type", runPlugin)
