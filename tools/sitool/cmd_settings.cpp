// sitool xmdf / sample-install: data-definition files and a sample installation.
#include "SitoolCommand.h"

#include "SampleInstallation.h"

#include "project_definitions/BoDecryption.h"
#include "project_definitions/KalDecryption.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/WorksType.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace {

struct Owned
{
    QList<PrjDBDef::ProjectDataDef*> defs;
    QList<PrjDBDef::WorksType*> works;
    ~Owned()
    {
        qDeleteAll(defs);
        qDeleteAll(works);
    }
};

// A current-generation file is the digits of the scrambled text; a
// previous-generation file starts with the zero high byte of a 16-bit unit.
bool isPreviousGeneration(const QByteArray& content)
{
    return !content.isEmpty() && content.at(0) == '\0';
}

int runDump(const QString& path, sitool::Io& io)
{
    // The file is tried as a definition, then as works types; the readers'
    // warnings about the wrong guess would only confuse.
    QLoggingCategory::setFilterRules(QStringLiteral("project_definitions.*.warning=false"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return io.fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    const QByteArray content = file.readAll();
    BoDecryption* reader = isPreviousGeneration(content) ? BoDecryption::getInstance() : KalDecryption::getInstance();
    Owned read;
    QJsonDocument out;
    if (reader->DataDefInfoFromBytes(content, read.defs)) {
        if (read.defs.size() == 1) {
            QJsonObject obj;
            read.defs.first()->toJson(obj);
            out.setObject(obj);
        } else {
            QJsonArray arr;
            for (const PrjDBDef::ProjectDataDef* def : qAsConst(read.defs)) {
                QJsonObject obj;
                def->toJson(obj);
                arr.append(obj);
            }
            out.setArray(arr);
        }
    } else {
        const QString asDefinition = reader->errorString();
        if (!reader->WorksTypeFromBytes(content, read.works))
            return io.fail(QStringLiteral("%1: neither a definition (%2) nor a works-type file (%3)")
                               .arg(path, asDefinition, reader->errorString()));
        QJsonArray arr;
        for (const PrjDBDef::WorksType* w : qAsConst(read.works)) {
            QJsonObject obj;
            w->toJson(obj);
            arr.append(obj);
        }
        out.setArray(arr);
    }
    io.out << QString::fromUtf8(out.toJson(QJsonDocument::Indented));
    return 0;
}

int runWrite(const QString& jsonPath, const QString& path, sitool::Io& io)
{
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly))
        return io.fail(QStringLiteral("cannot open %1: %2").arg(jsonPath, file.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return io.fail(
            QStringLiteral("%1 is not JSON: %2 at offset %3").arg(jsonPath, error.errorString()).arg(error.offset));
    KalDecryption* kal = KalDecryption::getInstance();
    if (doc.isObject()) {
        PrjDBDef::ProjectDataDef def;
        def.fromJson(doc.object());
        if (!kal->SaveDataDefInfo(path, &def))
            return io.fail(kal->errorString());
        io.out << "wrote the definition " << def.getDbTypeByStr() << '_' << def.mDbEnName << " to " << path << '\n';
        return 0;
    }
    Owned works;
    const QJsonArray arr = doc.array();
    for (const QJsonValue& v : arr) {
        if (!v.isObject())
            return io.fail(QStringLiteral("%1: a works type is not an object").arg(jsonPath));
        auto* w = new PrjDBDef::WorksType;
        w->fromJson(v.toObject());
        works.works.append(w);
    }
    if (!kal->SaveWorksType(path, works.works))
        return io.fail(kal->errorString());
    io.out << "wrote " << works.works.size() << " works types to " << path << '\n';
    return 0;
}

int runXmdf(const QStringList& args, sitool::Io& io)
{
    if (args.size() == 2 && args.at(0) == QLatin1String("dump"))
        return runDump(args.at(1), io);
    if (args.size() == 3 && args.at(0) == QLatin1String("write"))
        return runWrite(args.at(1), args.at(2), io);
    return io.usage(QStringLiteral("usage: sitool xmdf dump FILE | sitool xmdf write JSONFILE FILE"));
}

int runSampleInstall(const QStringList& argsIn, sitool::Io& io)
{
    QStringList args = argsIn;
    QString area;
    const int at = args.indexOf(QStringLiteral("--area"));
    if (at >= 0) {
        if (at + 1 >= args.size())
            return io.usage(QStringLiteral("--area needs an area code (JL, SC, YN)"));
        area = args.at(at + 1);
        args.erase(args.begin() + at, args.begin() + at + 2);
    }
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--")))
        return io.usage(QStringLiteral("usage: sitool sample-install DIR [--area CODE]"));
    if (args.first().isEmpty())
        return io.usage(QStringLiteral("sample-install: the directory name is empty"));
    const QStringList areas = sitool::SampleInstallation::knownAreas();
    if (at >= 0 && !areas.contains(area))
        return io.usage(
            QStringLiteral("--area: unknown area '%1' (known: %2)").arg(area, areas.join(QStringLiteral(", "))));
    sitool::SampleInstallation install(args.first());
    install.setArea(area);
    if (!install.write() || !install.copyPrograms(QCoreApplication::applicationDirPath()))
        return io.fail(install.error());
    const QStringList files = install.written();
    io.out << "wrote " << files.size() << " files to " << args.first() << '\n';
    for (const QString& f : files)
        io.out << "  " << f << '\n';
    return 0;
}

} // namespace

SITOOL_COMMAND("xmdf", "xmdf dump FILE | xmdf write JSONFILE FILE",
               "a data-definition or works-type file as transfer JSON, and back", runXmdf)
SITOOL_COMMAND("sample-install", "sample-install DIR [--area CODE]", "write a complete sample application directory",
               runSampleInstall)
