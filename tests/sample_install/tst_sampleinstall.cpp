// sitool sample-install and sitool xmdf, run as the real program; the
// installation is checked by an independent reader (Python's json and
// sqlite3) and read back with the library.
#include "ProjectSettingHelper/ProjectSettingHelper.h"
#include "platform/zudera.h"
#include "project_definitions/KalDecryption.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/WorksType.h"

#include "DefinitionFixtures.h"
#include "SitoolRunner.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace ProjectSettingSpace;
using Helper = ProjectSettingHelper;
using deffixtures::Owned;
using sitooltest::Run;
using sitooltest::run;
using sitooltest::sitool;

namespace {

// Turns one of the project's C string path constants into a QString, reading it as UTF-8 so
// non-ASCII characters survive; every path below is built as m_app + z(constant) + file name.
QString z(const char* constant)
{
    return QString::fromUtf8(constant);
}

// Yields an empty QJsonObject both when the file cannot be opened and when its text does not parse
// to a JSON object. Checks such as contains() therefore fail as assertions instead of crashing the
// test.
QJsonObject readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

// QtTest runs these slots in declaration order. Each reader uses the one installation made in
// initTestCase. installingAgainReplaces rewrites that installation, so it comes after the readers,
// and xmdfWriteAndDump still finds the definition files there.
class tst_SampleInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void independentReader();
    void programsRunThere();
    void documentsReadBack();
    void definitionsAndWorksTypes();
    void fieldValuesOfTheParameters();
    void installingAgainReplaces();
    void badArguments_data();
    void badArguments();
    void xmdfWriteAndDump();

private:
    // Owns the scratch directory that holds both the installation ("app") and the xmdf round-trip
    // files ("xmdf"). It is removed when the test object is destroyed.
    QTemporaryDir m_tmp;
    // Path of the installation, set once in initTestCase and read by every later slot.
    QString m_app;
};

void tst_SampleInstall::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_app = m_tmp.filePath("app");
    // A failed QVERIFY in initTestCase makes QtTest skip every other slot, so nothing runs against
    // a partial installation.
    const Run r = sitool({"sample-install", m_app});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(r.out.startsWith("wrote "));
}

void tst_SampleInstall::independentReader()
{
    // The checker script is looked up next to the test binary, not in the installation, so it
    // reads the files without this library.
    const Run r = run(QStringLiteral("/usr/bin/python3"),
                      {QCoreApplication::applicationDirPath() + "/check_installation.py", m_app});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    // The leading space matters: " 0 problems" does not occur in, for example, "10 problems".
    QVERIFY2(r.out.contains(" 0 problems"), qPrintable(r.out));
}

void tst_SampleInstall::programsRunThere()
{
    // The installation holds the programs: its own sitool runs with its own
    // library, and reads files of its own directory.
    const Run r = run(m_app + "/sitool", {"xmdf", "dump", m_app + z(GCSZDir) + "XM_QGQD.xmdf"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject def = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(def.value("mDbChName").toString(), QStringLiteral("2024全国清单库"));
    QCOMPARE(def.value("mDbType").toInt(), 1);
    // These files are checked for existence only, not loaded.
    for (const char* f : {"libSharedInterface.so", "libzudera.so", "libzVev.so", "zTranKal.dll"})
        QVERIFY2(QFileInfo::exists(m_app + "/" + f), f);
}

void tst_SampleInstall::documentsReadBack()
{
    const QJsonObject system = readJson(m_app + z(OptionConfigFilePath));
    BasicSettingsInfo basic;
    Helper::LoadBasicSettingsInfo(system, basic);
    // "BasicSettings" holds the image the settings store makes of the decimals
    // database (the user's table, which has rows); "Decimals" the installation's.
    QCOMPARE(basic.DecimalReferUnit.size(), 3);
    QCOMPARE(basic.DecimalReferUnit.at(0).unit, QStringLiteral("m3"));
    const QJsonArray installed = system.value("Decimals").toArray();
    QCOMPARE(installed.size(), 16);
    QCOMPARE(installed.at(2).toObject().value("unit").toString(), QStringLiteral("m3"));
    // The default-open slots serve the running (default) edition.
    QCOMPARE(basic.MoRenDaKaiSZ[0], QStringLiteral("房屋建筑工程.modx"));
    // The default-open template must exist on disk under the template directory, not only be
    // named.
    QVERIFY(QFileInfo::exists(m_app + z(TemplateProDir) + basic.MoRenDaKaiSZ[0]));
    PanelSettings panel;
    Helper::LoadPanelSettings(system, panel);
    QCOMPARE(panel.colorSetting.PriceList_MarkColor7, QStringLiteral("#000000|#e33f1c"));

    QStringList libraryNames;
    Owned defs;
    // Collects every definition in the installation so that the library names the pricing models
    // refer to can be checked against them.
    const QStringList files = QDir(m_app + z(GCSZDir)).entryList({"*.xmdf"}, QDir::Files);
    for (const QString& f : files)
        QVERIFY(KalDecryption::getInstance()->OpenDataDefInfoCustom(m_app + z(GCSZDir) + f, defs.defs, 0));
    for (const auto* d : qAsConst(defs.defs))
        libraryNames << d->mDbChName;

    // "Qxys" reads the base file name with no suffix; the other modes append their own name, e.g.
    // "Qxjs" reads OptionConfigBcyFilePath + "Qxjs.json".
    for (const QString mode : {"Qxys", "Qxjs", "Qxzcb", "Qxqgc"}) {
        const QString suffix = mode == QLatin1String("Qxys") ? QString() : mode;
        const QJsonObject doc = readJson(m_app + z(OptionConfigBcyFilePath) + suffix + ".json");
        Helper::PricingModelMap models;
        Helper::LoadPricingModelInfo(doc, models);
        QVERIFY2(models.contains("24清单计价(2020定额)一般计税"), qPrintable(mode));
        QCOMPARE(models.value("24清单计价(2020定额)一般计税").strPricingCategory, QStringLiteral("清单计价"));
        // Every library a model names is a definition, every template names a model.
        for (const PricingModelInfo& m : qAsConst(models)) {
            // A model may leave its list library empty, but its quota library must always name a
            // loaded definition.
            QVERIFY2(m.strListLibrary.isEmpty() || libraryNames.contains(m.strListLibrary), qPrintable(m.strModeName));
            QVERIFY2(libraryNames.contains(m.strQuotaLibrary), qPrintable(m.strModeName));
        }
        QList<ProTaxTemplateInfo> taxes;
        Helper::LoadProTaxTemplateInfo(doc, taxes);
        // The three groups are indexed by template type, and only PTT_General is required to be
        // non-empty.
        QCOMPARE(taxes.size(), 3);
        QVERIFY(!taxes.at(PTT_General).listTaxTmeplateInfo.isEmpty());
        for (const ProTaxTemplateInfo& t : qAsConst(taxes)) {
            for (const TaxTemplateInfo& info : t.listTaxTmeplateInfo)
                QVERIFY2(models.contains(info.strPricingModel), qPrintable(info.strTemplateName));
        }
        CreateProTemplate create;
        Helper::LoadCreateProTemplate(doc, create);
        QCOMPARE(create.strSzDq, QStringLiteral("市区"));
        // The user document is loaded into the same struct after the installation's, so its
        // strSzDq replaces the earlier value.
        Helper::LoadCreateProTemplate(readJson(m_app + z(UserOptionConfigBcyFilePath) + suffix + ".json"), create);
        QCOMPARE(create.strSzDq, QStringLiteral("县城、镇"));
        TemplateConfigInfo templates;
        Helper::LoadTemplateConfigInfo(doc, templates);
        // Only the Qxzcb document carries zcb templates; every other mode must have none.
        QCOMPARE(templates.zcbTjpzListTemplateInfo.isEmpty(), mode != QLatin1String("Qxzcb"));
    }

    SysSettingInfo sys;
    Helper::ReadJsonSysSettingInfo(readJson(m_app + z(SystemSetConfigFilePath)), sys);
    QCOMPARE(sys.listQuickMenuItemsState.size(), 6);
    Helper::WhContentMap wh;
    Helper::LoadWHContent(readJson(m_app + z(SjWhFilePath)), wh);
    QCOMPARE(wh.size(), 3);
    QCOMPARE(wh.value("川建造价发〔2023〕15号").zzsTz.dXxZzs, 9.0);
    QCOMPARE(Helper::LoadMoBanList(readJson(m_app + z(JLMoBanConfigFilePath))).size(), 2);
}

void tst_SampleInstall::definitionsAndWorksTypes()
{
    auto* kal = KalDecryption::getInstance();
    Owned all;
    const QStringList files = QDir(m_app + z(GCSZDir)).entryList({"*.xmdf"}, QDir::Files);
    // Counting happens before the virtual check, so a virtual definition is still included in bill
    // or norm.
    QCOMPARE(files.size(), 8);
    for (const QString& f : files)
        QVERIFY(kal->OpenDataDefInfoCustom(m_app + z(GCSZDir) + f, all.defs, 0));
    int bill = 0, norm = 0, virtualDbs = 0;
    for (const auto* d : qAsConst(all.defs)) {
        bill += d->mDbType == 1;
        norm += d->mDbType == 2;
        if (d->IsVirutalDataBase()) {
            ++virtualDbs;
            continue;
        }
        // A physical library's file is one of the installed databases.
        QVERIFY2(QFileInfo::exists(d->getDataBasePath(m_app + z(C_Database_Dir))), qPrintable(d->mDbEnName));
        // Probes one known code per kind: a bill code for type 1, a norm code otherwise.
        QVERIFY(d->GetSpecialInfoByCode(d->mDbType == 1 ? "010101001" : "A1-1"));
    }
    QCOMPARE(bill, 3);
    QCOMPARE(norm, 5);
    QCOMPARE(virtualDbs, 1);

    const QStringList dirs{"GcszYs/", "GcszJs/", "GcszZcb/", "GcszQgc/"};
    for (const QString& d : dirs) {
        const QString path = m_app + z(GCSZDir) + d + "WorksType.DAT";
        Owned unchecked, checked;
        // Reading with an empty definition list and with all definitions must give the same count,
        // so checking against the definitions drops no works type.
        QVERIFY(kal->OpenWorksType({}, path, unchecked.works));
        QVERIFY(kal->OpenWorksType(all.defs, path, checked.works));
        QVERIFY(unchecked.works.size() >= 6);
        QCOMPARE(checked.works.size(), unchecked.works.size());
    }
}

void tst_SampleInstall::fieldValuesOfTheParameters()
{
    // The reading of the settings store: ids from MASTER, then one file each.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "master");
    db.setDatabaseName(m_app + z(C_Database_Dir) + "MASTER" + z(C_Db_Sqlite_Suffix));
    QVERIFY(db.open());
    for (const char* name : {"所在地区", "地点类别", "规费取费类别"}) {
        QSqlQuery q(db);
        // The Id found for each parameter name becomes the suffix of that parameter's value file.
        QVERIFY(q.exec(QStringLiteral("select Id from main.Programersys where Name = '%1';").arg(name)));
        QVERIFY2(q.next(), name);
        QList<FieldValueContent> values;
        const QString path = m_app + z(GCSZDir) + z(SysFieldDefineValueFileProfix) + q.value(0).toString();
        QVERIFY2(Helper::ReadContents(path, values) >= 3, name);
        // The first value read from the file must carry the same id as the MASTER row it came
        // from.
        QCOMPARE(values.first().GetSysId(), q.value(0).toString());
    }
    QSqlQuery schemes(db);
    // Takes the first scheme, ordered by deksx descending then by bh compared as a number. That
    // scheme's faid must have at least one scope row.
    QVERIFY(schemes.exec("SELECT * FROM xm_jfsz_zt ORDER BY deksx desc, CAST(bh AS REAL) ASC "));
    QVERIFY(schemes.next());
    QSqlQuery scope(db);
    QVERIFY(scope.exec(QStringLiteral("SELECT * FROM xm_jfsz_zt_fwdy where id=%1 ORDER BY id ASC")
                           .arg(schemes.value("faid").toInt())));
    QVERIFY(scope.next());
    db.close();
    // The last QSqlDatabase handle is dropped before removeDatabase; otherwise Qt warns that the
    // connection is still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("master");
}

void tst_SampleInstall::installingAgainReplaces()
{
    const QString file = m_app + z(OptionConfigFilePath);
    QFile f(file);
    // The settings file is overwritten with text that is not JSON; the reinstall must write a
    // complete document in its place.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("damaged");
    f.close();
    const Run r = sitool({"sample-install", m_app, "--area", "JL"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(readJson(file).contains("BasicSettings"));
    QFile area(m_app + "/cfg/area.ini");
    QVERIFY(area.open(QIODevice::ReadOnly));
    QVERIFY(area.readAll().contains("code=JL"));
    area.close();
    // Files ending in .part must not be left behind in the database directory after installing.
    QVERIFY(QDir(m_app + z(C_Database_Dir)).entryList({"*.part"}).isEmpty());

    // Installing again without an area makes the default edition: the file
    // naming JL is gone.
    const Run plain = sitool({"sample-install", m_app});
    QVERIFY2(plain.exitCode == 0, qPrintable(plain.err));
    // exists() checks the path on disk again, so the closed QFile still reports that the area file
    // was removed.
    QVERIFY(!area.exists());
}

void tst_SampleInstall::badArguments_data()
{
    // Usage errors are expected to exit with 2; a dump of a file that does not exist exits with 1.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no directory") << QStringList{"sample-install"} << 2;
    QTest::newRow("two directories") << QStringList{"sample-install", "a", "b"} << 2;
    QTest::newRow("area without code") << QStringList{"sample-install", "a", "--area"} << 2;
    QTest::newRow("unknown area") << QStringList{"sample-install", "a", "--area", "XX"} << 2;
    QTest::newRow("empty area") << QStringList{"sample-install", "a", "--area", ""} << 2;
    QTest::newRow("empty directory") << QStringList{"sample-install", ""} << 2;
    QTest::newRow("xmdf without subcommand") << QStringList{"xmdf"} << 2;
    QTest::newRow("xmdf dump without file") << QStringList{"xmdf", "dump"} << 2;
    QTest::newRow("xmdf dump of a missing file") << QStringList{"xmdf", "dump", "/nonexistent/x.xmdf"} << 1;
}

void tst_SampleInstall::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    // Run in an empty folder, which must stay empty.
    QTemporaryDir cwd;
    // Uses the built binary with an empty temporary directory as the working directory, so
    // relative paths such as "a" would be created there.
    const Run r = run(QStringLiteral(SITOOL_BIN), args, QByteArray(), cwd.path());
    QCOMPARE(r.exitCode, exitCode);
    // Each failure must print exactly one line to stderr.
    QCOMPARE(r.err.count('\n'), 1);
    // The listing includes hidden entries, so no stray file of any kind may be created.
    QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void tst_SampleInstall::xmdfWriteAndDump()
{
    // Kept outside the installation so these writes do not change the files the other slots read.
    const QString dir = m_tmp.filePath("xmdf");
    QVERIFY(QDir().mkpath(dir));
    const Run dumped = sitool({"xmdf", "dump", m_app + z(GCSZDir) + "DE_SC20.xmdf"});
    QCOMPARE(dumped.exitCode, 0);
    QFile json(dir + "/def.json");
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write(dumped.out.toUtf8());
    json.close();
    const Run written = sitool({"xmdf", "write", dir + "/def.json", dir + "/copy.xmdf"});
    QVERIFY2(written.exitCode == 0, qPrintable(written.err));
    const Run again = sitool({"xmdf", "dump", dir + "/copy.xmdf"});
    // Dump, write, then dump again must give the same text, so the write keeps every field that
    // dump shows.
    QCOMPARE(again.out, dumped.out);

    // Works types go the same way, from a JSON array.
    const Run works = sitool({"xmdf", "dump", m_app + z(GCSZDir) + "GcszYs/WorksType.DAT"});
    QCOMPARE(works.exitCode, 0);
    // A works-type file dumps as a JSON array, whereas a definition dumps as a single object.
    QVERIFY(QJsonDocument::fromJson(works.out.toUtf8()).isArray());
    QFile worksJson(dir + "/works.json");
    QVERIFY(worksJson.open(QIODevice::WriteOnly));
    worksJson.write(works.out.toUtf8());
    worksJson.close();
    QCOMPARE(sitool({"xmdf", "write", dir + "/works.json", dir + "/WorksType.DAT"}).exitCode, 0);
    QCOMPARE(sitool({"xmdf", "dump", dir + "/WorksType.DAT"}).out, works.out);

    // Input that is not JSON leaves the target alone.
    QFile bad(dir + "/bad.json");
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("{not json");
    bad.close();
    const Run refused = sitool({"xmdf", "write", dir + "/bad.json", dir + "/copy.xmdf"});
    QCOMPARE(refused.exitCode, 1);
    // copy.xmdf was written earlier in this slot; after the refused write it still dumps exactly
    // as before.
    QCOMPARE(sitool({"xmdf", "dump", dir + "/copy.xmdf"}).out, dumped.out);
}

QTEST_GUILESS_MAIN(tst_SampleInstall)
#include "tst_sampleinstall.moc"
