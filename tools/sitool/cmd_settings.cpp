// sitool xmdf / sample-install / settings: data-definition files, a sample
// installation and the settings store.
#include "SitoolCommand.h"

#include "SampleInstallation.h"

#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include "project_definitions/BoDecryption.h"
#include "project_definitions/KalDecryption.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/WorksType.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>

namespace {

// Holds the objects the readers and the JSON loop put on the heap. The destructor deletes both
// lists, so every return in runDump and runWrite frees them, including an early failure part-way
// through a list.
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
    // Empty content is not previous-generation, so it goes to the current-generation reader, whose
    // two attempts then report their own errors.
    return !content.isEmpty() && content.at(0) == '\0';
}

// Decodes FILE first as data definitions, then as works types, and prints whichever succeeds as
// indented JSON. A failure reports both readers' errors in one line and exits 1.
int runDump(const QString& path, sitool::Io& io)
{
    // The file is tried as a definition, then as works types; the readers'
    // warnings about the wrong guess would only confuse.
    QLoggingCategory::setFilterRules(QStringLiteral("project_definitions.*.warning=false"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return io.fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    const QByteArray content = file.readAll();
    // The first byte picks the format. The current-generation reader is used through the
    // BoDecryption pointer, so both branches below call the same methods.
    BoDecryption* reader = isPreviousGeneration(content) ? BoDecryption::getInstance() : KalDecryption::getInstance();
    Owned read;
    QJsonDocument out;
    if (reader->DataDefInfoFromBytes(content, read.defs)) {
        // A lone definition is printed as a bare object, which is the shape runWrite takes back as
        // one definition. Any other count, including zero, becomes an array.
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
        // The definition error is saved now, so the message can show each attempt's error
        // separately.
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

// Turns transfer JSON back into a file. A top-level object is saved as one data definition, and an
// array is saved as a list of works types.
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
    // Writing always goes through the current-generation writer, so a dumped previous-generation
    // file comes back in the current format.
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
    // An empty array still reaches SaveWorksType, with zero works types.
    const QJsonArray arr = doc.array();
    for (const QJsonValue& v : arr) {
        // The check runs before anything is saved. The works types already built are freed by
        // Owned.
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

// Argument counts must match exactly. For example, "dump A B" falls through to the usage line and
// exit code 2.
int runXmdf(const QStringList& args, sitool::Io& io)
{
    if (args.size() == 2 && args.at(0) == QLatin1String("dump"))
        return runDump(args.at(1), io);
    if (args.size() == 3 && args.at(0) == QLatin1String("write"))
        return runWrite(args.at(1), args.at(2), io);
    return io.usage(QStringLiteral("usage: sitool xmdf dump FILE | sitool xmdf write JSONFILE FILE"));
}

// Writes a sample application directory into DIR. "--area CODE" may appear before or after DIR.
// The area is checked against SampleInstallation::knownAreas() only when it was given; otherwise
// an empty area is passed to setArea.
int runSampleInstall(const QStringList& argsIn, sitool::Io& io)
{
    QStringList args = argsIn;
    QString area;
    const int at = args.indexOf(QStringLiteral("--area"));
    if (at >= 0) {
        if (at + 1 >= args.size())
            return io.usage(QStringLiteral("--area needs an area code (JL, SC, YN)"));
        area = args.at(at + 1);
        // The option and its value are removed, so what remains must be exactly DIR.
        args.erase(args.begin() + at, args.begin() + at + 2);
    }
    // A leftover word starting with "--" is an unrecognised option, not a directory name.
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
    // The programs are copied from the folder of the running sitool. The copy is not attempted
    // when writing the documents failed.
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

// ---- sitool settings: the settings store of the application directory ---------------

namespace {

using namespace ProjectSettingSpace;

const char* const kTypeNames[17] = {"all",
                                    "globalSettingsInfo",
                                    "sysSettingInfo",
                                    "listProTaxTemplateInfo",
                                    "templateConfigInfo",
                                    "mapPricingModel",
                                    "listProjectDataDef",
                                    "listProjectDataShow",
                                    "listWorksType",
                                    "mapWhContent",
                                    "listDeztxsDbData",
                                    "userBasicSettingsInfo",
                                    "basicSettingsInfo",
                                    "panelSettings",
                                    "priceSettingsInfo",
                                    "createProTemplate",
                                    "pricingModelDocuments"};

// A type given by number (0 to 16) or by name; -1 for neither.
int typeOf(const QString& word)
{
    // A word that parses as an integer is only checked for range and is never looked up as a name.
    // So "8" gives 8 (listWorksType), and "-1" or "17" give -1. Names must match exactly,
    // including case.
    bool isNumber = false;
    const int n = word.toInt(&isNumber);
    if (isNumber)
        return n >= 0 && n <= 16 ? n : -1;
    for (int i = 0; i <= 16; ++i) {
        if (word == QLatin1String(kTypeNames[i]))
            return i;
    }
    return -1;
}

// Removes "--NAME VALUE" from args into value; false when the value is missing.
bool takeOption(QStringList& args, const QString& name, QString& value)
{
    // When the option is absent, value keeps the caller's default, such as "All" for --mode. Only
    // the first occurrence is removed, so a repeated option stays in args.
    const int at = args.indexOf(name);
    if (at < 0)
        return true;
    if (at + 1 >= args.size())
        return false;
    value = args.at(at + 1);
    args.erase(args.begin() + at, args.begin() + at + 2);
    return true;
}

bool validMode(const QString& mode, bool allowAll)
{
    // The product modes come from the store's ModeList. "All" is accepted only where allowAll is
    // true, and the comparison is case-sensitive.
    return ProjectSettingHelper::ModeList().contains(mode) || (allowAll && mode == QLatin1String("All"));
}

// The remembered password leaves the store only as this mark: a dump is shown on
// a terminal and saved in files, and a password must not be. Loading the mark
// back keeps the password the store holds.
const QString kHiddenPassword = QStringLiteral("********");
const QString kSysSection = QStringLiteral("sysSettingInfo");
const QString kPasswordKey = QStringLiteral("password");

// Takes a copy, so the caller's object is unchanged. An empty password stays empty, so a dump
// still shows when none is remembered.
QJsonObject withPasswordHidden(QJsonObject transfer)
{
    if (!transfer.contains(kSysSection))
        return transfer;
    QJsonObject sys = transfer.value(kSysSection).toObject();
    if (!sys.value(kPasswordKey).toString().isEmpty())
        sys.insert(kPasswordKey, kHiddenPassword);
    transfer.insert(kSysSection, sys);
    return transfer;
}

// Only a password equal to the mark is replaced with the store's current one. Any other value,
// including an empty one, is loaded as written.
QJsonObject withPasswordKept(QJsonObject transfer, const QString& current)
{
    QJsonObject sys = transfer.value(kSysSection).toObject();
    if (!transfer.contains(kSysSection) || sys.value(kPasswordKey).toString() != kHiddenPassword)
        return transfer;
    sys.insert(kPasswordKey, current);
    transfer.insert(kSysSection, sys);
    return transfer;
}

void printJson(sitool::Io& io, const QJsonValue& v)
{
    // Any value that is not an array is printed as an object. A missing or non-object value prints
    // as {}.
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    io.out << QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
}

// setFilterRules replaces the rules set before it. Every command that calls this therefore gets
// only the debug filter, unless it sets its rules again afterwards.
ProjectSettingHelper* store()
{
    // The store reports each step at debug level; a command line wants the result.
    QLoggingCategory::setFilterRules(QStringLiteral("ProjectSettingHelper.*.debug=false"));
    return ProjectSettingHelper::GetProjectSettingHelper();
}

// Each remaining word must name a section; the first unknown one stops the command with exit code
// 1. With no words, the whole object (PSDT_All) is dumped for the chosen mode.
int runSettingsDump(QStringList args, sitool::Io& io)
{
    QString mode = QStringLiteral("All");
    if (!takeOption(args, QStringLiteral("--mode"), mode))
        return io.usage(QStringLiteral("--mode needs a product mode (Qxys, Qxjs, Qxzcb, Qxqgc) or All"));
    if (!validMode(mode, true))
        return io.fail(QStringLiteral("no product mode is called %1").arg(mode));
    QList<ProjectSettingDataType> types;
    for (const QString& a : qAsConst(args)) {
        const int t = typeOf(a);
        if (t < 0)
            return io.fail(QStringLiteral("no section of the transfer object is called %1").arg(a));
        types.append(ProjectSettingDataType(t));
    }
    if (types.isEmpty())
        types.append(PSDT_All);
    // The password is replaced by the mark before printing, so a dump saved to a file never holds
    // it.
    printJson(io, withPasswordHidden(store()->GetProjectSettingHelperObj(types, mode)));
    return 0;
}

// Needs exactly one FILE besides --mode. The file must parse as a JSON object; an array or a parse
// error fails with exit code 1.
int runLoad(QStringList args, sitool::Io& io)
{
    QString mode = QStringLiteral("All");
    if (!takeOption(args, QStringLiteral("--mode"), mode) || args.size() != 1)
        return io.usage(QStringLiteral("usage: sitool settings load FILE [--mode MODE|All]"));
    if (!validMode(mode, true))
        return io.fail(QStringLiteral("no product mode is called %1").arg(mode));
    QFile file(args.first());
    if (!file.open(QIODevice::ReadOnly))
        return io.fail(QStringLiteral("cannot open %1: %2").arg(args.first(), file.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return io.fail(QStringLiteral("%1 is not a JSON object: %2").arg(args.first(), error.errorString()));
    ProjectSettingHelper* s = store();
    // The store's current password is read before the set, so a "********" in the file restores
    // the password the store already held.
    s->SetProjectSettingHelperObj(withPasswordKept(doc.object(), s->GetSysSettingInfo().password), mode);
    s->SaveUserSetting();
    // Lists the top-level keys of the file, not a check of which sections the store accepted.
    io.out << "loaded " << doc.object().keys().join(QStringLiteral(", ")) << " and saved the user settings\n";
    return 0;
}

// Serves both "model" and "tax", chosen by tax. --mode is required here, and "All" is rejected
// because validMode is called without allowAll.
int runModel(QStringList args, sitool::Io& io, bool tax)
{
    QString mode;
    if (!takeOption(args, QStringLiteral("--mode"), mode) || args.size() != 1 || mode.isEmpty())
        return io.usage(QStringLiteral("usage: sitool settings %1 NAME --mode MODE").arg(tax ? "tax" : "model"));
    if (!validMode(mode, false))
        return io.fail(QStringLiteral("no product mode is called %1").arg(mode));
    ProjectSettingHelper* s = store();
    const QString name = args.first();
    if (!tax) {
        PricingModelInfo info;
        if (!s->GetJjMsInfo(name, info, mode))
            return io.fail(QStringLiteral("mode %1 has no pricing model called %2").arg(mode, name));
        // The single model goes through the map serializer as a one-entry map, and the first
        // element of the result is the model's JSON. The default table header and the latest tax
        // template are then added to it.
        QJsonObject out = ProjectSettingHelper::SaveMapPricingModelObj({{name, info}}).first().toObject();
        out.insert(QStringLiteral("defaultTableHeader"), s->GetDefaultTableHeaderMbMc(name, mode));
        out.insert(QStringLiteral("latestTaxTemplate"), s->GetLatelyGcLxMc(name, mode));
        printJson(io, out);
        return 0;
    }
    TaxTemplateInfo info;
    // The lookup overwrites PTT_None with the tax type it finds for NAME.
    int type = PTT_None;
    if (!s->LocalProTaxTypeAndTaxTemplateInfo(name, info, type, mode))
        return io.fail(QStringLiteral("mode %1 has no tax template called %2").arg(mode, name));
    // The one template is wrapped in a ProTaxTemplateInfo so the list serializer can be reused;
    // its first element is printed.
    ProTaxTemplateInfo one;
    one.eProTaxType = type;
    one.listTaxTmeplateInfo = {info};
    printJson(io, ProjectSettingHelper::SaveProTaxTemplateInfoListObj({one}).first());
    return 0;
}

int runDecimals(QStringList args, sitool::Io& io)
{
    // --user is removed wherever it appears, even after --set.
    const bool user = args.removeAll(QStringLiteral("--user")) > 0;
    QStringList set;
    const int at = args.indexOf(QStringLiteral("--set"));
    if (at >= 0) {
        // Everything after --set is its values. For example, "--set m 2 3" gives unit m, bill
        // decimals 2 and norm decimals 3, while "--set m 2" or a trailing word fails with exit
        // code 2.
        set = args.mid(at + 1);
        args = args.mid(0, at);
        if (set.size() != 3)
            return io.usage(QStringLiteral("--set needs UNIT BILL-DECIMALS NORM-DECIMALS"));
    }
    if (!args.isEmpty())
        return io.usage(QStringLiteral("usage: sitool settings decimals [--user] [--set UNIT QD DE]"));
    if (!set.isEmpty()) {
        // The store's own rule: a unit that is not blank, counts from 0 to its largest.
        QString why;
        if (!ProjectSettingHelper::CheckDecimalReferUnit({set.at(2), set.at(1), set.at(0), QStringLiteral("-1")}, &why))
            return io.usage(QStringLiteral("--set: %1").arg(why));
    }
    ProjectSettingHelper* s = store();
    if (!set.isEmpty()) {
        // The user's own decimals: a unit not listed yet is a new entry.
        BasicSettingsInfo basic = s->GetUserBasicSettingsInfo();
        bool found = false;
        // Every entry with this unit is updated, not only the first.
        for (DecimalReferUnitInfo& d : basic.DecimalReferUnit) {
            if (d.unit == set.at(0)) {
                d.QdDecimals = set.at(1);
                d.DeDecimals = set.at(2);
                found = true;
            }
        }
        if (!found)
            basic.DecimalReferUnit.append({set.at(2), set.at(1), set.at(0), QStringLiteral("-1")});
        s->SetUserBasicSettingsInfo(basic);
        s->SaveUserSetting();
        // The command reports a failure when the entry it appended is still the last one after
        // saving and still carries "-1".
        if (s->GetUserBasicSettingsInfo().DecimalReferUnit.last().xh == QLatin1String("-1") && !found)
            return io.fail(QStringLiteral("the decimals could not be saved (see the log)"));
    }
    QJsonObject doc;
    // Passes true without --user and false with it. Only the BasicSettings.DecimalReferUnit part
    // of the result is printed.
    if (!s->GetBaseDecimalReferUnitDbData(!user, doc, false))
        return io.fail(QStringLiteral("cannot read the decimals database"));
    printJson(io, doc.value(QStringLiteral("BasicSettings")).toObject().value(QStringLiteral("DecimalReferUnit")));
    return 0;
}

// KEY may be followed by up to two libraries. value() gives an empty string for a missing one, and
// CheckAndGetDefaultQdDeK may replace either.
int runLibraries(const QStringList& args, sitool::Io& io)
{
    if (args.isEmpty() || args.size() > 3)
        return io.usage(QStringLiteral("usage: sitool settings libraries KEY [BILL-LIBRARY [NORM-LIBRARY]]"));
    QString bill = args.value(1);
    QString norm = args.value(2);
    ProjectSettingHelper* s = store();
    // A missing library is this command's own one-line answer.
    QLoggingCategory::setFilterRules(QStringLiteral("ProjectSettingHelper.*.debug=false\n"
                                                    "ProjectSettingHelper.Lookups.warning=false"));
    s->CheckAndGetDefaultQdDeK(bill, norm, args.first());
    // Fails only when both libraries are still empty after the lookup; one empty library is
    // printed as an empty line.
    if (bill.isEmpty() && norm.isEmpty())
        return io.fail(QStringLiteral("no library is offered to %1").arg(args.first()));
    io.out << "bill: " << bill << "\nnorm: " << norm << '\n';
    return 0;
}

// The first word picks the subcommand, and the rest goes to it unchanged. No words give an empty
// subcommand and the usage line.
int runSettings(const QStringList& argsIn, sitool::Io& io)
{
    QStringList args = argsIn;
    const QString sub = args.isEmpty() ? QString() : args.takeFirst();
    if (sub == QLatin1String("dump"))
        return runSettingsDump(args, io);
    if (sub == QLatin1String("load"))
        return runLoad(args, io);
    if (sub == QLatin1String("model"))
        return runModel(args, io, false);
    if (sub == QLatin1String("tax"))
        return runModel(args, io, true);
    if (sub == QLatin1String("decimals"))
        return runDecimals(args, io);
    if (sub == QLatin1String("libraries"))
        return runLibraries(args, io);
    return io.usage(QStringLiteral("usage: sitool settings dump|load|model|tax|decimals|libraries ..."));
}

} // namespace

// This synopsis is longer than the help column, so the help lists each form split at " | " on its
// own line, prefixed with "settings". "MODE|All" has no spaces around its bar, so it stays inside
// one form.
SITOOL_COMMAND("settings",
               "settings dump [TYPE...] [--mode MODE|All] | load FILE [--mode MODE] | model NAME --mode MODE | "
               "tax NAME --mode MODE | decimals [--user] [--set UNIT QD DE] | libraries KEY [BILL [NORM]]",
               "the settings store of the application directory: its transfer object, lookups and decimals",
               runSettings)
