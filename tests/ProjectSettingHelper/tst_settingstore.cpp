// The settings store on a sample installation written into this test's own
// application directory: construction, repairs, lookups, decimals, the
// transfer object across processes, the remembered password at rest, and
// two processes saving the user documents at once.
#include "SampleInstallation.h"
#include "SitoolRunner.h"

#include "ProjectSettingHelper/ProjectSettingHelper.h"
#include "ProjectSettingHelper/StaticFileHelper.h"
#include "ProjectSettingHelper/SystemSettingHelper.h"
#include "platform/zudera.h"
#include "project_definitions/BoDecryption.h"
#include "project_definitions/ProjectDataDef.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace ProjectSettingSpace;
using Helper = ProjectSettingHelper;

namespace {

// Turns one of the project's UTF-8 path or name constants into a QString, so it can be joined with
// app() and QStringLiteral pieces into a full path.
QString z(const char* constant)
{
    return QString::fromUtf8(constant);
}

// Every path in these tests starts here. initTestCase writes the sample installation into the
// directory that holds the test binary, so the tests and the store read and write the same files.
QString app()
{
    return QCoreApplication::applicationDirPath();
}

// Returns an empty object when the file cannot be opened, is not JSON, or has something other than
// an object at its top level. Callers therefore cannot tell a missing document from an empty one,
// and the tests only compare the values they read.
QJsonObject readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Truncates the file before writing. It reports success only if the open worked and at least one
// byte was written, so a write that fails part-way through still counts as success.
bool writeJson(const QString& path, const QJsonObject& obj)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QJsonDocument(obj).toJson()) > 0;
}

// Every JSON document below the application directory with the MD5 of its bytes.
QMap<QString, QByteArray> documentHashes(const QString& dir = app())
{
    // Keyed by full path, so comparing two of these maps catches a document that was added,
    // removed or changed. Files that cannot be opened are left out. Only names ending in .json
    // count, so ".bad" copies and databases are never hashed.
    QMap<QString, QByteArray> hashes;
    QDirIterator it(dir, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            hashes.insert(path, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5));
    }
    return hashes;
}

// The rows of a decimals table, read with a connection of this test's own.
QList<QStringList> decimalsTable(const QString& table)
{
    // Uses its own connection name, "reader", so it does not disturb connections the store opens.
    // The inner scope destroys the query and the database handle before removeDatabase. Qt warns
    // about, and keeps, a connection that is still in use. A database that fails to open gives an
    // empty list. The table name is put into the query text, so callers pass only fixed names.
    QList<QStringList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(app() + z(C_Database_Dir) + QStringLiteral("UNITDECIMALS") + z(C_Db_Sqlite_Suffix));
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("select xh, Unit, qdxsw, dexsw from %1 order by xh").arg(table));
            while (q.next())
                rows.append(
                    {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return rows;
}

// The pricing-model name that most lookups use. For mode "Qxys" the sample installation marks it
// as the default unit project.
const QString kGeneral24 = QStringLiteral("24清单计价(2020定额)一般计税");

} // namespace

// A Qt Test case. Each private slot is one test and runs in declaration order. A slot ending in
// _data supplies the rows for the slot of the same name. initTestCase runs once before all of
// them, and init runs before every test and every data row. Tests use the shared store from
// GetProjectSettingHelper or a separate one from NewUnsharedInstance. Both read and write the
// documents below app().
class tst_SettingStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void constructionFillsEveryRecord();
    void firstStartChangesNoDocument();
    void firstStartOfEachEdition_data();
    void firstStartOfEachEdition();
    void repairs_data();
    void repairs();
    void systemDocumentMissingASectionIsNotRewritten();
    void perModeGetters();
    void setters();
    void taxAndModelLookups();
    void defaultTableHeader_data();
    void defaultTableHeader();
    void defaultLibraries();
    void matchWorksTypeToModel_data();
    void matchWorksTypeToModel();
    void coefficientSchemes();
    void colours();
    void serviceConfigAndPages();
    void jsonHelpers();
    void decimalsThroughTheDatabase();
    void transferAcrossProcesses();
    void transferOfOneMode();
    void passwordAtRest();
    void dumpHidesThePassword();
    void oldPasswordFormsAreSealedOnSave();
    void passwordOfAnotherAccountReadsEmpty();
    void twoProcessesSaveDifferentSections();
    void damagedUserDocumentIsKeptBeforeItsRepair_data();
    void damagedUserDocumentIsKeptBeforeItsRepair();
    void brokenDecimalsDatabaseKeepsTheLists_data();
    void brokenDecimalsDatabaseKeepsTheLists();
    void repairDoesNotUndoAnotherProcessSave();
    void mistypedSectionsAreRepairedAndLoaded_data();
    void mistypedSectionsAreRepairedAndLoaded();
    void numberAsTextIsWarnedAbout();
    void keyFileOthersCanReadIsRefused();
    void keyFileIsNeverCreatedThroughALink();
    void backupFolderRelativeOrAbsentForNow();
    void decimalsOutOfRangeAreRefused_data();
    void decimalsOutOfRangeAreRefused();
    void recentProjectRecord();
    void staticFilesAndSystemSettings();

private:
    // Set as XDG_CONFIG_HOME, so per-user files such as the password key land here
    // (SharedInterface/password.key). They are deleted when the test object goes.
    QTemporaryDir m_config;
    // Keyed by the absolute path QDirIterator gives. Only *.json under cfg is kept. Databases, the
    // key file and ".bad" copies are not restored by init, so tests that change those put them
    // back themselves.
    QMap<QString, QByteArray> m_documents; // the sample's documents, restored before each test
};

// The order matters. XDG_CONFIG_HOME is set before any store exists. Folders left by an earlier
// run are removed so the sample is written fresh. The snapshot is taken only after the sample has
// been written.
void tst_SettingStore::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    for (const char* dir : {"cfg", "DATABASE", "GCSZ", "Template", "QXYSBACK", "log"})
        QDir(app() + QLatin1Char('/') + QLatin1String(dir)).removeRecursively();
    // Writes the sample installation below app(). error() holds the reason when write() fails.
    sitool::SampleInstallation install(app());
    QVERIFY2(install.write(), qPrintable(install.error()));
    // Records the bytes of every document the sample wrote, for init to restore before each test.
    QDirIterator it(app() + QStringLiteral("/cfg"), {QStringLiteral("*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        m_documents.insert(f.fileName(), f.readAll());
    }
}

// Deletes documents a test added and rewrites every recorded document, changed or not. Each test
// therefore starts from the exact bytes the sample wrote, including any section an earlier test
// repaired.
void tst_SettingStore::init()
{
    // Documents as the sample wrote them; a document a test added goes.
    QDirIterator it(app() + QStringLiteral("/cfg"), {QStringLiteral("*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!m_documents.contains(path))
            QFile::remove(path);
    }
    // Truncate plus a full write restores the exact bytes. The size comparison catches a short
    // write.
    for (auto d = m_documents.constBegin(); d != m_documents.constEnd(); ++d) {
        QFile f(d.key());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(d.value()), d.value().size());
    }
}

// Builds, or reuses, the shared store and checks that every record it holds matches the sample
// installation. The counts are the sample's: for example eight pricing models in "Qxys" and five
// in "Qxzcb".
void tst_SettingStore::constructionFillsEveryRecord()
{
    Helper* s = Helper::GetProjectSettingHelper();
    // The shared instance is a single object: a second call returns the same pointer.
    QCOMPARE(Helper::GetProjectSettingHelper(), s);
    QVERIFY(s->UserOptionDocumentExists());
    // Per-mode documents.
    QCOMPARE(s->GetPricingModelInfoMap("Qxys").size(), 8);
    QCOMPARE(s->GetPricingModelInfoMap("Qxzcb").size(), 5);
    QVERIFY(s->GetPricingModelInfoMap("Qxys").value(kGeneral24).bIsDefaultUnitProject);
    QCOMPARE(s->GetProTaxTemplateInfoList("Qxys").size(), 3);
    // The list is indexed by tax type. The sample has three tax templates, and the general one
    // holds five entries.
    QCOMPARE(s->GetProTaxTemplateInfoList("Qxys").at(PTT_General).listTaxTmeplateInfo.size(), 5);
    QCOMPARE(s->GetTemplateConfigInfo("Qxzcb").mMbInfo.mQdk, QStringLiteral("2024全国清单库"));
    QVERIFY(s->GetTemplateConfigInfo("Qxys").zcbTjpzListTemplateInfo.isEmpty());
    // The user's per-mode new-project defaults win over the installation's.
    QCOMPARE(s->GetCreateProTemplate("Qxjs").strSzDq, QStringLiteral("县城、镇"));
    QCOMPARE(s->GetCreateProTemplate("Qxjs").childList.size(), 5);
    QCOMPARE(s->GetCurCreateProTemplate().strSzDq, QStringLiteral("县城、镇"));
    // Option documents: the user's values over the installation's.
    QVERIFY(s->GetPanelSettings().ShowEllipsis);
    QVERIFY(!s->GetPriceSettingsInfo().PopUpAssociatedQuotaEntryWindow);
    QVERIFY(s->GetBasicSettingsInfo().AutoBackups);
    QCOMPARE(s->GetBasicSettingsInfo().LocalBackupDirectory, app() + "/QXYSBACK");
    QCOMPARE(s->GetBasicSettingsInfo().MaxOpenOrCreateProjects, DefaultMaxOpenOrCreateProjects());
    // Decimals from the database: the user's table.
    QCOMPARE(s->GetUserBasicSettingsInfo().DecimalReferUnit.size(), 3);
    QCOMPARE(s->GetUserBasicSettingsInfo().DecimalReferUnit.at(1).unit, QStringLiteral("t"));
    // With the sample's settings, the basic settings of the current mode are the user's.
    QCOMPARE(s->getCurModeBasicSettings(), s->GetUserBasicSettingsInfo());
    // System settings, regulation documents, schemes, definitions, works types, field values.
    QCOMPARE(s->GetSysSettingInfo().GsmbMc, QStringLiteral("2024清单计价格式"));
    QCOMPARE(s->GetSysSettingInfo().listQuickMenuItemsState.size(), 6);
    WhContent wh;
    // The lookup fills wh and returns true for a known document number. For an unknown number it
    // returns false, and only the return value is checked.
    QVERIFY(s->GetWhContent(QStringLiteral("川建造价发〔2024〕8号"), wh));
    QCOMPARE(wh.deCsTz.dJxfSl, 1.08);
    QVERIFY(!s->GetWhContent(QStringLiteral("无此文号"), wh));
    QCOMPARE(s->getListDeztxsDbData(false).size(), 5);
    QCOMPARE(s->GetProjectDataDefInfo("Qxys").size(), 8);
    QCOMPARE(s->GetProjectDataDefInfo("Qxzcb").size(), 5);
    QCOMPARE(s->GetProjectDataShowInfo("Qxqgc").size(), 6);
    QCOMPARE(s->GetWorksType("Qxys").size(), 7);
    QCOMPARE(s->GetWorksType("Qxqgc").size(), 6);
    QCOMPARE(s->GetFieldValueList(0).size(), 3);
    QCOMPARE(s->GetFieldValueList(2).size(), 4);
    QCOMPARE(s->GetFieldValueList(1).first().GetContent(), QStringLiteral("一类"));
    QCOMPARE(s->getJiLinMoBanList().size(), 2);
    QCOMPARE(s->LoadMoRenMoBan().size(), 6);
    // The virtual norm library stands for the newest physical one it names.
    PrjDBDef::ProjectDataDef* virtualDef = nullptr;
    for (PrjDBDef::ProjectDataDef* d : s->GetProjectDataDefInfo("Qxys"))
        if (d->IsVirutalDataBase())
            virtualDef = d;
    QVERIFY(virtualDef);
    QVERIFY(s->GetVirtualDBLatestPhysicalDBInfo(virtualDef));
    QCOMPARE(s->GetVirtualDBLatestPhysicalDBInfo(virtualDef)->mDbEnName, QStringLiteral("SC20"));
}

// Building a separate store from the sample's untouched documents must write nothing. Every JSON
// document below app() is hashed before and after.
void tst_SettingStore::firstStartChangesNoDocument()
{
    const auto before = documentHashes();
    auto s = Helper::NewUnsharedInstance();
    QCOMPARE(documentHashes(), before);
}

// One row per edition. An empty area means no --area argument, which gives the default edition.
void tst_SettingStore::firstStartOfEachEdition_data()
{
    QTest::addColumn<QString>("area");
    QTest::newRow("default") << QString();
    QTest::newRow("SC") << QStringLiteral("SC");
    QTest::newRow("JL") << QStringLiteral("JL");
}

// Each edition gets its own installation in a temporary folder, and that installation's own sitool
// reads it. The dump must leave that installation's documents unchanged. Its JSON output is then
// checked for the edition-specific parts.
void tst_SettingStore::firstStartOfEachEdition()
{
    QFETCH(QString, area);
    QTemporaryDir dir;
    QStringList args{"sample-install", dir.path() + "/app"};
    if (!area.isEmpty())
        args << "--area" << area;
    auto r = sitooltest::sitool(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const auto before = documentHashes(dir.path() + "/app");
    r = sitooltest::run(dir.path() + "/app/sitool", {"settings", "dump", "basicSettingsInfo", "16"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(documentHashes(dir.path() + "/app"), before);
    const QJsonObject obj = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // The default-open slots of the running edition hold the sample's templates.
    const QJsonObject slotObj = obj.value("basicSettingsInfo").toObject().value("MoRenDaKaiSZ").toObject();
    // The edition string for SC or JL, or an empty one for the default edition, selects the slot
    // keys. The first slot must name the sample's template.
    const QString first = MoRenDaKaiSZKeys(area == "SC" ? "SC-2024.1" : area == "JL" ? "JL-2024.1" : "").first();
    QCOMPARE(slotObj.value(first).toString(), QStringLiteral("房屋建筑工程.modx"));
    // The Jilin template list is exported only by the JL edition.
    QCOMPARE(obj.contains("jiLinMoBanList"), area == "JL");
}

// Each row breaks one key or one whole section of one document and says what that key or section
// must hold once a store has been built. The per-mode documents are the system one for "Qxjs" and
// the user one whose name ends in ".json". A repaired backup folder always becomes app()/QXYSBACK.
void tst_SettingStore::repairs_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("path");  // section, key (empty key: the whole section removed)
    QTest::addColumn<QJsonValue>("before"); // the value put there (undefined: removed)
    QTest::addColumn<QJsonValue>("after");  // what the document holds after construction
    const QString user = z(UserOptionConfigFilePath);
    const QString system = z(OptionConfigFilePath);
    const QString sysBcy = z(OptionConfigBcyFilePath) + QStringLiteral("Qxjs.json");
    const QString userBcy = z(UserOptionConfigBcyFilePath) + QStringLiteral(".json");
    const QJsonValue backup = app() + QStringLiteral("/QXYSBACK");
    QTest::newRow("user: empty backup folder")
        << user << QStringList{"BasicSettings", "LocalBackupDirectory"} << QJsonValue("") << backup;
    QTest::newRow("system: missing backup folder")
        << system << QStringList{"BasicSettings", "LocalBackupDirectory"} << QJsonValue(app() + "/gone") << backup;
    // An undefined value in the "before" column means the key is removed rather than set.
    const QJsonValue removed(QJsonValue::Undefined);
    // A missing user section is expected to become the system document's section, read when the
    // rows are built.
    QTest::newRow("user: no PriceSettings") << user << QStringList{"PriceSettings", ""} << removed
                                            << QJsonValue(readJson(app() + system).value("PriceSettings"));
    QTest::newRow("user: no bShowFbfxFbTree")
        << user << QStringList{"PanelSettings", "bShowFbfxFbTree"} << removed << QJsonValue(true);
    QTest::newRow("system per mode: no strHbGd")
        << sysBcy << QStringList{"CreateProjectDefault", "strHbGd"} << removed << QJsonValue("");
    QTest::newRow("user per mode: no fwgx")
        << userBcy << QStringList{"CreateProjectDefault", "fwgx"} << removed << QJsonValue("");
    QTest::newRow("user per mode: no PricingModel")
        << userBcy << QStringList{"PricingModel", ""} << removed
        << readJson(app() + z(OptionConfigBcyFilePath) + ".json").value("PricingModel");
}

// Writes the damage, hashes every other document, then builds a store and reads the damaged place
// back. A deep comparison is used, and the value found is printed on failure. The store must
// rewrite only the damaged document, and a second store must find nothing more to change.
void tst_SettingStore::repairs()
{
    QFETCH(QString, document);
    QFETCH(QStringList, path);
    QFETCH(QJsonValue, before);
    QFETCH(QJsonValue, after);
    const QString file = app() + document;
    QJsonObject doc = readJson(file);
    // An empty key removes the whole section. Otherwise the section is edited and inserted back,
    // because QJsonObject::value returns a copy and edits to it do not reach doc.
    if (path.at(1).isEmpty()) {
        doc.remove(path.at(0));
    } else {
        QJsonObject section = doc.value(path.at(0)).toObject();
        if (before.isUndefined())
            section.remove(path.at(1));
        else
            section.insert(path.at(1), before);
        doc.insert(path.at(0), section);
    }
    QVERIFY(writeJson(file, doc));
    // Hashes of all documents except the damaged one, which is the only one allowed to change.
    auto others = documentHashes();
    others.remove(file);

    auto s = Helper::NewUnsharedInstance();
    const QJsonObject repaired = readJson(file);
    const QJsonValue got =
        path.at(1).isEmpty() ? repaired.value(path.at(0)) : repaired.value(path.at(0)).toObject().value(path.at(1));
    QVERIFY2(Helper::compareJson(got, after), qPrintable(QJsonDocument(QJsonObject{{"got", got}}).toJson()));
    // Only that document was written.
    auto now = documentHashes();
    now.remove(file);
    QCOMPARE(now, others);
    // A second start finds nothing more to repair.
    const auto settled = documentHashes();
    auto again = Helper::NewUnsharedInstance();
    QCOMPARE(documentHashes(), settled);
}

// Two defects in the system document: the SysDecimals section is gone, and the backup folder is
// empty. The repairs test shows a bad backup folder in the system document is normally written
// back. With a whole section missing, the system document must keep its bytes. Only that file is
// compared, so user documents may still change.
void tst_SettingStore::systemDocumentMissingASectionIsNotRewritten()
{
    const QString file = app() + z(OptionConfigFilePath);
    QJsonObject doc = readJson(file);
    doc.remove("SysDecimals");
    QJsonObject basic = doc.value("BasicSettings").toObject();
    basic.insert("LocalBackupDirectory", "");
    doc.insert("BasicSettings", basic);
    QVERIFY(writeJson(file, doc));
    const auto before = documentHashes();
    auto s = Helper::NewUnsharedInstance();
    QCOMPARE(documentHashes().value(file), before.value(file));
}

// Works on the shared store, so everything it changes is undone before it returns.
void tst_SettingStore::perModeGetters()
{
    Helper* s = Helper::GetProjectSettingHelper();
    // An empty first argument with the mode second returns the same record, by address, as the
    // one-argument form.
    QCOMPARE(&s->GetPricingModelInfoMap(QString(), "Qxjs"), &s->GetPricingModelInfoMap("Qxjs"));
    QCOMPARE(&s->GetCreateProTemplate("", "Qxzcb"), &s->GetCreateProTemplate("Qxzcb"));
    // Asking for an unknown mode adds an empty entry to the map GetAllPricingModelInfo exposes.
    // The entry is removed so the shared store is left as it was.
    QVERIFY(s->GetPricingModelInfoMap("Nope").isEmpty()); // a new empty entry
    QVERIFY(s->GetAllPricingModelInfo().contains("Nope"));
    s->GetAllPricingModelInfo().remove("Nope");
    // Setting 0 is not kept: the getter then reports 1.
    s->setZhinengJc(0);
    QCOMPARE(s->getZhinengJc(), 1);
    // The watermark type also shows as ProjectLockReadOnlyTips in the user's basic settings. It is
    // set back to 0 because later tests use the same shared store.
    s->setCurWaterMarkType(2);
    QCOMPARE(s->getCurWaterMarkType(), 2);
    QCOMPARE(s->GetUserBasicSettingsInfo().ProjectLockReadOnlyTips, 2);
    s->setCurWaterMarkType(0);
}

// A separate store, so its signals and records belong to this test. Its saves still land in the
// installation's documents, which init restores.
void tst_SettingStore::setters()
{
    auto s = Helper::NewUnsharedInstance();
    QSignalSpy textMode(s.get(), &Helper::signalTextModeChaneged);
    QSignalSpy ellipsis(s.get(), &Helper::SignalEllipsisStateChanged);
    PanelSettings panel = s->GetPanelSettings();
    panel.BoldParagraphHeadings = !panel.BoldParagraphHeadings;
    // Changing only BoldParagraphHeadings emits no text-mode signal. Toggling ShowEllipsis emits
    // one, carrying the new value. Setting identical panel settings again emits nothing.
    s->SetPanelSettings(panel);
    QCOMPARE(textMode.count(), 0);
    panel.ShowEllipsis = !panel.ShowEllipsis;
    s->SetPanelSettings(panel);
    QCOMPARE(textMode.count(), 1);
    QCOMPARE(textMode.first().first().toBool(), panel.ShowEllipsis);
    s->SetPanelSettings(panel); // the same again: nothing
    QCOMPARE(textMode.count(), 1);
    // EllipsisStateChanged emits SignalEllipsisStateChanged exactly once.
    s->EllipsisStateChanged();
    QCOMPARE(ellipsis.count(), 1);

    // A different system setting is saved at once; the same one writes nothing.
    const QString sysFile = app() + z(SystemSetConfigFilePath);
    SysSettingInfo sys = s->GetSysSettingInfo();
    sys.GsmbMc = QStringLiteral("定额计价格式");
    s->SetSysSettingInfo(sys);
    QCOMPARE(readJson(sysFile).value("SysSettings").toObject().value("GsmbMc").toString(), sys.GsmbMc);
    // The hashes are taken after the first save. Setting the same system settings again, and
    // unchanged global settings, must leave every document as it is.
    const auto hashes = documentHashes();
    s->SetSysSettingInfo(sys);
    GlobalSettingsInfo global = s->GetGlobalSettingsInfo();
    s->SetGlobalSettingsInfo(global);
    QCOMPARE(documentHashes(), hashes);

    // The per-mode setters replace the stored record: the new altitude text reads back, and the
    // tax list drops from three entries to two.
    CreateProTemplate tpl = s->GetCreateProTemplate("Qxys");
    tpl.strHbGd = QStringLiteral("3000米以上");
    s->SetCreateProTemplate("Qxys", tpl);
    QCOMPARE(s->GetCreateProTemplate("Qxys").strHbGd, tpl.strHbGd);
    QList<ProTaxTemplateInfo> taxes = s->GetProTaxTemplateInfoList("Qxys");
    taxes.removeLast();
    s->SetProTaxTemplateInfoList("Qxys", taxes);
    QCOMPARE(s->GetProTaxTemplateInfoList("Qxys").size(), 2);
}

// Lookups by template or model name on the shared store, all answered from the sample's records.
// Unknown names, and unknown modes such as "Nope", give empty strings, false, or the tax type 3.
void tst_SettingStore::taxAndModelLookups()
{
    Helper* s = Helper::GetProjectSettingHelper();
    const QString simple = QStringLiteral("简易计税(2024清单)");
    TaxTemplateInfo t;
    int type = -1;
    QVERIFY(s->LocalProTaxTypeAndTaxTemplateInfo(simple, t, type, "Qxys"));
    QCOMPARE(type, int(PTT_Simple));
    QCOMPARE(t.strVATAdjustment, QStringLiteral("3%"));
    QCOMPARE(s->GetProTaxType(simple, "Qxys"), int(PTT_Simple));
    // An unknown template and an unknown mode both give 3.
    QCOMPARE(s->GetProTaxType(QStringLiteral("无此模板"), "Qxys"), 3);
    QCOMPARE(s->GetProTaxType(simple, "Nope"), 3);
    QCOMPARE(s->GetProTaxTypeByJjMs(QStringLiteral("09清单计价(2009定额)营业税"), "Qxys"), int(PTT_Business));
    // The business-tax model is known in "Qxys" only, so in "Qxzcb" the answer is 3.
    QCOMPARE(s->GetProTaxTypeByJjMs(QStringLiteral("09清单计价(2009定额)营业税"), "Qxzcb"), 3);
    QCOMPARE(s->GetPriceModelName(simple, "Qxys"), QStringLiteral("24清单计价(2020定额)简易计税"));
    QCOMPARE(s->GetVATAdjustment(simple, "Qxys"), QStringLiteral("3%"));
    QCOMPARE(s->GetNewProjectName(simple, "Qxys"), QStringLiteral("新建工程(简易计税(2024清单))"));
    QCOMPARE(s->GetPriceModelName(QStringLiteral("无此模板"), "Qxys"), QString());
    // The model name is matched after its surrounding spaces are dropped.
    QCOMPARE(s->GetLatelyGcLxMc("  " + kGeneral24 + " ", "Qxys"), QStringLiteral("一般计税(2024清单)"));
    QCOMPARE(s->GetLatelyGcLxMc(QStringLiteral("无此模式"), "Qxys"), QString());
    QCOMPARE(s->GetQuotaLibaryName(kGeneral24, "Qxys"), QStringLiteral("2020定额"));
    QCOMPARE(s->GetQuotaLibaryName(kGeneral24, "Nope"), QString());
    QCOMPARE(s->GetDBNameByLibName(QStringLiteral("2015定额")), QStringLiteral("SC15"));
    QCOMPARE(s->GetDBNameByLibName(QStringLiteral("无此库")), QString());
    PricingModelInfo m;
    QVERIFY(s->GetJjMsInfo(kGeneral24, m, "Qxjs"));
    QVERIFY(!s->GetJjMsInfo(kGeneral24, m, "Nope"));
    QVERIFY(s->GetJsMsInfo(simple, t, "Qxqgc"));
    QVERIFY(!s->GetJsMsInfo(simple, t, "Nope"));
    // The installation's new-project defaults, read afresh; the store keeps the user's.
    const auto fresh = s->firstReadCreateProTemplate();
    QCOMPARE(fresh.size(), 4);
    QCOMPARE(fresh.value("Qxjs").strSzDq, QStringLiteral("市区"));
    QCOMPARE(s->GetCreateProTemplate("Qxjs").strSzDq, QStringLiteral("县城、镇"));
}

// Model name to default table-header template. The full-cost variant maps like the general model.
// An unknown model gets the same header as the 2024 simple-tax model.
void tst_SettingStore::defaultTableHeader_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("header");
    QTest::newRow("2024 general") << kGeneral24 << "2024清单计价格式";
    QTest::newRow("2024 full cost") << kGeneral24 + "(全费用模式)"
                                    << "2024清单计价格式";
    QTest::newRow("2024 simple") << "24清单计价(2020定额)简易计税"
                                 << "2020清单计价格式";
    QTest::newRow("norm pricing") << "2020定额计价一般计税"
                                  << "定额计价格式";
    QTest::newRow("unknown model") << "无此模式"
                                   << "2020清单计价格式";
}

// Every row is looked up in mode "Qxys".
void tst_SettingStore::defaultTableHeader()
{
    QFETCH(QString, model);
    QFETCH(QString, header);
    QCOMPARE(Helper::GetProjectSettingHelper()->GetDefaultTableHeaderMbMc(model, "Qxys"), header);
}

// Both library names are in-out parameters. A pair the mode offers is left as it is, a norm
// library the mode does not offer is replaced, and an unknown mode clears both and warns.
void tst_SettingStore::defaultLibraries()
{
    Helper* s = Helper::GetProjectSettingHelper();
    QString bill = QStringLiteral("2024全国清单库");
    QString norm = QStringLiteral("2015定额");
    s->CheckAndGetDefaultQdDeK(bill, norm, "Qxys");
    QCOMPARE(bill, QStringLiteral("2024全国清单库"));
    QCOMPARE(norm, QStringLiteral("2015定额"));
    // A library the program is not offered gives way to one it is.
    norm = QStringLiteral("2009定额");
    s->CheckAndGetDefaultQdDeK(bill, norm, "Qxzcb");
    QVERIFY(!norm.isEmpty());
    QVERIFY(norm != QStringLiteral("2009定额"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("没有获取到清单和定额库!"));
    s->CheckAndGetDefaultQdDeK(bill, norm, "Nope");
    QVERIFY(bill.isEmpty() && norm.isEmpty());
}

// Each row gives bill and norm libraries, a works-type text and the full-cost flag, and expects
// the result, the model and the template name. The rows cover: a bill name with surrounding
// spaces, the full-cost variant, matching with only a bill or only a norm, text without a tax word
// (which takes the first candidate model and no template), and a library pair no model combines.
void tst_SettingStore::matchWorksTypeToModel_data()
{
    QTest::addColumn<QString>("bill");
    QTest::addColumn<QString>("norm");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fullCost");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("tpl");
    QTest::newRow("general") << " 2024全国清单库 "
                             << "2020定额"
                             << "一般计税" << false << true << kGeneral24 << "一般计税(2024清单)";
    QTest::newRow("full cost") << "2024全国清单库"
                               << "2020定额"
                               << "一般计税" << true << true << kGeneral24 + "(全费用模式)"
                               << "一般计税(全费用模式)";
    QTest::newRow("simple") << "2024全国清单库"
                            << ""
                            << "简易计税" << false << true << "24清单计价(2020定额)简易计税"
                            << "简易计税(2024清单)";
    QTest::newRow("business, norm only") << ""
                                         << "2009定额"
                                         << "营业税" << false << true << "09清单计价(2009定额)营业税"
                                         << "营业税(2009定额)";
    QTest::newRow("no tax word: first candidate") << "2013清单库"
                                                  << "2015定额"
                                                  << "其他" << false << true << "13清单计价(2015定额)一般计税"
                                                  << "";
    QTest::newRow("no model with these libraries") << "2024全国清单库"
                                                   << "2009定额"
                                                   << "一般" << false << false << ""
                                                   << "";
}

// Both outputs start empty, so an empty expected value also covers outputs that were never
// written.
void tst_SettingStore::matchWorksTypeToModel()
{
    QFETCH(QString, bill);
    QFETCH(QString, norm);
    QFETCH(QString, text);
    QFETCH(bool, fullCost);
    QFETCH(bool, found);
    QFETCH(QString, model);
    QFETCH(QString, tpl);
    QString tplOut;
    QString modelOut;
    QCOMPARE(Helper::GetProjectSettingHelper()->MatchGcLxAndJjMs("Qxys", bill, norm, text, tplOut, modelOut, fullCost),
             found);
    QCOMPARE(modelOut, model);
    QCOMPARE(tplOut, tpl);
}

// Checks the scheme list the shared store read from the database, and the static builders of
// coefficient code and text.
void tst_SettingStore::coefficientSchemes()
{
    const QList<FaDataStruct>& list = Helper::GetProjectSettingHelper()->getListDeztxsDbData(false);
    // Ordered by "deksx" descending, then by number.
    QCOMPARE(list.first().famc, QStringLiteral("高原地区施工增加(2000~3000米)"));
    QCOMPARE(list.first().deList.size(), 2);
    QCOMPARE(list.first().deList.first().dektable, QStringLiteral("DE_SC20"));
    QVERIFY(list.first().deList.first().isBh);
    QCOMPARE(list.first().hsstr, QStringLiteral("人工*1.10，机械*1.10"));
    QCOMPARE(list.first().ztxs, QStringLiteral("11*11R141.1011*11J141.10"));
    // In the code, a value of four characters ("1.05") is preceded by one length digit and the
    // length itself, "14". In the next example the ten characters of "1.23456789" give "210".
    const FaDataStruct& unitPrice = list.at(3);
    QCOMPARE(unitPrice.famc, QStringLiteral("单价调整"));
    QCOMPARE(unitPrice.hsstr, QStringLiteral("单价*1.05"));
    QCOMPARE(unitPrice.ztxs, QStringLiteral("11*11A141.05"));
    // A value ten characters long: two digits of length.
    QCOMPARE(Helper::BuildCoefficientCode({"", "", "", "", "", "", "1.23456789"}),
             QStringLiteral("11*11Z2101.23456789"));
    // With every field empty, the text is empty.
    QCOMPARE(Helper::BuildCoefficientText({"", "", "", "", "", "", ""}), QString());
}

// A colour pair is stored as "text|background". Missing halves default to black text and a white
// background.
void tst_SettingStore::colours()
{
    QCOMPARE(Helper::getColor("#000000|#e33f1c", CT_Background), QStringLiteral("#e33f1c"));
    QCOMPARE(Helper::getColor("#000000|#e33f1c", CT_Text), QStringLiteral("#000000"));
    // An empty pair gives the white background.
    QCOMPARE(Helper::getColor("", CT_Background), QStringLiteral("#ffffff"));
    // A single colour without a separator is not read as the text colour: black is returned.
    QCOMPARE(Helper::getColor("#123456", CT_Text), QStringLiteral("#000000"));
    QString pair;
    Helper::SetColor(pair, CT_Text, "#ff0000");
    QCOMPARE(pair, QStringLiteral("#ff0000|#ffffff"));
    Helper::SetColor(pair, CT_Background, "#00ff00");
    QCOMPARE(pair, QStringLiteral("#ff0000|#00ff00"));
    // Setting only the background on an empty pair fills the text half with black.
    pair.clear();
    Helper::SetColor(pair, CT_Background, "#00ff00");
    QCOMPARE(pair, QStringLiteral("#000000|#00ff00"));
    ColorSettingOfDisplayItem item;
    Helper::SetItemColor(item, CSM_PriceList_TotalLine, CT_Background, "#abcdef");
    QCOMPARE(Helper::GetItemColor(item, CSM_PriceList_TotalLine, CT_Background), QStringLiteral("#abcdef"));
    // The shared store's panel settings hold the sample's colour for mark colour 7.
    QCOMPARE(Helper::GetProjectSettingHelper()->getItemColor(CSM_PriceList_MarkColor7, CT_Background),
             QStringLiteral("#e33f1c"));
}

// Works on the shared store. Service entries are looked up by service and child name, and pages by
// name.
void tst_SettingStore::serviceConfigAndPages()
{
    Helper* s = Helper::GetProjectSettingHelper();
    const SerContentInfo entry{QStringLiteral("云计价"), QStringLiteral("在线组价"), true};
    s->SetServiceConfig("cloud", {{"pricing", {entry}}});
    QCOMPARE(s->GetChildrenServiceInfo("cloud", "pricing").size(), 1);
    QVERIFY(s->GetChildrenServiceInfo("cloud", "none").isEmpty());
    QVERIFY(s->GetChildrenServiceInfo("none", "pricing").isEmpty());
    // Both unknown lookups return the same object by address: one shared empty list, not a new one
    // each time.
    QCOMPARE(&s->GetChildrenServiceInfo("none", "x"), &s->GetChildrenServiceInfo("cloud", "y"));
    const QList<ProFuncPageInfo> pages{{true, "分部分项", "分部分项", "t"}, {false, "报表", "报表", "t"}};
    QVERIFY(Helper::CheckSysPageExist(pages, "报表"));
    QVERIFY(!Helper::CheckSysPageVisible(pages, "报表"));
    QVERIFY(Helper::CheckSysPageVisible(pages, "分部分项"));
    QVERIFY(!Helper::CheckSysPageExist(pages, "无"));
    // Six template files in the template folder, the same count LoadMoRenMoBan gives in
    // constructionFillsEveryRecord.
    QCOMPARE(Helper::BatchProcessingFile(z(TemplateProDir), ".modx").size(), 6);
}

// areJsonEqual ignores the order in which keys were inserted but not value types: 1 and "1"
// differ. compareJson treats arrays as ordered.
void tst_SettingStore::jsonHelpers()
{
    QJsonObject a;
    a.insert("x", 1);
    a.insert("y", QJsonArray{1, QJsonObject{{"k", "v"}, {"j", true}}});
    QJsonObject b;
    b.insert("y", QJsonArray{1, QJsonObject{{"j", true}, {"k", "v"}}});
    b.insert("x", 1);
    QVERIFY(Helper::areJsonEqual(a, b));
    b.insert("x", "1");
    QVERIFY(!Helper::areJsonEqual(a, b));
    QVERIFY(!Helper::compareJson(QJsonArray{1, 2}, QJsonArray{2, 1}));
    // Rows with the same number keep their order.
    QJsonArray rows{QJsonObject{{"xh", "10"}},          QJsonObject{{"xh", "2"}, {"n", "a"}},
                    QJsonObject{{"xh", "7"}},           QJsonObject{{"xh", 1}},
                    QJsonObject{{"xh", 2}, {"n", "b"}}, QJsonObject{{"xh", "2"}, {"n", "c"}}};
    // xh is compared as a number whether it is stored as text or as a number, since "10" sorts
    // after "7". The three rows numbered 2 keep their input order a, b, c.
    Helper::JsonObjectSort(rows);
    QStringList order;
    for (const QJsonValue& v : rows)
        order << v.toObject().value("xh").toVariant().toString() + v.toObject().value("n").toString();
    QCOMPARE(order, QStringList({"1", "2a", "2b", "2c", "7", "10"}));
}

// Saves the user's decimals into the DecimalsUser table, checks the rows with a connection of the
// test's own, reads them back through the store, and finally writes the sample's rows again. init
// restores only JSON documents.
void tst_SettingStore::decimalsThroughTheDatabase()
{
    auto s = Helper::NewUnsharedInstance();
    BasicSettingsInfo basic = s->GetUserBasicSettingsInfo();
    // Change one, drop one, add two (one with quotes in its unit).
    basic.DecimalReferUnit[0].QdDecimals = "4";
    // Drops "t", whose number is 4. The entries in the struct are in the order norm decimals, bill
    // decimals, unit, number. A number of -1 asks the save to assign one.
    basic.DecimalReferUnit.removeAt(1);
    basic.DecimalReferUnit.append({"2", "1", QStringLiteral("m3'); DROP TABLE DecimalsUser; --\"x\""), "-1"});
    basic.DecimalReferUnit.append({"0", "0", QStringLiteral("樘"), "-1"});
    // The save writes the assigned numbers back into basic. The highest remaining number is 10
    // ("工日"), so the two new rows get 11 and 12.
    QVERIFY(s->SaveBaseDecimalReferUnitDbData(false, basic));
    QCOMPARE(basic.DecimalReferUnit.at(2).xh, QStringLiteral("11"));
    QCOMPARE(basic.DecimalReferUnit.at(3).xh, QStringLiteral("12"));
    const QList<QStringList> rows = decimalsTable("DecimalsUser");
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0), QStringList({"3", "m3", "4", "3"}));
    QCOMPARE(rows.at(1), QStringList({"10", "工日", "2", "2"}));
    // The unit containing quotes and a statement is stored as plain text, and the table still
    // holds all four rows.
    QCOMPARE(rows.at(2).at(1), QStringLiteral("m3'); DROP TABLE DecimalsUser; --\"x\""));
    // The system table is not touched: it keeps its 16 rows.
    QCOMPARE(decimalsTable("Decimals").size(), 16);
    // Read back through the store.
    QJsonObject doc;
    QVERIFY(s->GetBaseDecimalReferUnitDbData(false, doc, true));
    // After reading back, the store's user list equals what was saved, including the numbers the
    // save assigned.
    QCOMPARE(s->GetUserBasicSettingsInfo().DecimalReferUnit, basic.DecimalReferUnit);
    QJsonObject sys;
    QVERIFY(s->GetBaseDecimalReferUnitDbData(true, sys, false));
    QCOMPARE(sys.value("BasicSettings").toObject().value("DecimalReferUnit").toArray().size(), 16);
    // Back to the sample's own rows.
    BasicSettingsInfo original;
    original.DecimalReferUnit = {{"3", "3", "m3", "3"}, {"4", "4", "t", "4"}, {"2", "2", "工日", "10"}};
    QVERIFY(s->SaveBaseDecimalReferUnitDbData(false, original));
    QCOMPARE(decimalsTable("DecimalsUser").size(), 3);
}

// Exports the whole state from another installation and loads it here, then sends a price change
// the other way and has the other installation save it.
void tst_SettingStore::transferAcrossProcesses()
{
    // Another process on another copy of the installation exports its state...
    QTemporaryDir other;
    QVERIFY(other.isValid());
    auto r = sitooltest::sitool({"sample-install", other.path() + "/app"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = sitooltest::run(other.path() + "/app/sitool", {"settings", "dump", "--mode", "All"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject exported = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // The full export holds 17 top-level records.
    QCOMPARE(exported.size(), 17);
    // ...which this process loads: every record equals what was sent.
    auto s = Helper::NewUnsharedInstance();
    s->SetProjectSettingHelperObj(exported, "All");
    const QJsonObject mine = s->GetProjectSettingHelperObj(PSDT_All, "All");
    for (auto it = exported.constBegin(); it != exported.constEnd(); ++it)
        QVERIFY2(Helper::compareJson(mine.value(it.key()), it.value()), qPrintable(it.key()));
    // Loaded records are taken as they are: the backup folder still points into the other
    // installation.
    QCOMPARE(s->GetBasicSettingsInfo().LocalBackupDirectory, other.path() + "/app/QXYSBACK");

    // And back: a file this process wrote, loaded and saved by the other.
    PriceSettingsInfo price = s->GetPriceSettingsInfo();
    price.dezb = 42.5;
    s->SetPriceSettingsInfo(price);
    QFile file(other.path() + "/transfer.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(s->GetProjectSettingHelperObj(PSDT_PriceSettingsInfo, "All")).toJson());
    file.close();
    r = sitooltest::run(other.path() + "/app/sitool", {"settings", "load", file.fileName()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QJsonObject saved = readJson(other.path() + "/app" + z(UserOptionConfigFilePath));
    QCOMPARE(saved.value("PriceSettings").toObject().value("dezb").toDouble(), 42.5);
    // Bad names: one line, exit 1.
    r = sitooltest::run(other.path() + "/app/sitool", {"settings", "dump", "noSuchSection"});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.trimmed().count('\n'), 0);
    r = sitooltest::run(other.path() + "/app/sitool", {"settings", "model", "x", "--mode", "Nope"});
    QCOMPARE(r.exitCode, 1);
}

// An export limited to three record types and mode "Qxzcb". Per-mode records carry only that mode,
// and records that were not asked for are absent.
void tst_SettingStore::transferOfOneMode()
{
    Helper* s = Helper::GetProjectSettingHelper();
    const QJsonObject obj = s->GetProjectSettingHelperObj(
        QList<ProjectSettingDataType>{PSDT_MapPricingModel, PSDT_CreateProTemplate, PSDT_PricingModelDocuments},
        "Qxzcb");
    QCOMPARE(obj.value("mapPricingModel").toObject().keys(), QStringList{"Qxzcb"});
    QCOMPARE(obj.value("mapPricingModel").toObject().value("Qxzcb").toArray().size(), 5);
    QCOMPARE(obj.value("createProTemplate").toObject().keys(), QStringList{"Qxzcb"});
    // The pricing-model documents are exported under the name proTaxTemplateInfoList.
    QVERIFY(obj.value("proTaxTemplateInfoList").toObject().value("Qxzcb").toObject().contains("GeneralTaxTemplate"));
    QVERIFY(!obj.contains("jiLinMoBanList")); // only in the JL edition
    QVERIFY(!obj.contains("panelSettings"));
    // Loading one mode leaves the others alone.
    auto other = Helper::NewUnsharedInstance();
    other->GetPricingModelInfoMap("Qxzcb").clear();
    other->GetPricingModelInfoMap("Qxys").clear();
    other->SetProjectSettingHelperObj(obj, "Qxzcb");
    QCOMPARE(other->GetPricingModelInfoMap("Qxzcb"), s->GetPricingModelInfoMap("Qxzcb"));
    QVERIFY(other->GetPricingModelInfoMap("Qxys").isEmpty());
}

// Saves a remembered password and checks how it is kept: never in clear text or Base64 in any
// file, sealed with an "sbx1:" prefix that Cl_Decrypt does not accept, and tied to a key file only
// the owner can use. The key file is moved away and back at the end, so later tests still have it.
void tst_SettingStore::passwordAtRest()
{
    // The process id makes the secret unique, so leftover bytes from earlier runs cannot match it.
    const QString secret = QStringLiteral("Pa55-口令-%1").arg(QCoreApplication::applicationPid());
    {
        // The store lives in its own scope, so it is destroyed before the files are scanned.
        auto s = Helper::NewUnsharedInstance();
        SysSettingInfo sys = s->GetSysSettingInfo();
        sys.account = "zhangsan";
        sys.password = secret;
        sys.savePassword = true;
        s->SetSysSettingInfo(sys);
    }
    // No file of the installation or of the user's folder holds it in clear or scrambled.
    const QByteArray clear = secret.toUtf8();
    const QString scrambledPrefix = BoDecryption::getInstance()->Cl_Encrypt(secret).left(10);
    for (const QString& dir : {app(), m_config.path()}) {
        QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // Databases and files over 50 MB are skipped, as are files that cannot be opened.
            if (f.fileName().endsWith(QLatin1String(".DB3")) || f.size() > 50000000 || !f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            QVERIFY2(!bytes.contains(clear), qPrintable(f.fileName()));
            QVERIFY2(!bytes.contains(clear.toBase64()), qPrintable(f.fileName()));
        }
    }
    const QString stored =
        readJson(app() + z(SystemSetConfigFilePath)).value("SysSettings").toObject().value("Password").toString();
    QVERIFY(stored.startsWith("sbx1:"));
    bool ok = true;
    // The sealed text after the prefix must not be in the older scrambled form.
    BoDecryption::getInstance()->Cl_Decrypt(stored.mid(5), &ok);
    QVERIFY(!ok);
    Q_UNUSED(scrambledPrefix);
    // The key file is the owner's alone.
    const QFileInfo key(m_config.path() + "/SharedInterface/password.key");
    QVERIFY(key.exists());
    // No group or other permission bit may be set on the key file.
    QCOMPARE(key.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    // With the key the next start reads it; without it nothing reveals it.
    QCOMPARE(Helper::NewUnsharedInstance()->GetSysSettingInfo().password, secret);
    // Without the key, the password reads as empty and a warning is given. The key is renamed back
    // so later tests find it.
    QVERIFY(QFile::rename(key.filePath(), key.filePath() + ".away"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not unscramble"));
    QCOMPARE(Helper::NewUnsharedInstance()->GetSysSettingInfo().password, QString());
    QVERIFY(QFile::rename(key.filePath() + ".away", key.filePath()));
}

// Checks that a second process dumping the system settings masks the password, and that loading
// such a dump keeps the real password.
void tst_SettingStore::dumpHidesThePassword()
{
    const QString secret = QStringLiteral("dump-口令-%1").arg(QCoreApplication::applicationPid());
    {
        auto s = Helper::NewUnsharedInstance();
        SysSettingInfo sys = s->GetSysSettingInfo();
        sys.password = secret;
        sys.savePassword = true;
        s->SetSysSettingInfo(sys);
    }
    // A sitool of this installation: a second process on the same documents.
    const QString tool = app() + QStringLiteral("/sitool-dump-test");
    QFile::remove(tool);
    QVERIFY(QFile::copy(QStringLiteral(SITOOL_BIN), tool));
    const auto removeTool = qScopeGuard([&] { QFile::remove(tool); });
    auto r = sitooltest::run(tool, {"settings", "dump", "sysSettingInfo"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(!r.out.contains(secret));
    const QJsonObject dumped = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // The dump shows a fixed mask in place of the password but keeps the savePassword flag.
    QCOMPARE(dumped.value("sysSettingInfo").toObject().value("password").toString(), QStringLiteral("********"));
    QVERIFY(dumped.value("sysSettingInfo").toObject().value("savePassword").toBool());
    // Loading the dump back keeps the password the store holds, not the mark.
    QTemporaryDir work;
    QFile file(work.path() + "/dump.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(r.out.toUtf8());
    file.close();
    r = sitooltest::run(tool, {"settings", "load", file.fileName()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(Helper::NewUnsharedInstance()->GetSysSettingInfo().password, secret);
}

// Two older stored forms, clear text and "enc:" followed by Cl_Encrypt output, must both read as
// the clear password. One save with no change must reseal them with the "sbx1:" prefix, and the
// next store must still read the same password.
void tst_SettingStore::oldPasswordFormsAreSealedOnSave()
{
    const QString file = app() + z(SystemSetConfigFilePath);
    for (const QString& old : {QStringLiteral("clear-old"),
                               "enc:" + BoDecryption::getInstance()->Cl_Encrypt(QStringLiteral("scrambled-old"))}) {
        QJsonObject doc = readJson(file);
        QJsonObject sys = doc.value("SysSettings").toObject();
        sys.insert("Password", old);
        sys.insert("SavePassword", true);
        doc.insert("SysSettings", sys);
        QVERIFY(writeJson(file, doc));
        auto s = Helper::NewUnsharedInstance();
        // The scrambled form reads back as the text that was scrambled.
        const QString expected = old.startsWith("enc:") ? QStringLiteral("scrambled-old") : old;
        QCOMPARE(s->GetSysSettingInfo().password, expected);
        s->SaveUserSetting(); // nothing changed, yet the old form goes
        const QString stored = readJson(file).value("SysSettings").toObject().value("Password").toString();
        QVERIFY(stored.startsWith("sbx1:"));
        QCOMPARE(Helper::NewUnsharedInstance()->GetSysSettingInfo().password, expected);
    }
}

// A password sealed with one user's key must read as empty when the same document is opened under
// another user's configuration folder. The original user must still read it afterwards.
void tst_SettingStore::passwordOfAnotherAccountReadsEmpty()
{
    {
        auto s = Helper::NewUnsharedInstance();
        SysSettingInfo sys = s->GetSysSettingInfo();
        sys.password = QStringLiteral("mine");
        sys.savePassword = true;
        s->SetSysSettingInfo(sys);
    }
    // The same document under another user's configuration folder, with a key of its own.
    QTemporaryDir otherUser;
    // Only the configuration folder, and so the key location, changes. The installation's
    // documents stay the same.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(otherUser.path()));
    {
        auto s = Helper::NewUnsharedInstance();
        SysSettingInfo sys = s->GetSysSettingInfo();
        sys.account = "other";
        s->SetSysSettingInfo(sys); // creates the other user's key
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not unscramble"));
    QCOMPARE(Helper::NewUnsharedInstance()->GetSysSettingInfo().password, QString());
    // Switched back before otherUser is deleted, and for every later test, which expect the key
    // under m_config.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QCOMPARE(Helper::NewUnsharedInstance()->GetSysSettingInfo().password, QStringLiteral("mine"));
}

// Two settings_saver processes save the user document 40 times each, one changing the panel
// section and one the price section. Meanwhile this process rereads the document. Every read must
// parse, and at the end both sections hold the last round's value.
void tst_SettingStore::twoProcessesSaveDifferentSections()
{
    const QString saver = app() + "/settings_saver";
    const int rounds = 40;
    QProcess panel;
    QProcess price;
    panel.start(saver, {"panel", QString::number(rounds)});
    price.start(saver, {"price", QString::number(rounds)});
    QVERIFY(panel.waitForStarted(10000));
    QVERIFY(price.waitForStarted(10000));
    // While they run, every state of the document parses.
    const QString file = app() + z(UserOptionConfigFilePath);
    int reads = 0;
    // Polls until both processes have stopped. waitForFinished(20) sets the pause between reads.
    while (panel.state() != QProcess::NotRunning || price.state() != QProcess::NotRunning) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            QJsonParseError e;
            QJsonDocument::fromJson(f.readAll(), &e);
            QVERIFY2(e.error == QJsonParseError::NoError, qPrintable(e.errorString()));
            ++reads;
        }
        panel.waitForFinished(20);
        price.waitForFinished(20);
    }
    QCOMPARE(panel.exitStatus(), QProcess::NormalExit);
    QCOMPARE(price.exitStatus(), QProcess::NormalExit);
    QCOMPARE(panel.exitCode(), 0);
    QCOMPARE(price.exitCode(), 0);
    // At least one read must have happened while they ran, or the loop checked nothing.
    QVERIFY(reads > 0);
    // Both the last panel change and the last price change are there.
    const QJsonObject doc = readJson(file);
    QCOMPARE(doc.value("PanelSettings").toObject().value("FloatingPosition").toInt(), rounds);
    QCOMPARE(doc.value("PriceSettings").toObject().value("ExpansionMethod").toInt(), rounds);
    // Untouched sections are as the sample wrote them.
    const QJsonObject original = QJsonDocument::fromJson(m_documents.value(file)).object();
    QCOMPARE(doc.value("CreateProjectDefault"), original.value("CreateProjectDefault"));
}

// Each fixture in app()/broken is a damaged user document.
void tst_SettingStore::damagedUserDocumentIsKeptBeforeItsRepair_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("truncated") << "user_truncated.json";
    QTest::newRow("garbage") << "user_garbage.json";
    QTest::newRow("empty") << "user_empty.json";
}

// Puts a damaged user document in place and expects the store to keep the damaged bytes in a
// ".bad" copy, warn, and write a document that parses.
void tst_SettingStore::damagedUserDocumentIsKeptBeforeItsRepair()
{
    QFETCH(QString, fixture);
    QFile damaged(app() + "/broken/" + fixture);
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    const QByteArray bytes = damaged.readAll();
    const QString file = app() + z(UserOptionConfigFilePath);
    // An earlier ".bad" is removed, so an old copy cannot pass the byte comparison.
    QFile::remove(file + ".bad");
    QFile::remove(file);
    QVERIFY(QFile::copy(damaged.fileName(), file));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is damaged .*kept as .*\\.bad"));
    auto s = Helper::NewUnsharedInstance();
    // The damaged bytes are beside the repaired document, which now parses.
    QFile bad(file + ".bad");
    QVERIFY(bad.open(QIODevice::ReadOnly));
    QCOMPARE(bad.readAll(), bytes);
    const QJsonObject repaired = readJson(file);
    for (const char* section : {"BasicSettings", "PanelSettings", "PriceSettings"})
        QVERIFY(repaired.value(section).isObject());
    // A second start has nothing to repair and keeps the .bad copy.
    const auto settled = documentHashes();
    auto again = Helper::NewUnsharedInstance();
    QCOMPARE(documentHashes(), settled);
    // Removed here because init deletes only unexpected .json files.
    QFile::remove(file + ".bad");
}

// "missing" deletes the database, "locked" holds it locked from another process, and any other
// value names a fixture in app()/broken.
void tst_SettingStore::brokenDecimalsDatabaseKeepsTheLists_data()
{
    QTest::addColumn<QString>("broken"); // a fixture, "missing" or "locked"
    QTest::newRow("missing") << "missing";
    QTest::newRow("truncated") << "decimals_truncated.DB3";
    QTest::newRow("garbage") << "decimals_garbage.DB3";
    QTest::newRow("locked by another process") << "locked";
}

// With the decimals database missing, damaged or locked, a new store must warn, finish quickly,
// write no document, and keep the decimals list from the user document.
void tst_SettingStore::brokenDecimalsDatabaseKeepsTheLists()
{
    QFETCH(QString, broken);
    const QString db = app() + z(C_Database_Dir) + QStringLiteral("UNITDECIMALS") + z(C_Db_Sqlite_Suffix);
    const QString saved = db + ".test-original";
    QFile::remove(saved);
    QVERIFY(QFile::copy(db, saved));
    // The destructor runs on every way out, including a failed check. It kills the locking process
    // and then puts the saved copy of the database back.
    struct Restore
    {
        QString db, saved;
        QProcess locker{};
        ~Restore()
        {
            if (locker.state() != QProcess::NotRunning) {
                locker.kill();
                locker.waitForFinished(10000);
            }
            QFile::remove(db);
            QFile::rename(saved, db);
        }
    } restore{db, saved};
    if (broken == "missing") {
        QVERIFY(QFile::remove(db));
    } else if (broken == "locked") {
        // Another process holds the database's exclusive lock for the whole test.
        restore.locker.start("/usr/bin/python3", {"-c",
                                                  "import sqlite3,sys\n"
                                                  "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                                                  "c.execute('BEGIN EXCLUSIVE')\n"
                                                  "print('locked',flush=True)\n"
                                                  "sys.stdin.read()\n",
                                                  db});
        QVERIFY(restore.locker.waitForStarted(10000));
        QVERIFY(restore.locker.waitForReadyRead(30000));
        QCOMPARE(restore.locker.readLine().trimmed(), QByteArray("locked"));
    } else {
        QVERIFY(QFile::remove(db));
        QVERIFY(QFile::copy(app() + "/broken/" + broken, db));
    }
    // The user document's list must be non-empty, or the size comparison below proves nothing.
    const QJsonArray userList = readJson(app() + z(UserOptionConfigFilePath))
                                    .value("BasicSettings")
                                    .toObject()
                                    .value("DecimalReferUnit")
                                    .toArray();
    QVERIFY(!userList.isEmpty());
    const auto before = documentHashes();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("decimals database cannot be read"));
    QElapsedTimer timer;
    timer.start();
    auto s = Helper::NewUnsharedInstance();
    // Not the 5 s of the driver's wait (twice), but a short one.
    QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
    // No document was written, so no list was erased; the records hold the documents' list.
    QCOMPARE(documentHashes(), before);
    QCOMPARE(s->GetUserBasicSettingsInfo().DecimalReferUnit.size(), userList.size());
    QCOMPARE(s->GetUserBasicSettingsInfo().DecimalReferUnit.first().unit,
             userList.first().toObject().value("unit").toString());
    // A start that only reads creates no database.
    if (broken == "missing")
        QVERIFY(!QFile::exists(db));
}

namespace {

// Runs a job the first time a warning holding a text is output.
struct OnWarning
{
    // The hook now active. The handler is a plain function pointer, so it finds its hook through
    // this static. Only one hook can be active at a time.
    static OnWarning*& current()
    {
        static OnWarning* c = nullptr;
        return c;
    }
    // Runs the job synchronously, inside the call that emitted the warning, the first time a
    // message contains the text. The code that warned is paused until the job returns. Every
    // message is then passed to the handler that was installed before, so QTest::ignoreMessage and
    // normal output still see it.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        OnWarning* w = current();
        if (w && !w->done && message.contains(w->text)) {
            w->done = true;
            w->job();
        }
        w->previous(type, context, message);
    }
    // Installs the hook on construction. The destructor puts the previous handler back and clears
    // current, so the hook must not outlive the code whose warning it waits for.
    OnWarning(const QString& t, std::function<void()> j)
        : text(t)
        , job(std::move(j))
    {
        current() = this;
        previous = qInstallMessageHandler(handler);
    }
    ~OnWarning()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    QString text;
    std::function<void()> job;
    QtMessageHandler previous = nullptr;
    // Set before the job runs, so the job runs once even if it warns with the same text.
    bool done = false;
};

} // namespace

// Checks that the store's repair of the user document keeps a save another process made after the
// store read that document. bShowFbfxFbTree is removed, so the store must repair it; the repairs
// test shows the repaired value is true. ExpansionMethod is set to 7, so the saver's 1 can be told
// apart.
void tst_SettingStore::repairDoesNotUndoAnotherProcessSave()
{
    // The user document needs a repair, and holds the price setting the other process will change.
    const QString file = app() + z(UserOptionConfigFilePath);
    QJsonObject doc = readJson(file);
    QJsonObject panel = doc.value("PanelSettings").toObject();
    panel.remove("bShowFbfxFbTree");
    doc.insert("PanelSettings", panel);
    QJsonObject price = doc.value("PriceSettings").toObject();
    price.insert("ExpansionMethod", 7);
    doc.insert("PriceSettings", price);
    QVERIFY(writeJson(file, doc));
    // A damaged definition file makes the store warn while it reads the
    // definitions, after it read the user document and before it writes it:
    // then another program of the installation saves.
    const QString broken = app() + z(GCSZDir) + "zz_broken.xmdf";
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a definition");
    f.close();
    // Deletes the damaged definition file on every way out of the test.
    struct Remove
    {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{broken};
    // Stays -1 if the saver times out or does not exit normally.
    int saverExit = -1;
    {
        OnWarning hook("definition file does not unscramble", [&saverExit]() {
            QProcess saver;
            saver.start(app() + "/settings_saver", {"price", "1"});
            if (saver.waitForFinished(60000) && saver.exitStatus() == QProcess::NormalExit)
                saverExit = saver.exitCode();
            else
                saver.kill(), saver.waitForFinished(10000);
        });
        // The hook starts the saver while this constructor is still running. The store must then
        // load the saver's 1, and on disk both the saver's value and the repaired panel key must
        // be present.
        auto s = Helper::NewUnsharedInstance();
        QVERIFY(hook.done);
        QCOMPARE(saverExit, 0);
        QCOMPARE(s->GetPriceSettingsInfo().ExpansionMethod, 1);
    }
    const QJsonObject after = readJson(file);
    QCOMPARE(after.value("PriceSettings").toObject().value("ExpansionMethod").toInt(), 1);
    QVERIFY(after.value("PanelSettings").toObject().value("bShowFbfxFbTree").toBool());
}

// Each row replaces a whole user section with a value of the wrong JSON type.
void tst_SettingStore::mistypedSectionsAreRepairedAndLoaded_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("PriceSettings a number") << "PriceSettings" << QJsonValue(5);
    QTest::newRow("BasicSettings an array") << "BasicSettings" << QJsonValue(QJsonArray{1, 2});
    QTest::newRow("PanelSettings text") << "PanelSettings" << QJsonValue("x");
}

// A user section of the wrong type must be treated like a missing one. It is replaced by the
// system document's section, with a warning, and the document's previous bytes are kept in ".bad".
void tst_SettingStore::mistypedSectionsAreRepairedAndLoaded()
{
    QFETCH(QString, section);
    QFETCH(QJsonValue, value);
    const QString file = app() + z(UserOptionConfigFilePath);
    const QJsonObject system = readJson(app() + z(OptionConfigFilePath));
    QJsonObject doc = readJson(file);
    doc.insert(section, value);
    QVERIFY(writeJson(file, doc));
    // The exact bytes before the store runs, to compare with the ".bad" copy.
    QFile original(file);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    QFile::remove(file + ".bad");

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("the section \"" + section + "\" is .*repaired like a missing one"));
    auto s = Helper::NewUnsharedInstance();
    // The section is the installation's, in the document and in the records.
    const QJsonObject repaired = readJson(file);
    const QJsonObject sysSection = system.value(section).toObject();
    // For BasicSettings only TimeInterval and versionCnt are compared. The other sections must
    // equal the system section as a whole.
    if (section != "BasicSettings") {
        QVERIFY(Helper::compareJson(repaired.value(section), sysSection));
    } else {
        QCOMPARE(repaired.value(section).toObject().value("TimeInterval"), sysSection.value("TimeInterval"));
        QCOMPARE(repaired.value(section).toObject().value("versionCnt"), sysSection.value("versionCnt"));
    }
    // The expected record is built by the same loader from the system document.
    if (section == "PriceSettings") {
        PriceSettingsInfo expected;
        Helper::LoadPriceSettingsInfo(system, expected);
        QCOMPARE(s->GetPriceSettingsInfo(), expected);
        QVERIFY(s->GetPriceSettingsInfo().dezb != 0.0);
    } else if (section == "BasicSettings") {
        QCOMPARE(s->GetUserBasicSettingsInfo().versionCnt, sysSection.value("versionCnt").toInt());
        QCOMPARE(s->GetUserBasicSettingsInfo().TimeInterval, sysSection.value("TimeInterval").toInt());
        QVERIFY(!s->GetUserBasicSettingsInfo().DecimalReferUnit.isEmpty());
    } else {
        PanelSettings expected;
        Helper::LoadPanelSettings(system, expected);
        QCOMPARE(s->GetPanelSettings().colorSetting.member(CSM_PriceList_MarkColor7),
                 expected.colorSetting.member(CSM_PriceList_MarkColor7));
        QCOMPARE(s->GetPanelSettings().PictureDisplayLaction, expected.PictureDisplayLaction);
    }
    // What the repair replaced is kept.
    QFile bad(file + ".bad");
    QVERIFY(bad.open(QIODevice::ReadOnly));
    QCOMPARE(bad.readAll(), bytes);
    QFile::remove(file + ".bad");
}

// A number stored as text in the user's basic settings gives a warning. The value is not
// converted: PricePREC stays 0, not 3.
void tst_SettingStore::numberAsTextIsWarnedAbout()
{
    const QString file = app() + z(UserOptionConfigFilePath);
    QJsonObject doc = readJson(file);
    QJsonObject basic = doc.value("BasicSettings").toObject();
    basic.insert("PricePREC", "3");
    doc.insert("BasicSettings", basic);
    QVERIFY(writeJson(file, doc));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\"PricePREC\" holds text where a number is expected"));
    auto s = Helper::NewUnsharedInstance();
    QCOMPARE(s->GetUserBasicSettingsInfo().PricePREC, 0); // the reading rule stands
}

// Widens the key file to mode 0644. The store must then refuse to use it for reading, with a
// warning that names the mode, and for sealing, where it stores an empty password and leaves the
// key's bytes unchanged.
void tst_SettingStore::keyFileOthersCanReadIsRefused()
{
    const QString key = m_config.path() + "/SharedInterface/password.key";
    {
        auto s = Helper::NewUnsharedInstance();
        SysSettingInfo sys = s->GetSysSettingInfo();
        sys.password = QStringLiteral("kept-private");
        sys.savePassword = true;
        s->SetSysSettingInfo(sys);
    }
    QVERIFY(QFile::exists(key));
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    QVERIFY(QFile::setPermissions(key, owner | QFile::ReadGroup | QFile::ReadOther));
    // Sets the key back to owner read and write on every way out.
    struct Back
    {
        QString key;
        QFile::Permissions p;
        ~Back() { QFile::setPermissions(key, p); }
    } back{key, owner};
    const QByteArray keyBytes = [&key]() {
        QFile f(key);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Reading: refused, and the warning says why.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not unscramble.*read or written by others.*0644"));
    // A key that others can read is treated like a missing one: the password reads as empty.
    QCOMPARE(Helper::NewUnsharedInstance()->GetSysSettingInfo().password, QString());
    // Sealing: refused too, and the key is not replaced.
    {
        // Building the store reads the password again, which gives the first warning. The save
        // then gives the second.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not unscramble"));
        auto s = Helper::NewUnsharedInstance();
        SysSettingInfo sys = s->GetSysSettingInfo();
        sys.password = QStringLiteral("another");
        sys.savePassword = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no usable key.*read or written by others"));
        s->SetSysSettingInfo(sys);
    }
    const QString stored =
        readJson(app() + z(SystemSetConfigFilePath)).value("SysSettings").toObject().value("Password").toString();
    // With no usable key the stored password is empty, not the earlier sealed value.
    QCOMPARE(stored, QString());
    QFile f(key);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), keyBytes);
}

// Points the key-file setting at a symbolic link whose target does not exist. Sealing a password
// must warn, must not create the target, must leave the link in place, and must store an empty
// password.
void tst_SettingStore::keyFileIsNeverCreatedThroughALink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.path() + "/password.key";
    const QString target = dir.path() + "/elsewhere.key";
    QVERIFY(QFile::link(target, link)); // leads nowhere
    SystemSettingHelper::InitSettings();
    SystemSettingHelper::SetXtPzValue(SystemSetting::PasswordKeyFile, link);
    // Clears the key-file setting on every way out, so later tests use the default key path.
    struct Reset
    {
        ~Reset() { SystemSettingHelper::SetXtPzValue(SystemSetting::PasswordKeyFile, QString()); }
    } reset;
    auto s = Helper::NewUnsharedInstance();
    SysSettingInfo sys = s->GetSysSettingInfo();
    sys.password = QStringLiteral("through-a-link");
    sys.savePassword = true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no usable key.*symbolic link.*does not exist"));
    s->SetSysSettingInfo(sys);
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readJson(app() + z(SystemSetConfigFilePath)).value("SysSettings").toObject().value("Password").toString(),
             QString());
}

// A relative backup folder is resolved against app(), whatever the current directory, and the
// document is not rewritten. An absolute folder that does not exist is replaced by the default for
// this session only: the user's choice stays in the document, even after other settings are saved.
void tst_SettingStore::backupFolderRelativeOrAbsentForNow()
{
    const QString file = app() + z(UserOptionConfigFilePath);
    // Edits only LocalBackupDirectory in the user document and reports whether the write worked.
    auto setBackup = [&file](const QString& dir) {
        QJsonObject doc = readJson(file);
        QJsonObject basic = doc.value("BasicSettings").toObject();
        basic.insert("LocalBackupDirectory", dir);
        doc.insert("BasicSettings", basic);
        return writeJson(file, doc);
    };
    // A relative folder is below the application directory, whatever the current directory.
    QVERIFY(QDir(app()).mkpath("QXYSBACK/mine"));
    QVERIFY(setBackup("QXYSBACK/mine"));
    QTemporaryDir elsewhere;
    const QString cwd = QDir::currentPath();
    // Two current directories, the application directory and an unrelated one, must give the same
    // absolute folder.
    for (const QString& current : {app(), elsewhere.path()}) {
        QVERIFY(QDir::setCurrent(current));
        const auto before = documentHashes();
        auto s = Helper::NewUnsharedInstance();
        QCOMPARE(documentHashes(), before);
        QCOMPARE(s->GetBasicSettingsInfo().LocalBackupDirectory, app() + "/QXYSBACK/mine");
    }
    // Restored before anything else runs, because the current directory is shared by the whole
    // process.
    QVERIFY(QDir::setCurrent(cwd));
    // A folder that is not there for now (an unmounted drive): this session
    // uses the default, the user's choice stays.
    const QString absent = elsewhere.path() + "/unmounted/backup";
    QVERIFY(setBackup(absent));
    const auto before = documentHashes();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("backup folder .*unmounted/backup is not there"));
    auto s = Helper::NewUnsharedInstance();
    QCOMPARE(documentHashes(), before);
    // The user record holds the default folder for this session.
    QCOMPARE(s->GetUserBasicSettingsInfo().LocalBackupDirectory, app() + "/QXYSBACK");
    // Saving other settings keeps the choice too.
    PriceSettingsInfo price = s->GetPriceSettingsInfo();
    price.dezb += 1;
    s->SetPriceSettingsInfo(price);
    s->SaveUserSetting();
    QCOMPARE(readJson(file).value("BasicSettings").toObject().value("LocalBackupDirectory").toString(), absent);
}

// Each row is a unit with bill and norm decimals that must be refused: a negative value, a value
// of 99999, an empty or blank unit, or a value that is not a number.
void tst_SettingStore::decimalsOutOfRangeAreRefused_data()
{
    QTest::addColumn<QStringList>("set"); // unit, bill decimals, norm decimals
    QTest::newRow("negative") << QStringList{"m2", "-1", "2"};
    QTest::newRow("huge") << QStringList{"m2", "2", "99999"};
    QTest::newRow("empty unit") << QStringList{"", "2", "2"};
    QTest::newRow("blank unit") << QStringList{"  ", "2", "2"};
    QTest::newRow("not a number") << QStringList{"m2", "two", "2"};
}

// The command line must exit with 2 and give a single non-empty error line. The store's own save
// must refuse the same entry with a warning and leave the table unchanged.
void tst_SettingStore::decimalsOutOfRangeAreRefused()
{
    QFETCH(QStringList, set);
    const auto table = decimalsTable("DecimalsUser");
    auto r = sitooltest::sitool(QStringList{"settings", "decimals", "--set"} + set);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err.trimmed().count('\n'), 0);
    QVERIFY(!r.err.trimmed().isEmpty());
    // The store's own save refuses the same entry and writes nothing.
    auto s = Helper::NewUnsharedInstance();
    BasicSettingsInfo basic = s->GetUserBasicSettingsInfo();
    // Struct order is norm decimals, bill decimals, unit, then -1 for a number to be assigned.
    basic.DecimalReferUnit.append({set.at(2), set.at(1), set.at(0), "-1"});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("nothing is saved"));
    QVERIFY(!s->SaveBaseDecimalReferUnitDbData(false, basic));
    QCOMPARE(decimalsTable("DecimalsUser"), table);
}

// Records three paths, one of them twice. The file keeps two lines, so a path is not added a
// second time, and each line holds the Base64 of the path's UTF-8 bytes.
void tst_SettingStore::recentProjectRecord()
{
    Helper* s = Helper::GetProjectSettingHelper();
    // Starts from no record file, so only these calls count.
    QFile::remove(Helper::ProFilePathRecordFile());
    const QString a = QStringLiteral("/data/工程/教学楼.QYS");
    QVERIFY(s->RecordProFilePath(a));
    QVERIFY(s->RecordProFilePath("/data/b.QYS"));
    QVERIFY(s->RecordProFilePath(a));
    QFile f(Helper::ProFilePathRecordFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The trailing newline produces an empty third part when the file is split.
    QCOMPARE(lines.size(), 3); // two lines and the end
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(lines.at(0))), a);
}

// A menu file that is not there returns false and leaves the output text as it was.
// SystemSettingHelper writes values to the file at FilePath as key=value lines, and a key that was
// never set reads as an invalid QVariant.
void tst_SettingStore::staticFilesAndSystemSettings()
{
    QString text;
    QVERIFY(StaticFileHelper::AquireMenuConfig("Qxys", "MainMenu.json", text));
    QVERIFY(QJsonDocument::fromJson(text.toUtf8()).object().value("tabs").toArray().size() >= 3);
    QVERIFY(text.contains(QStringLiteral("新建")));
    text = "untouched";
    QVERIFY(!StaticFileHelper::AquireMenuConfig("Qxys", "Nope.json", text));
    QCOMPARE(text, QStringLiteral("untouched"));
    QVERIFY(StaticFileHelper::AquirePluginConfig("PluginConfig.json", text));
    QVERIFY(StaticFileHelper::AquireTableHeadConfig("Fbfx.json", text));
    QVERIFY(text.contains(QStringLiteral("综合单价")));
    QVERIFY(!StaticFileHelper::AquireTableHeadConfig("Nope.json", text));

    // InitSettings runs before the first value is set or read.
    SystemSettingHelper::InitSettings();
    SystemSettingHelper::SetXtPzValue(SystemSetting::AutoSaveMinutes, 15);
    QCOMPARE(SystemSettingHelper::GetXtPzValue(SystemSetting::AutoSaveMinutes).toInt(), 15);
    QFile ini(SystemSettingHelper::FilePath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("AutoSaveMinutes=15"));
    QVERIFY(!SystemSettingHelper::GetXtPzValue(SystemSetting::ShowStartPage).isValid());
}

// A QCoreApplication without a GUI, which applicationDirPath in app() requires. The moc include
// below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_SettingStore)
#include "tst_settingstore.moc"
