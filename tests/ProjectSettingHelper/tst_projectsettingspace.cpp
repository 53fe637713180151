// The settings records and their two JSON mappings.
#include "DefinitionFixtures.h"
#include "SettingsFixtures.h"

#include "ProjectSettingHelper/ProjectSettingHelper.h"
#include "platform/VevMain.h"
#include "project_definitions/BoDecryption.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace ProjectSettingSpace;
using Helper = ProjectSettingHelper;

namespace {

// One record in one form: its JSON image, and a check that loading a JSON
// image gives back the fixture record.
struct Case
{
    // Returns the record's image. For a document form this is the section or array element the
    // record lives in, not the whole document, so mutations() changes only the record's own keys.
    std::function<QJsonObject()> save;
    // Puts an image back where the loader expects it, loads it into a fresh record and compares
    // with a new fixture. A field that operator== skips or that the loader ignores would let a
    // changed image still pass.
    std::function<bool(const QJsonObject&)> loadsFixture;
    QStringList ignoredKeys; // keys whose value the loader replaces by design
};

// Gives an empty object when the key is absent or its value is not an object, so a missing section
// shows as an empty image.
QJsonObject section(const QJsonObject& doc, const char* key)
{
    return doc.value(QLatin1String(key)).toObject();
}

// Puts an image back under the key a document loader looks for, e.g. wrap("BasicSettings", o)
// gives {"BasicSettings": o}.
QJsonObject wrap(const char* key, const QJsonValue& v)
{
    return QJsonObject{{QLatin1String(key), v}};
}

// A record kept in the section key of a document.
template <typename T>
Case documentCase(const char* key, T (*fixture)(), void (*save)(QJsonObject&, const T&),
                  void (*load)(const QJsonObject&, T&), const QStringList& ignoredKeys = {})
{
    // The fixture is built on each call, so the image never shares state with the record it is
    // later compared against.
    return {[=] {
                QJsonObject doc;
                save(doc, fixture());
                return section(doc, key);
            },
            [=](const QJsonObject& o) {
                // A default record, so each field that equals the fixture afterwards must have
                // been read from the image.
                T r;
                load(wrap(key, o), r);
                return r == fixture();
            },
            ignoredKeys};
}

// A record in its transfer form.
template <typename T>
Case transferCase(T (*fixture)(), QJsonObject (*save)(const T&), void (*load)(const QJsonObject&, T&),
                  const QStringList& ignoredKeys = {})
{
    return {[=] { return save(fixture()); },
            [=](const QJsonObject& o) {
                T r;
                load(o, r);
                return r == fixture();
            },
            ignoredKeys};
}

// The one entry name of a map, kept as an element of the array key of a
// document.
template <typename Map>
Case documentMapCase(const char* key, const QString& name, std::function<typename Map::mapped_type()> fixture,
                     void (*save)(QJsonObject&, const Map&), void (*load)(const QJsonObject&, Map&))
{
    return {[=] {
                QJsonObject doc;
                save(doc, Map{{name, fixture()}});
                // The map holds one entry, so the saved array has one element and the image is
                // that element.
                return doc.value(QLatin1String(key)).toArray().first().toObject();
            },
            [=](const QJsonObject& o) {
                Map map;
                load(wrap(key, QJsonArray{o}), map);
                // The size check catches a loader that adds entries. value(name) yields a default
                // record when the entry is stored under another name, and that record then differs
                // from the fixture.
                return map.size() == 1 && map.value(name) == fixture();
            },
            {}};
}

// The one entry name of a map, as the element of its transfer array.
template <typename Map>
Case transferMapCase(const QString& name, std::function<typename Map::mapped_type()> fixture,
                     QJsonArray (*save)(const Map&), void (*load)(const QJsonArray&, Map&))
{
    return {[=] {
                // The transfer saver returns the array itself, so its first element is the image.
                return save(Map{{name, fixture()}}).first().toObject();
            },
            [=](const QJsonObject& o) {
                Map map;
                load(QJsonArray{o}, map);
                return map.size() == 1 && map.value(name) == fixture();
            },
            {}};
}

// A list in its transfer array (held under "list", as an object).
template <typename T>
Case transferListCase(std::function<QList<T>()> fixture, QJsonArray (*save)(const QList<T>&),
                      void (*load)(const QJsonArray&, QList<T>&))
{
    // The array is held under "list" because a Case works on objects. mutations() then changes the
    // array as a whole and the members of its first element.
    return {[=] { return wrap("list", save(fixture())); },
            [=](const QJsonObject& o) {
                QList<T> r;
                load(o.value("list").toArray(), r);
                return r == fixture();
            },
            {}};
}

// A list of objects the caller owns, in its transfer array.
template <typename T>
Case transferOwnedListCase(QList<T*> (*fixture)(), QJsonArray (*save)(const QList<T*>&),
                           void (*load)(const QJsonArray&, QList<T*>&))
{
    // The fixture's objects are on the heap and owned here: the image is taken first, then the
    // list is deleted, before the lambda returns.
    return {[=] {
                const QList<T*> list = fixture();
                const QJsonObject image = wrap("list", save(list));
                qDeleteAll(list);
                return image;
            },
            [=](const QJsonObject& o) {
                QList<T*> read;
                load(o.value("list").toArray(), read);
                // A second, separate fixture list to compare with. Both lists are deleted before
                // the result is returned, whatever it is.
                const QList<T*> expected = fixture();
                const bool same = deffixtures::sameList(read, expected);
                qDeleteAll(read);
                qDeleteAll(expected);
                return same;
            },
            {}};
}

// A definition whose first speciality is marked, so that the mark is seen
// to travel.
QList<PrjDBDef::ProjectDataDef*> definitions()
{
    PrjDBDef::ProjectDataDef* def = deffixtures::definition();
    // Requires the fixture definition to hold at least one speciality.
    def->getSpecList().first()->setBDBJ(true);
    return {def};
}

QMap<QString, Case> cases()
{
    using namespace fixtures;
    // Keys have the form "Record/form". The QMap keeps them sorted, which sets the row order of
    // roundTrip and everyKeyIsReadAndCompared.
    QMap<QString, Case> c;
    // MaxOpenOrCreateProjects is ignored in both basic forms because every load replaces it by the
    // processor's value (see maxOpenOrCreateProjects).
    c.insert("BasicSettingsInfo/document", documentCase("BasicSettings", basic, Helper::SaveBasicSettingsInfo,
                                                        Helper::LoadBasicSettingsInfo, {"MaxOpenOrCreateProjects"}));
    c.insert("BasicSettingsInfo/transfer", transferCase(basic, Helper::SaveBasicSettingsInfoJsonObj,
                                                        Helper::LoadBasicSettingsInfo, {"MaxOpenOrCreateProjects"}));
    c.insert("PanelSettings/document",
             documentCase("PanelSettings", panel, Helper::SavePanelSettings, Helper::LoadPanelSettings));
    c.insert("PanelSettings/transfer",
             transferCase(panel, Helper::SavePanelSettingsJsonObj, Helper::LoadPanelSettings));
    c.insert("PriceSettingsInfo/document",
             documentCase("PriceSettings", price, Helper::SavePriceSettingsInfo, Helper::LoadPriceSettingsInfo));
    c.insert("PriceSettingsInfo/transfer",
             transferCase(price, Helper::SavePriceSettingsInfoJsonObj, Helper::LoadPriceSettingsInfo));
    Case sysDocument =
        documentCase("SysSettings", sys, Helper::SaveSysSettingInfoToJson, Helper::ReadJsonSysSettingInfo);
    // Replaces the default check. A default SysSettingInfo differs from sys() in those two fields,
    // so they are seeded from the fixture before the load, and every other field must come from
    // the image.
    sysDocument.loadsFixture = [](const QJsonObject& o) {
        SysSettingInfo r;
        // The two fields without a document key stay as they are.
        r.bQueryGRXMUseZj = sys().bQueryGRXMUseZj;
        r.bSyncGlj = sys().bSyncGlj;
        Helper::ReadJsonSysSettingInfo(wrap("SysSettings", o), r);
        return r == sys();
    };
    c.insert("SysSettingInfo/document", sysDocument);
    c.insert("SysSettingInfo/transfer", transferCase(sys, Helper::SaveSysSettingInfoObj, Helper::LoadSysSettingInfo));
    c.insert("GlobalSettingsInfo/transfer",
             transferCase(global, Helper::SaveGlobalSettingsInfoObj, Helper::LoadGlobalSettingsInfo));
    // The document form uses pages without strTab and the entry "M", the name partialLoadKeeps
    // looks up. The transfer form below uses pages with strTab.
    c.insert("PricingModelInfo/document", documentMapCase<Helper::PricingModelMap>(
                                              "PricingModel", "M", [] { return model("M", false); },
                                              Helper::SavePricingModelInfo, Helper::LoadPricingModelInfo));
    c.insert("PricingModelInfo/transfer",
             transferMapCase<Helper::PricingModelMap>(
                 "M", [] { return model("M", true); }, Helper::SaveMapPricingModelObj, Helper::LoadMapPricingModel));
    c.insert("TemplateConfigInfo/document",
             documentCase("templateConfigInfo", templateConfig, Helper::SaveTemplateConfigInfo,
                          Helper::LoadTemplateConfigInfo));
    c.insert("TemplateConfigInfo/transfer",
             transferCase(templateConfig, Helper::SaveTemplateConfigInfoObj, Helper::LoadTemplateConfigInfo));
    // The tax document keeps its three arrays at the top level, so the whole document is the image
    // and the loader reads it unwrapped.
    c.insert("ProTaxTemplateInfo/document", {[] {
                                                 QJsonObject doc;
                                                 Helper::SaveProTaxTemplateInfo(doc, taxes());
                                                 return doc;
                                             },
                                             [](const QJsonObject& o) {
                                                 QList<ProTaxTemplateInfo> r;
                                                 Helper::LoadProTaxTemplateInfo(o, r);
                                                 return r == taxes();
                                             },
                                             {}});
    c.insert("ProTaxTemplateInfo/transfer",
             transferListCase<ProTaxTemplateInfo>(taxes, Helper::SaveProTaxTemplateInfoListObj,
                                                  Helper::LoadProTaxTemplateInfoList));
    c.insert("CreateProTemplate/document", documentCase("CreateProjectDefault", createTemplate,
                                                        Helper::SaveCreateProTemplate, Helper::LoadCreateProTemplate));
    c.insert("CreateProTemplate/transfer",
             transferCase(createTemplate, Helper::SaveCreateProTemplateJsonObj, Helper::LoadCreateProTemplate));
    // The entry name "文号" is also the one partialLoadKeeps looks up for WhContent.
    c.insert("WhContent/document",
             documentMapCase<Helper::WhContentMap>(
                 "WenHaoItems", "文号", [] { return wh("文号"); }, Helper::SaveWHContent, Helper::LoadWHContent));
    c.insert("WhContent/transfer",
             transferMapCase<Helper::WhContentMap>(
                 "文号", [] { return wh("文号"); }, Helper::SaveMapWhContentObj, Helper::LoadMapWhContent));
    // The names of this pair say the opposite of what each does.
    c.insert("FaDataStruct/transfer",
             transferListCase<FaDataStruct>([] { return QList<FaDataStruct>{scheme()}; },
                                            Helper::LoadListDeztxsDbDataObj, Helper::SaveListDeztxsDbData));
    // SaveMoBanList returns an object of its own holding the "jl_moban" array, so that object is
    // the image. It holds one group with one template.
    c.insert("JLTaxTemplateInfo/document",
             {[] {
                  return Helper::SaveMoBanList({{QStringLiteral("一般计税"),
                                                 {{QStringLiteral("吉林一般计税"), QStringLiteral("/Template/jl1.modx"),
                                                   QStringLiteral("吉建发"), QStringLiteral("说明一")}}}});
              },
              [](const QJsonObject& o) {
                  const Helper::MoBanMap map = Helper::LoadMoBanList(o);
                  return map.size() == 1 &&
                         map.value(QStringLiteral("一般计税")) ==
                             QList<JLTaxTemplateInfo>{{QStringLiteral("吉林一般计税"),
                                                       QStringLiteral("/Template/jl1.modx"), QStringLiteral("吉建发"),
                                                       QStringLiteral("说明一")}};
              },
              {}});
    // Both lists hold heap objects and are compared through deffixtures::sameList.
    c.insert("WorksType/transfer",
             transferOwnedListCase(deffixtures::worksTypes, Helper::SaveListWorksTypeObj, Helper::LoadListWorksType));
    c.insert("ProjectDataDef/transfer",
             transferOwnedListCase(definitions, Helper::SaveListProjectDataDefObj, Helper::LoadListProjectDataDef));
    return c;
}

// A different value of the same JSON type (or a non-empty one for null).
QJsonValue changed(const QJsonValue& v)
{
    // true gives false, 3 gives 4, "a" gives "ax", [1,2] gives [1], [] gives ["x"], {} gives
    // {"x":1}, and any non-empty object gives {}. Each result is unequal to its input.
    switch (v.type()) {
    case QJsonValue::Bool:
        return !v.toBool();
    case QJsonValue::Double:
        return v.toDouble() + 1;
    case QJsonValue::String:
        return v.toString() + QStringLiteral("x");
    case QJsonValue::Array: {
        QJsonArray a = v.toArray();
        if (a.isEmpty())
            a.append(QStringLiteral("x"));
        else
            a.removeLast();
        return a;
    }
    case QJsonValue::Object:
        return v.toObject().isEmpty() ? QJsonValue(QJsonObject{{"x", 1}}) : QJsonValue(QJsonObject());
    // Null and undefined become the string "x", the one case where the type changes.
    default:
        return QStringLiteral("x");
    }
}

// Every image of obj with exactly one value changed: each member as a whole,
// and recursively the members of nested objects and of the first object of
// each array. Paths name the change.
void mutations(const QJsonObject& obj, const QString& path, const QStringList& ignored,
               QList<QPair<QString, QJsonObject>>& out)
{
    // Each key yields one image with its whole value changed. For an object, or an array whose
    // first element is an object, it then yields one image per change found one level down,
    // rebuilt into a copy of this level.
    for (auto it = obj.constBegin(); it != obj.constEnd(); ++it) {
        // The ignored keys are passed down, so a key is skipped at every depth, not only at the
        // top.
        if (ignored.contains(it.key()))
            continue;
        const QString here = path + QLatin1Char('/') + it.key();
        // A fresh copy per variant keeps each image to exactly one change.
        QJsonObject m = obj;
        m.insert(it.key(), changed(it.value()));
        out.append({here, m});
        QList<QPair<QString, QJsonObject>> inner;
        // Paths grow with each level, e.g. "/mMbInfo/mQdk" for a key of a nested object.
        if (it->isObject()) {
            mutations(it->toObject(), here, ignored, inner);
            for (const auto& i : qAsConst(inner)) {
                QJsonObject n = obj;
                n.insert(it.key(), i.second);
                out.append({i.first, n});
            }
        } else if (it->isArray() && !it->toArray().isEmpty() && it->toArray().first().isObject()) {
            mutations(it->toArray().first().toObject(), here + QStringLiteral("[0]"), ignored, inner);
            for (const auto& i : qAsConst(inner)) {
                QJsonArray a = it->toArray();
                // The changed element replaces element 0 in a copy of the array, and that array
                // replaces the member in a copy of this level.
                a.replace(0, i.second);
                QJsonObject n = obj;
                n.insert(it.key(), a);
                out.append({i.first, n});
            }
        }
    }
}

// The keys of a pricing model with the same name in the document and in the
// transfer form.
QStringList pricingModelCommonKeys()
{
    // Used by keyNames for both forms and by keptFields_data, where the document form keeps each
    // of these fields when its key is missing.
    return {"jjmb",
            "qdrcjdjjsfs",
            "jfms",
            "mrJfms",
            "qdjjsm",
            "zhdjjsmbInfo",
            "ztListProjectFunctPage",
            "ztListSinglelFuncPage",
            "ztListUnitFuncPage",
            "zcbListUPTemplateConfig",
            "zcbZylxListUPTemplateConfig",
            "zcbDxszmb",
            "zcbDwszmb",
            "zcbJjbbt",
            "ptCsqdMb",
            "xmCjQtxmqdMb"};
}

// Sorted so key lists compare regardless of the order in which the object returns them.
QStringList keysOf(const QJsonObject& o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

// QtTest runs initTestCase before the other slots and cleanup after each test function. Each
// "_data" slot supplies the rows of the slot of the same name.
class tst_ProjectSettingSpace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void defaults_data();
    void defaults();
    void roundTrip_data();
    void roundTrip();
    void everyKeyIsReadAndCompared_data();
    void everyKeyIsReadAndCompared();
    void keyNames_data();
    void keyNames();
    void keptFields_data();
    void keptFields();
    void missingKeyOverwrites();
    void maxOpenOrCreateProjects_data();
    void maxOpenOrCreateProjects();
    void markColor7();
    void colorMembers();
    void moRenDaKaiSZPerArea_data();
    void moRenDaKaiSZPerArea();
    void passwordNeverInClear();
    void pricingModelKeptAcrossLoads();
    void taxArraysKept();
    void sortZhdjjsmbInfoList();
    void badValues();
    void converters();

private:
    // Lives as long as the test object; initTestCase points the configuration folder at it.
    QTemporaryDir m_config;
};

// Removes the area file that moRenDaKaiSZPerArea writes and reloads the configuration, so every
// later test, and basic() in particular, sees the default edition.
void tst_ProjectSettingSpace::cleanup()
{
    QFile::remove(QCoreApplication::applicationDirPath() + "/cfg/area.ini");
    VevMain::GetInstance()->Reload();
}

// Each row names an image saved from a default-constructed record, a key, and the value that key
// must hold there. The fixtures differ from these values.
void tst_ProjectSettingSpace::defaults_data()
{
    QTest::addColumn<QJsonObject>("image");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("expected");
    const QJsonObject basic = Helper::SaveBasicSettingsInfoJsonObj(BasicSettingsInfo());
    const QJsonObject panel = Helper::SavePanelSettingsJsonObj(PanelSettings());
    const QJsonObject price = Helper::SavePriceSettingsInfoJsonObj(PriceSettingsInfo());
    const QJsonObject sys = Helper::SaveSysSettingInfoObj(SysSettingInfo());
    const QJsonObject global = Helper::SaveGlobalSettingsInfoObj(GlobalSettingsInfo());
    // The rows hold references to the images above, which outlive the loop that adds them.
    const struct
    {
        const QJsonObject& image;
        const char* key;
        QJsonValue expected;
    } rows[] = {{basic, "AutoBackups", false},
                {basic, "versionCnt", 10},
                {basic, "TimeInterval", 1},
                {basic, "EngineeringAmountPREC", 3},
                {basic, "UnitPricePREC", 2},
                {basic, "PricePREC", 2},
                {basic, "UnitPricePREC_Fill0", true},
                {basic, "HighPrecisionEngineering", true},
                {basic, "MinEngineeringAutoExtensionPREC", true},
                {basic, "MaximumNumber", 6},
                {basic, "MaxDisplayRecentlyOpenedItemNumber", 5},
                {basic, "SingleProjects", 1},
                {basic, "UnitProjects", 1},
                {basic, "YcHfGcCsjJd", 15},
                {basic, "fzBlCount", 10},
                {basic, "LocalBackupDirectory", ""},
                {basic, "DecimalReferUnit", QJsonArray()},
                {panel, "bShowProTreeTip", true},
                {panel, "bShowFbfxFbTree", true},
                {panel, "bBiaoGeGenSuiBianHua", true},
                {panel, "nSZYXORSHYX", 1},
                {panel, "lcwQxGqIsTs", true},
                {panel, "PriceList_MarkColor7", ""},
                {price, "AutoAddGeneratSequenceCode", true},
                {price, "BasicUnitQuantity", true},
                {price, "PopUpAssociatedQuotaEntryWindow", true},
                {price, "dezb", 50.0},
                {price, "ArrangeSequenceCodes", 1},
                {price, "AnalyPbhCl", true},
                {sys, "bBlockXmAndDe", true},
                {sys, "bXmzyExpand", true},
                {sys, "bCheckedZdWaterPrint", true},
                {sys, "nSelectType", 1},
                {sys, "isCheckGdxsQdXmtz", true},
                {sys, "IsCheckGdxsQdGcnr", true},
                {sys, "bSyncGlj", true},
                {global, "maxDeCodeSize", 6},
                {global, "iAjzxdSpibox", 10},
                {global, "pQttjfs", QStringLiteral("“清空”")},
                {global, "pDqgcngctj", QStringLiteral("“复制”")},
                {global, "jxsXz", -1},
                {global, "pcl", true},
                {global, "strpcl", "15"},
                {global, "ytzBzqdChecked", true},
                {global, "yzjJngcChecked", true},
                {global, "pZdtj", false}};
    for (const auto& r : rows)
        QTest::newRow(r.key) << r.image << QString::fromLatin1(r.key) << r.expected;
}

void tst_ProjectSettingSpace::defaults()
{
    QFETCH(QJsonObject, image);
    QFETCH(QString, key);
    QFETCH(QJsonValue, expected);
    // Checked first so that an absent key fails with its name instead of comparing an undefined
    // value.
    QVERIFY2(image.contains(key), qPrintable(key));
    QCOMPARE(image.value(key), expected);
}

void tst_ProjectSettingSpace::roundTrip_data()
{
    QTest::addColumn<QString>("record");
    // One row per Case, named by its map key.
    const QStringList names = cases().keys();
    for (const QString& n : names)
        QTest::newRow(qPrintable(n)) << n;
}

void tst_ProjectSettingSpace::roundTrip()
{
    QFETCH(QString, record);
    const Case c = cases().value(record);
    const QJsonObject image = c.save();
    // An empty image would let every later check pass without testing anything.
    QVERIFY(!image.isEmpty());
    QVERIFY2(c.loadsFixture(image), "the record read back differs");
    // Through the bytes another process or a file would hold.
    const QByteArray text = QJsonDocument(image).toJson(QJsonDocument::Compact);
    QVERIFY2(c.loadsFixture(QJsonDocument::fromJson(text).object()), "the record read back from text differs");
}

void tst_ProjectSettingSpace::everyKeyIsReadAndCompared_data()
{
    // Same rows as roundTrip.
    roundTrip_data();
}

void tst_ProjectSettingSpace::everyKeyIsReadAndCompared()
{
    QFETCH(QString, record);
    const Case c = cases().value(record);
    QList<QPair<QString, QJsonObject>> variants;
    // Every variant differs from the fixture image in exactly one value, so each must fail
    // loadsFixture. One that passes means the loader does not read that key or operator== does not
    // compare its field, and the message names the path.
    mutations(c.save(), QString(), c.ignoredKeys, variants);
    QVERIFY(!variants.isEmpty());
    if (record == QLatin1String("SysSettingInfo/document")) // a changed "Password" no longer unscrambles
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not unscramble"));
    for (const auto& v : qAsConst(variants))
        QVERIFY2(!c.loadsFixture(v.second), qPrintable(QStringLiteral("a change of %1 went unnoticed").arg(v.first)));
}

void tst_ProjectSettingSpace::keyNames_data()
{
    QTest::addColumn<QStringList>("actual");
    QTest::addColumn<QStringList>("expected");

    // Key sets come from default records, except where a default list is empty and its element
    // keys would not show; there the fixtures supply entries.
    QJsonObject doc;
    Helper::SaveSysSettingInfoToJson(doc, SysSettingInfo());
    QTest::newRow("SysSettings document") << keysOf(section(doc, "SysSettings"))
                                          << sorted({"BlockXMListSelected",
                                                     "BColorOnlyHeader",
                                                     "DistributedXMCol",
                                                     "XMAutoClose",
                                                     "GRXMAutoClose",
                                                     "QYXMAutoClose",
                                                     "DistributedDECol",
                                                     "DEAutoClose",
                                                     "DistributedQYCol",
                                                     "QYDEAutoClose",
                                                     "CLAutoClose",
                                                     "DEGuideExpandItem",
                                                     "DEGuideAutoClose",
                                                     "DEGuideUseQD",
                                                     "ShowProjectLockingReadOnlyWaterMark",
                                                     "DEDefultSelectType",
                                                     "GsmbMc",
                                                     "bShowTreeGczj",
                                                     "bXmBJhzbFgws",
                                                     "Account",
                                                     "Password",
                                                     "SavePassword",
                                                     "IsCheckGdxsQdXmtz",
                                                     "IsCheckGdxsQdGcnr",
                                                     "QuickMenuItems"});
    QTest::newRow("sysSettingInfo transfer") << keysOf(Helper::SaveSysSettingInfoObj(SysSettingInfo()))
                                             << sorted({"bBlockXmAndDe",
                                                        "bColorOnlyHeader",
                                                        "bQueryXMExpandFb",
                                                        "bQueryXMAutoClose",
                                                        "bQueryGRXMUseZj",
                                                        "bQueryGRXMAutoClose",
                                                        "bQueryQYXMAutoClose",
                                                        "bQueryDEExpandFb",
                                                        "bQueryDEAutoClose",
                                                        "bQueryQYDEExpandFb",
                                                        "bQueryQYDEAutoClose",
                                                        "bQueryCLAutoClose",
                                                        "bXmzyExpand",
                                                        "bXmzyAutoClose",
                                                        "bXmzyUseXM",
                                                        "bCheckedZdWaterPrint",
                                                        "nSelectType",
                                                        "GsmbMc",
                                                        "bShowTreeGczj",
                                                        "bXmBJhzbFgws",
                                                        "account",
                                                        "password",
                                                        "savePassword",
                                                        "isCheckGdxsQdXmtz",
                                                        "IsCheckGdxsQdGcnr",
                                                        "bSyncGlj",
                                                        "listQuickMenuItemsState"});
    QTest::newRow("BasicSettings") << keysOf(Helper::SaveBasicSettingsInfoJsonObj(BasicSettingsInfo()))
                                   << sorted({"AutoBackups",
                                              "FreeTime",
                                              "versionCnt",
                                              "AutoSaveAtStartup",
                                              "TimeInterval",
                                              "BackupDirectoryCapacity",
                                              "DefaultStoragePathOfMaterialPriceFiles",
                                              "DefaultStoragePathOfProjectFiles",
                                              "strDefaultStoragePathOfSoftware",
                                              "EngineeringAmountPREC",
                                              "UnitPricePREC",
                                              "PricePREC",
                                              "EngineeringAmountPREC_Fill0",
                                              "UnitPricePREC_Fill0",
                                              "HighPrecisionEngineering",
                                              "MinEngineeringAutoExtensionPREC",
                                              "MaximumNumber",
                                              "SaveThePromptProjectSelfCheck",
                                              "LocalBackupDirectory",
                                              "MaxDisplayRecentlyOpenedItemNumber",
                                              "MaxNumberOfStepsAllowedTobeUndone",
                                              "MaxOpenOrCreateProjects",
                                              "SingleProjects",
                                              "UnitProjects",
                                              "ProjectLockReadOnlyTips",
                                              "YcHfGcCsjJd",
                                              "QdDecimals",
                                              "DeDecimals",
                                              "DdsdDecimals",
                                              "zhiNengJianCaiFuChuangSZ",
                                              "MoRenDaKaiSZ",
                                              "fzBlCount",
                                              "fzZtNewData",
                                              "DecimalReferUnit",
                                              "blxsw"});
    QStringList panelKeys{"BoldParagraphHeadings",
                          "ShowEllipsis",
                          "bShowProTreeTip",
                          "FloatingViewState",
                          "FloatingPosition",
                          "OpenUnitPriceAnalysisWindow",
                          "OpenDataRetrievalWindow",
                          "bShowFbfxFbTree",
                          "PictureDisplayLaction",
                          "DisplayImage",
                          "bBiaoGeGenSuiBianHua",
                          "nSZYXORSHYX",
                          "lcwQxGqIsTs",
                          "PriceList_SubItems_FirstLine",
                          "PriceList_SubItems_SubtotalLine",
                          "PriceList_MeasureItem_FirstLine",
                          "PriceList_MeasureItem_SubtotalLine",
                          "PriceList_OtherPages_FirstLine",
                          "PriceList_OtherPages_SubtotalLine",
                          "PriceList_BranchNameLine",
                          "PriceList_BranchSubtotalLine",
                          "PriceList_SectionNameLine",
                          "PriceList_SubtotalLine",
                          "PriceList_ItemListLine",
                          "PriceList_QuotaLine",
                          "PriceList_ArtificialLine",
                          "PriceList_MaterialLine",
                          "PriceList_MechanicalLine",
                          "PriceList_TotalLine",
                          "PriceList_DerivativeFeeLine",
                          "SingleItemStatLine",
                          "FeeTableFinalResultLine",
                          "FeeTableRateAttributesLine",
                          "PriceList_VisaClaimLine",
                          "PriceList_VisaClaimSubtotalLine",
                          "MixRatioAnalyzeMaterial",
                          "MaterialPriceAdjusReminder",
                          "PriceList_DecisionDefinLine",
                          "NeedReviewedItemListLine",
                          "PriceList_MarkColorGroup",
                          "Sys_PriceList_MarkColor1",
                          "Sys_PriceList_MarkColor2",
                          "strSys_PriceList_NoUseTempDeRowMarkColor",
                          "strSys_PriceList_UseTempNotDeRowMarkColor",
                          "strSys_PriceList_SubAndConProjQdRowMarkColor",
                          "strSys_PriceList_SubAndConContentQdRowMarkColor",
                          "strSys_PriceList_SearchResultRowMarkColor",
                          "strSys_PriceList_SelfCheckFbRowErrorMarkColor",
                          "strSys_PriceList_SelfCheckFbRowImproveMarkColor",
                          "strSys_PriceList_OperateSysTipsMarkColor"};
    // PriceList_MarkColor1 to PriceList_MarkColor7 complete the list.
    for (int i = 1; i <= 7; ++i)
        panelKeys << QStringLiteral("PriceList_MarkColor%1").arg(i);
    QTest::newRow("PanelSettings") << keysOf(Helper::SavePanelSettingsJsonObj(PanelSettings())) << sorted(panelKeys);

    QJsonObject models;
    // A default model saved under the name "M".
    Helper::SavePricingModelInfo(models, {{"M", PricingModelInfo()}});
    const QStringList templateKeys{
        "ProjectSettingsTemp",         "ProjectOtherListTemp",        "EstablishListDescTemp",
        "ProjectTaxesListTemp",        "CompreUnitPriceCalTemp",      "CompreUnitpriceAnalysisTemp",
        "UnitEngOtherProjectListTemp", "EngProjectBidTotalPriceTemp", "SporItemListTemp"};
    // The document form uses the template keys as they stand, while the transfer form prefixes
    // each with "str", e.g. "ProjectSettingsTemp" becomes "strProjectSettingsTemp".
    QStringList docModel = pricingModelCommonKeys() + templateKeys;
    docModel << "ModeName"
             << "IsSysMode"
             << "PricingCategory"
             << "ListLibrary"
             << "QuotaLibrary"
             << "ProjectEngLevelFunctPage"
             << "SingleEngLevelFuncPage"
             << "UnitEngLevelFuncPage"
             << "TemplateConfig"
             << "IsDefaultUnitProject";
    QStringList xferModel = pricingModelCommonKeys();
    for (const QString& k : templateKeys)
        xferModel << "str" + k;
    xferModel << "strModeName"
              << "bIsSysMode"
              << "strPricingCategory"
              << "strListLibrary"
              << "strQuotaLibrary"
              << "listProjectEngLevelFunctPage"
              << "listSingleEngLevelFuncPage"
              << "listUnitEngLevelFuncPage"
              << "listUPTemplateConfig"
              << "bIsDefaultUnitProject";
    QTest::newRow("PricingModel document")
        << keysOf(models.value("PricingModel").toArray().first().toObject()) << sorted(docModel);
    QTest::newRow("mapPricingModel transfer")
        << keysOf(Helper::SaveMapPricingModelObj({{"M", PricingModelInfo()}}).first().toObject()) << sorted(xferModel);

    // A fixture model with transfer pages, so the page and unit-template lists are non-empty and
    // strTab is set.
    const PricingModelInfo m = fixtures::model("M", true);
    const QJsonObject mx = Helper::SaveMapPricingModelObj({{"M", m}}).first().toObject();
    QTest::newRow("function page transfer") << keysOf(mx.value("listUnitEngLevelFuncPage").toArray().first().toObject())
                                            << sorted({"bIsUse", "strSysPageName", "strUserPageName", "strTab"});
    QJsonObject docModels;
    // Pages built without strTab; the document form of a page has three keys.
    Helper::SavePricingModelInfo(docModels, {{"M", fixtures::model("M", false)}});
    QTest::newRow("function page document") << keysOf(docModels.value("PricingModel")
                                                          .toArray()
                                                          .first()
                                                          .toObject()
                                                          .value("UnitEngLevelFuncPage")
                                                          .toArray()
                                                          .first()
                                                          .toObject())
                                            << sorted({"IsUse", "SysPageName", "UserPageName"});
    QTest::newRow("UPTemplateConfig five keys")
        << keysOf(mx.value("zcbListUPTemplateConfig").toArray().first().toObject())
        << sorted({"UnitEngType", "ExpenseSumTemp", "MeasuresListTemp", "strFbfxTemplate", "strDeDbName"});
    QTest::newRow("zcbZylxListUPTemplateConfig two keys")
        << keysOf(mx.value("zcbZylxListUPTemplateConfig").toArray().first().toObject())
        << sorted({"UnitEngType", "ExpenseSumTemp"});

    // Every list gets the same five-field entry, so the rows below show that having two keys comes
    // from the form of each list and not from the record.
    TemplateConfigInfo t;
    t.zcbTjpzListTemplateInfo = t.zcbAwfhgListTemplateInfo = t.zcbAwfbfListTemplateInfo = t.mMbInfo.mDwgclxList =
        t.mMbInfo.mZylxList = {fixtures::upt("建筑工程", false)};
    const QJsonObject tj = Helper::SaveTemplateConfigInfoObj(t);
    const QStringList two = sorted({"UnitEngType", "ExpenseSumTemp"});
    const QStringList five =
        sorted({"UnitEngType", "ExpenseSumTemp", "MeasuresListTemp", "strFbfxTemplate", "strDeDbName"});
    QTest::newRow("templateConfigInfo") << keysOf(tj)
                                        << sorted({"zcbTjpzListTemplateInfo", "dyjjms", "mMbInfo",
                                                   "zcbAwfhgListTemplateInfo", "zcbAwfbfListTemplateInfo"});
    QTest::newRow("mMbInfo") << keysOf(tj.value("mMbInfo").toObject())
                             << sorted({"mQdk", "mDek", "mBt", "mDwgclxList", "mZylxList"});
    QTest::newRow("mDwgclxList two keys")
        << keysOf(tj.value("mMbInfo").toObject().value("mDwgclxList").toArray().first().toObject()) << two;
    QTest::newRow("mZylxList two keys")
        << keysOf(tj.value("mMbInfo").toObject().value("mZylxList").toArray().first().toObject()) << two;
    QTest::newRow("zcbAwfhgListTemplateInfo two keys")
        << keysOf(tj.value("zcbAwfhgListTemplateInfo").toArray().first().toObject()) << two;
    QTest::newRow("zcbAwfbfListTemplateInfo five keys")
        << keysOf(tj.value("zcbAwfbfListTemplateInfo").toArray().first().toObject()) << five;
    QTest::newRow("zcbTjpzListTemplateInfo five keys")
        << keysOf(tj.value("zcbTjpzListTemplateInfo").toArray().first().toObject()) << five;

    QJsonObject taxDoc;
    Helper::SaveProTaxTemplateInfo(taxDoc, fixtures::taxes());
    // The three tax types are saved under their own top-level arrays.
    QTest::newRow("tax document arrays") << keysOf(taxDoc)
                                         << sorted({"GeneralTaxTemplate", "SimpleTaxTemplate", "BusinessTaxTemplate"});
    QTest::newRow("tax template document") << keysOf(taxDoc.value("GeneralTaxTemplate").toArray().first().toObject())
                                           << sorted({"TemplateName", "PricingModel", "Instructions", "VATAdjustment",
                                                      "mZdyText", "strGcName", "SymbolList"});
    const QJsonArray taxXfer = Helper::SaveProTaxTemplateInfoListObj(fixtures::taxes());
    // The transfer form nests the templates under "listTaxTmeplateInfo" beside the type.
    QTest::newRow("tax type transfer") << keysOf(taxXfer.first().toObject())
                                       << sorted({"eProTaxType", "listTaxTmeplateInfo"});
    QTest::newRow("tax template transfer")
        << keysOf(taxXfer.first().toObject().value("listTaxTmeplateInfo").toArray().first().toObject())
        << sorted({"strTemplateName", "strPricingModel", "strInstructions", "strGcName", "listSymbolList",
                   "strVATAdjustment", "mZdyText"});

    const QJsonObject create = Helper::SaveCreateProTemplateJsonObj(fixtures::createTemplate());
    QTest::newRow("CreateProjectDefault") << keysOf(create)
                                          << sorted({"childList", "childList25", "zygclx", "fwgx", "szgc", "csgdjtgc",
                                                     "strSzDq", "strDdLb", "strGfQfLb", "strHbGd"});
    QTest::newRow("CreateProTemplateNode") << keysOf(create.value("childList").toArray().first().toObject())
                                           << sorted({"strName", "nNodeId", "nParentNodeId", "nSerialNum", "dGcGm",
                                                      "strHtxs", "nType", "strUnitTypeName", "strGcGmDw", "expanded"});

    QJsonObject whDoc;
    Helper::SaveWHContent(whDoc, {{"w", fixtures::wh("w")}});
    const QJsonObject wd = whDoc.value("WenHaoItems").toArray().first().toObject();
    QTest::newRow("WenHaoItems") << keysOf(wd) << sorted({"WhMc", "DeCsTz", "ZzsTz", "ClCs"});
    QTest::newRow("DeCsTz") << keysOf(wd.value("DeCsTz").toObject()) << sorted({"JxfSl", "ZhfSl", "QtClf", "TxClf"});
    QTest::newRow("ZzsTz") << keysOf(wd.value("ZzsTz").toObject())
                           << sorted({"XxZzs", "InCity", "InTown", "InVillage"});
    QTest::newRow("ClCs") << keysOf(wd.value("ClCs").toArray().first().toObject())
                          << sorted({"ClMc", "TzXs", "Zsl", "YjWj"});
    // The transfer form of the same entry adds type prefixes, e.g. "JxfSl" becomes "dJxfSl" and
    // "ClMc" becomes "strClMc".
    const QJsonObject wx = Helper::SaveMapWhContentObj({{"w", fixtures::wh("w")}}).first().toObject();
    QTest::newRow("mapWhContent") << keysOf(wx) << sorted({"strCode", "deCsTz", "zzsTz", "listClCsInfo"});
    QTest::newRow("deCsTz") << keysOf(wx.value("deCsTz").toObject())
                            << sorted({"dJxfSl", "dZhfSl", "dQtClf", "dTxClf"});
    QTest::newRow("zzsTz") << keysOf(wx.value("zzsTz").toObject())
                           << sorted({"dXxZzs", "dInCity", "dInTown", "dInVillage"});
    QTest::newRow("listClCsInfo") << keysOf(wx.value("listClCsInfo").toArray().first().toObject())
                                  << sorted({"strClMc", "dTzXs", "dZsl", "strYjWj"});

    const QJsonObject fa = Helper::LoadListDeztxsDbDataObj({fixtures::scheme()}).first().toObject();
    QTest::newRow("listDeztxsDbData") << keysOf(fa)
                                      << sorted(
                                             {"gzid", "fid", "bh", "famc", "ztxs", "hsstr", "degd", "deksx", "deList"});
    QTest::newRow("deList") << keysOf(fa.value("deList").toArray().first().toObject())
                            << sorted({"isBh", "dekname", "dektable", "debhfw"});
    // Saved from a default record, yet every key of the transfer form is expected, including those
    // whose value is empty.
    QTest::newRow("globalSettingsInfo") << keysOf(Helper::SaveGlobalSettingsInfoObj(GlobalSettingsInfo()))
                                        << sorted({"maxDeCodeSize",
                                                   "iAjzxdSpibox",
                                                   "Login",
                                                   "isLockLogin",
                                                   "isClose",
                                                   "isBlankIine",
                                                   "list",
                                                   "pTabIndex",
                                                   "gljZgcl",
                                                   "isTapUp",
                                                   "isZbTj",
                                                   "hasZbTj",
                                                   "hasQkmc",
                                                   "hasDqmc",
                                                   "pXxj",
                                                   "pSccjw",
                                                   "pRgxj",
                                                   "pQyycjk",
                                                   "pGrycjk",
                                                   "pBdcjk",
                                                   "pQttjfs",
                                                   "pDqgcngctj",
                                                   "jxsXz",
                                                   "isQttj",
                                                   "pCj",
                                                   "pcl",
                                                   "strpcl",
                                                   "unid",
                                                   "mRgxjOptions",
                                                   "ytzBzqdChecked",
                                                   "ytzJngcChecked",
                                                   "yzjBzqdChecked",
                                                   "yzjJngcChecked",
                                                   "yfaCloudGcChecked",
                                                   "ytzCloudGcChecked",
                                                   "yzjCloudGcChecked",
                                                   "pJglySz",
                                                   "pSytjbYssz",
                                                   "pZdtj"});
    // One group "g" holding one template, so both levels of the structure show their keys.
    const QJsonObject moban = Helper::SaveMoBanList({{"g", {JLTaxTemplateInfo{"a", "b", "c", "d"}}}});
    QTest::newRow("jl_moban group") << keysOf(moban.value("jl_moban").toArray().first().toObject())
                                    << sorted({"jl_moban_name", "list"});
    QTest::newRow("jl_moban template")
        << keysOf(moban.value("jl_moban").toArray().first().toObject().value("list").toArray().first().toObject())
        << sorted({"moBanName", "path", "yiJu", "shuoMing"});
}

void tst_ProjectSettingSpace::keyNames()
{
    QFETCH(QStringList, actual);
    QFETCH(QStringList, expected);
    // Both lists are sorted, so a surplus or missing key shows in the comparison whatever its
    // position.
    QCOMPARE(actual, expected);
}

void tst_ProjectSettingSpace::keptFields_data()
{
    // Only the records listed are tested. An empty list states that the form overwrites every
    // field when its key is missing.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("kept");
    // Shared by both basic forms, which keep the same fields.
    const QStringList basicKept{"EngineeringAmountPREC", "UnitPricePREC", "PricePREC", "YcHfGcCsjJd", "fzBlCount",
                                "fzZtNewData",           "blxsw"};
    const struct
    {
        const char* record;
        QStringList kept;
    } rows[] = {{"BasicSettingsInfo/document", basicKept},
                {"BasicSettingsInfo/transfer", basicKept},
                {"PanelSettings/document", {"bShowProTreeTip", "bBiaoGeGenSuiBianHua", "nSZYXORSHYX", "lcwQxGqIsTs"}},
                {"PriceSettingsInfo/document", {}},
                {"SysSettingInfo/document", {"IsCheckGdxsQdXmtz", "IsCheckGdxsQdGcnr"}},
                {"SysSettingInfo/transfer", {}},
                {"PricingModelInfo/document",
                 pricingModelCommonKeys() + QStringList{"ProjectEngLevelFunctPage", "SingleEngLevelFuncPage",
                                                        "UnitEngLevelFuncPage", "TemplateConfig"}},
                {"CreateProTemplate/document", {"zygclx", "fwgx", "szgc", "csgdjtgc"}},
                {"WhContent/document", {"DeCsTz", "ZzsTz", "ClCs"}}};
    for (const auto& r : rows)
        QTest::newRow(r.record) << QString::fromLatin1(r.record) << r.kept;
}

// Loads \a start, then \a partial (an image without one key) over it: true
// when the second load leaves the record as the first made it.
bool partialLoadKeeps(const QString& record, const QJsonObject& start, const QJsonObject& partial)
{
    // Map records go through the map's document loader and are compared through the entry "M", the
    // name the fixture model is saved under.
    if (record.startsWith("PricingModelInfo")) {
        Helper::PricingModelMap map;
        Helper::LoadPricingModelInfo(wrap("PricingModel", QJsonArray{start}), map);
        const PricingModelInfo before = map.value("M");
        Helper::LoadPricingModelInfo(wrap("PricingModel", QJsonArray{partial}), map);
        return map.value("M") == before;
    }
    // WhContent entries are looked up by "文号", the name used in its Case.
    if (record.startsWith("WhContent")) {
        Helper::WhContentMap map;
        Helper::LoadWHContent(wrap("WenHaoItems", QJsonArray{start}), map);
        const WhContent before = map.value("文号");
        Helper::LoadWHContent(wrap("WenHaoItems", QJsonArray{partial}), map);
        return map.value("文号") == before;
    }
    // record is taken by value, so each call starts from a fresh default record and loads start
    // and then partial into it.
    auto twice = [&](auto record, auto load) {
        load(start, record);
        const auto before = record;
        load(partial, record);
        return record == before;
    };
    if (record.startsWith("BasicSettingsInfo"))
        return twice(BasicSettingsInfo(), Helper::LoadBasicSettingsInfo);
    if (record.startsWith("PanelSettings"))
        return twice(PanelSettings(), Helper::LoadPanelSettings);
    if (record.startsWith("PriceSettingsInfo"))
        return twice(PriceSettingsInfo(), Helper::LoadPriceSettingsInfo);
    if (record == "SysSettingInfo/document")
        return twice(SysSettingInfo(), Helper::ReadJsonSysSettingInfo);
    if (record == "SysSettingInfo/transfer")
        return twice(SysSettingInfo(), Helper::LoadSysSettingInfo);
    if (record.startsWith("CreateProTemplate"))
        return twice(CreateProTemplate(), Helper::LoadCreateProTemplate);
    // A row without a branch here ends the whole run, so a new record in keptFields_data needs
    // one.
    qFatal("no loader for %s", qPrintable(record));
    return false;
}

// A key is kept when an image without it leaves its field as an earlier load
// set it, for two different earlier values.
void tst_ProjectSettingSpace::keptFields()
{
    QFETCH(QString, record);
    QFETCH(QStringList, kept);
    const Case c = cases().value(record);
    const QJsonObject image = c.save();
    QStringList actuallyKept;
    for (auto it = image.constBegin(); it != image.constEnd(); ++it) {
        // Skipped: the ignored keys, ModeName and WhMc (which name the map entry that
        // partialLoadKeeps compares), and MoRenDaKaiSZ and PriceList_MarkColor7, which have their
        // own tests.
        if (c.ignoredKeys.contains(it.key()) || it.key() == QLatin1String("ModeName") ||
            it.key() == QLatin1String("WhMc") || it.key() == QLatin1String("MoRenDaKaiSZ") ||
            it.key() == QLatin1String("PriceList_MarkColor7"))
            continue;
        QJsonObject without = image;
        without.remove(it.key());
        QJsonObject other = image;
        other.insert(it.key(), changed(it.value()));
        // For PricePREC, for example, the earlier values are 1 from the fixture and 2 from
        // changed(); both must remain after the load without the key.
        if (partialLoadKeeps(record, image, without) && partialLoadKeeps(record, other, without))
            actuallyKept << it.key();
    }
    // Sorted on both sides so the order of the image's keys does not matter.
    QCOMPARE(sorted(actuallyKept), sorted(kept));
}

void tst_ProjectSettingSpace::missingKeyOverwrites()
{
    // The edge case of the reading rule: "PricePREC" is kept, "FreeTime" is not.
    BasicSettingsInfo fresh;
    // A section holding only versionCnt, so every other field takes its kept or overwritten value.
    Helper::LoadBasicSettingsInfo(wrap("BasicSettings", QJsonObject{{"versionCnt", 3}}), fresh);
    QCOMPARE(fresh.PricePREC, 2);
    QCOMPARE(fresh.FreeTime, 0);
    QCOMPARE(fresh.versionCnt, 3);
    QCOMPARE(fresh.TimeInterval, 0); // default 1, but a missing key reads as 0

    // Earlier non-default values and an empty section: the kept PricePREC stays 4, while FreeTime
    // is reset to 0.
    BasicSettingsInfo earlier;
    earlier.PricePREC = 4;
    earlier.FreeTime = 9;
    Helper::LoadBasicSettingsInfo(wrap("BasicSettings", QJsonObject()), earlier);
    QCOMPARE(earlier.PricePREC, 4);
    QCOMPARE(earlier.FreeTime, 0);
}

void tst_ProjectSettingSpace::maxOpenOrCreateProjects_data()
{
    // Architectures whose name contains "64" give 6, and all others, the empty name included, give
    // 2; ia64 counts as 64-bit.
    QTest::addColumn<QString>("architecture");
    QTest::addColumn<int>("expected");
    QTest::newRow("x86_64") << "x86_64" << 6;
    QTest::newRow("arm64") << "arm64" << 6;
    QTest::newRow("ia64") << "ia64" << 6;
    QTest::newRow("i386") << "i386" << 2;
    QTest::newRow("arm") << "arm" << 2;
    QTest::newRow("empty") << "" << 2;
}

void tst_ProjectSettingSpace::maxOpenOrCreateProjects()
{
    QFETCH(QString, architecture);
    QFETCH(int, expected);
    QCOMPARE(DefaultMaxOpenOrCreateProjects(architecture), expected);

    // Whatever the document says, a load sets the value of this processor.
    const int here = QSysInfo::currentCpuArchitecture().contains("64") ? 6 : 2;
    QCOMPARE(BasicSettingsInfo().MaxOpenOrCreateProjects, here);
    BasicSettingsInfo b;
    // Both the earlier 40 and the document's 99 give way to that value.
    b.MaxOpenOrCreateProjects = 40;
    Helper::LoadBasicSettingsInfo(wrap("BasicSettings", QJsonObject{{"MaxOpenOrCreateProjects", 99}}), b);
    QCOMPARE(b.MaxOpenOrCreateProjects, here);
}

void tst_ProjectSettingSpace::markColor7()
{
    PanelSettings p;
    // A section without PriceList_MarkColor7 sets that colour's default, while the missing
    // PriceList_MarkColor5 is overwritten with an empty string.
    Helper::LoadPanelSettings(wrap("PanelSettings", QJsonObject{{"PriceList_MarkColor6", "#111111|#222222"}}), p);
    QCOMPARE(p.colorSetting.PriceList_MarkColor7, QStringLiteral("#000000|#e33f1c"));
    QCOMPARE(p.colorSetting.PriceList_MarkColor6, QStringLiteral("#111111|#222222"));
    QCOMPARE(p.colorSetting.PriceList_MarkColor5, QString());

    // The default applies only to an absent key: an empty string present in the section is kept as
    // empty.
    Helper::LoadPanelSettings(wrap("PanelSettings", QJsonObject{{"PriceList_MarkColor7", ""}}), p);
    QCOMPARE(p.colorSetting.PriceList_MarkColor7, QString());
    // The loader also reads a section given without its "PanelSettings" wrapper.
    Helper::LoadPanelSettings(QJsonObject{{"PriceList_MarkColor7", "#ffffff|#000000"}}, p);
    QCOMPARE(p.colorSetting.PriceList_MarkColor7, QStringLiteral("#ffffff|#000000"));
}

void tst_ProjectSettingSpace::colorMembers()
{
    // There are 44 members, with PriceList_MarkColor7 at id 33. memberKey gives the JSON key of a
    // member, and member() gives a reference to its field.
    QCOMPARE(int(CSM_Count), 44);
    QCOMPARE(ColorSettingOfDisplayItem::memberKey(CSM_PriceList_SubItems_FirstLine),
             QStringLiteral("PriceList_SubItems_FirstLine"));
    QCOMPARE(ColorSettingOfDisplayItem::memberKey(CSM_PriceList_MarkColor7), QStringLiteral("PriceList_MarkColor7"));
    QCOMPARE(int(CSM_PriceList_MarkColor7), 33);
    QCOMPARE(ColorSettingOfDisplayItem::memberKey(CSM_strSys_PriceList_OperateSysTipsMarkColor),
             QStringLiteral("strSys_PriceList_OperateSysTipsMarkColor"));
    ColorSettingOfDisplayItem item;
    item.member(CSM_PriceList_QuotaLine) = QStringLiteral("#123456|#654321");
    QCOMPARE(item.PriceList_QuotaLine, QStringLiteral("#123456|#654321"));
    // An id out of range warns and gives an empty key; the const member() also gives an empty
    // string for it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("invalid colour member id"));
    QCOMPARE(ColorSettingOfDisplayItem::memberKey(CSM_Count), QString());
    const ColorSettingOfDisplayItem& constItem = item;
    QCOMPARE(constItem.member(CSM_Count), QString());
}

void tst_ProjectSettingSpace::moRenDaKaiSZPerArea_data()
{
    // Each row gives the area file to write (none for the default edition) and the key of each of
    // the twelve slots, empty where that edition has no slot.
    QTest::addColumn<QString>("areaIni");
    QTest::addColumn<QStringList>("slotKeys");
    QTest::newRow("SC edition") << "[area]\ncode=SC\nAreaVer=SC-2024.1\n"
                                << QStringList{"GCFX",     "SGCFX",     "GCFG", "SGCFG", "USERGCFX", "USERSGCFX",
                                               "USERGCFG", "USERSGCFG", "GCFZ", "SGCFZ", "USERGCFZ", "USERSGCFZ"};
    // Each file differs in size from the others: QSettings caches a file by size and time.
    QTest::newRow("JL edition") << "[area]\ncode=JL\nAreaVer=JL-2024.10\n"
                                << QStringList{"NQS",      "SNQS",      "GNQS", "SGNQS", "USERNQS", "USERSNQS",
                                               "USERGNQS", "USERSGNQS", "",     "",      "",        ""};
    QTest::newRow("default edition") << QString() << QStringList{"VEK", "SVEK", "", "", "USERVEK", "USERSVEK",
                                                                 "",    "",     "", "", "",        ""};
}

void tst_ProjectSettingSpace::moRenDaKaiSZPerArea()
{
    QFETCH(QString, areaIni);
    QFETCH(QStringList, slotKeys);
    // No file for the default edition; cleanup removed the one written by the previous row.
    if (!areaIni.isEmpty()) {
        QDir().mkpath(QCoreApplication::applicationDirPath() + "/cfg");
        QFile ini(QCoreApplication::applicationDirPath() + "/cfg/area.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(areaIni.toUtf8());
    }
    // Reloaded after writing, so MoRenDaKaiSZKeys and the loader see this row's edition.
    VevMain::GetInstance()->Reload();

    // A document holding the keys of every edition.
    QJsonObject all;
    // Keys of the SC, JL and other editions together, each with the value "v_" plus its key, so
    // the loader must pick only its own edition's keys.
    for (const QString& area : {QStringLiteral("SC"), QStringLiteral("JL"), QStringLiteral("other")}) {
        for (const QString& k : MoRenDaKaiSZKeys(area)) {
            if (!k.isEmpty())
                all.insert(k, "v_" + k);
        }
    }
    BasicSettingsInfo b;
    // Slots without a key must keep this earlier value.
    b.MoRenDaKaiSZ.fill(QStringLiteral("earlier"));
    Helper::LoadBasicSettingsInfo(wrap("BasicSettings", QJsonObject{{"MoRenDaKaiSZ", all}}), b);
    QStringList written;
    for (int i = 0; i < 12; ++i) {
        // In the JL row, for example, slot 1 expects "v_NQS" and slot 9 expects "earlier".
        const QString expected = slotKeys.at(i).isEmpty() ? QStringLiteral("earlier") : "v_" + slotKeys.at(i);
        QVERIFY2(b.MoRenDaKaiSZ[size_t(i)] == expected, qPrintable(QStringLiteral("slot %1").arg(i + 1)));
        if (!slotKeys.at(i).isEmpty())
            written << slotKeys.at(i);
    }
    // Writing uses the same keys, and only those.
    const QJsonObject out = Helper::SaveBasicSettingsInfoJsonObj(b).value("MoRenDaKaiSZ").toObject();
    QCOMPARE(keysOf(out), sorted(written));
    for (const QString& k : qAsConst(written))
        QCOMPARE(out.value(k).toString(), "v_" + k);
}

void tst_ProjectSettingSpace::initTestCase()
{
    // The key that seals remembered passwords goes to a configuration folder of this run.
    QVERIFY(m_config.isValid());
    // Set before any test saves a password, since initTestCase runs first.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void tst_ProjectSettingSpace::passwordNeverInClear()
{
    SysSettingInfo s;
    s.account = QStringLiteral("lisi");
    s.password = QStringLiteral("s3cret-口令");
    s.savePassword = true;
    QJsonObject doc;
    Helper::SaveSysSettingInfoToJson(doc, s);
    const QByteArray text = QJsonDocument(doc).toJson();
    // The clear text appears nowhere in the saved document text.
    QVERIFY(!text.contains("s3cret"));
    const QString stored = section(doc, "SysSettings").value("Password").toString();
    // The stored form carries the prefix "sbx1:".
    QVERIFY(stored.startsWith("sbx1:"));
    SysSettingInfo back;
    // The reader takes the whole document here and a bare section further down.
    Helper::ReadJsonSysSettingInfo(doc, back);
    QCOMPARE(back.password, s.password);

    // Not remembered: nothing is written.
    s.savePassword = false;
    // Saved over the same document, so the stored Password is replaced by an empty value.
    Helper::SaveSysSettingInfoToJson(doc, s);
    QCOMPARE(section(doc, "SysSettings").value("Password").toString(), QString());

    // A document of an older program with the password in clear, or scrambled, still reads.
    Helper::ReadJsonSysSettingInfo(QJsonObject{{"Password", "old"}, {"SavePassword", true}}, back);
    QCOMPARE(back.password, QStringLiteral("old"));
    // An older scrambled value is "enc:" followed by the Cl_Encrypt output.
    const QString scrambled = "enc:" + BoDecryption::getInstance()->Cl_Encrypt(QStringLiteral("older"));
    Helper::ReadJsonSysSettingInfo(QJsonObject{{"Password", scrambled}, {"SavePassword", true}}, back);
    QCOMPARE(back.password, QStringLiteral("older"));
    // The transfer form hands the password over as it is.
    QCOMPARE(Helper::SaveSysSettingInfoObj(fixtures::sys()).value("password").toString(), fixtures::sys().password);
}

void tst_ProjectSettingSpace::pricingModelKeptAcrossLoads()
{
    Helper::PricingModelMap map;
    QJsonObject full;
    // Two models, A and B, loaded into an empty map.
    Helper::SavePricingModelInfo(full, {{"A", fixtures::model("A", false)}, {"B", fixtures::model("B", false)}});
    Helper::LoadPricingModelInfo(full, map);
    QCOMPARE(map.keys(), QStringList({"A", "B"}));
    // A later document names only A, without its kept "jjmb" and with a new category.
    Helper::LoadPricingModelInfo(
        wrap("PricingModel", QJsonArray{QJsonObject{{"ModeName", "A"}, {"PricingCategory", "定额计价"}}}), map);
    // A load keeps only the entries its document names, so B is gone.
    QCOMPARE(map.keys(), QStringList({"A"}));
    // jjmb is one of the kept keys, so A keeps its earlier value. strListLibrary is not, so its
    // missing key leaves it empty.
    QCOMPARE(map.value("A").jjmb, fixtures::model("A", false).jjmb);
    QCOMPARE(map.value("A").strPricingCategory, QStringLiteral("定额计价"));
    QCOMPARE(map.value("A").strListLibrary, QString());
    // The default-unit flag survives the transfer form.
    PricingModelInfo m = fixtures::model("A", true);
    m.bIsDefaultUnitProject = true;
    Helper::PricingModelMap back;
    // A round trip through the transfer array into a new map.
    Helper::LoadMapPricingModel(Helper::SaveMapPricingModelObj({{"A", m}}), back);
    QVERIFY(back.value("A").bIsDefaultUnitProject);
}

void tst_ProjectSettingSpace::taxArraysKept()
{
    QList<ProTaxTemplateInfo> list = fixtures::taxes();
    // Only the general array is present: the simple templates stay.
    Helper::LoadProTaxTemplateInfo(QJsonObject{{"GeneralTaxTemplate", QJsonArray()}}, list);
    // Still three types: the general one now has no template, and the simple one keeps its
    // templates.
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).eProTaxType, int(PTT_General));
    QVERIFY(list.at(0).listTaxTmeplateInfo.isEmpty());
    QCOMPARE(list.at(1).listTaxTmeplateInfo, fixtures::taxes().at(1).listTaxTmeplateInfo);
    // An empty list gains the three types in order.
    QList<ProTaxTemplateInfo> empty;
    Helper::LoadProTaxTemplateInfo(QJsonObject(), empty);
    QCOMPARE(empty.size(), 3);
    QCOMPARE(empty.at(2).eProTaxType, int(PTT_Business));
    // A template without "SymbolList" or "strGcName" keeps their defaults.
    QList<TaxTemplateInfo> one;
    Helper::LoadTaxTemplateInfoFromArr(QJsonArray{QJsonObject{{"TemplateName", "t"}}}, one);
    QCOMPARE(one.size(), 1);
    QVERIFY(one.first().listSymbolList.isEmpty());
    QVERIFY(one.first().strGcName.isNull());
}

void tst_ProjectSettingSpace::sortZhdjjsmbInfoList()
{
    const QStringList names{"其他模板(机械台班)", "自定义",   "2020模板", "2025模板(机械台班)", "2025模板", "其他模板",
                            "2020模板(机械台班)", "2025第二", "新模板"};
    QList<PricingModelZhdjmbInfo> list;
    for (const QString& n : names)
        list.append({n, QString(), false});
    QStringList order;
    for (const auto& i : Helper::sortZhdjjsmbInfoList(list))
        order << i.mb;
    // Names beginning "2025" come first, then "2020", then "其他", then the rest in input order.
    // Within each of the first three groups, a name with "(机械台班)" follows the plain ones, and
    // plain ones keep their input order.
    QCOMPARE(order, QStringList({"2025模板", "2025第二", "2025模板(机械台班)", "2020模板", "2020模板(机械台班)",
                                 "其他模板", "其他模板(机械台班)", "自定义", "新模板"}));
    // Loading a model applies the same order.
    QJsonObject m{{"ModeName", "M"},
                  {"zhdjjsmbInfo", QJsonArray{QJsonObject{{"mb", "其他"}}, QJsonObject{{"mb", "2025x"}}}}};
    Helper::PricingModelMap map;
    Helper::LoadPricingModelInfo(wrap("PricingModel", QJsonArray{m}), map);
    QCOMPARE(map.value("M").zhdjjsmbInfo.first().mb, QStringLiteral("2025x"));
}

void tst_ProjectSettingSpace::badValues()
{
    // Values of the wrong type read with the JSON conversion of the field's type.
    BasicSettingsInfo b;
    // A string for an int reads as 0, a number for a bool as false, and a number for a string as
    // empty. A non-object MoRenDaKaiSZ must not stop the load.
    Helper::LoadBasicSettingsInfo(
        wrap("BasicSettings", QJsonObject{{"versionCnt", "12"},
                                          {"AutoBackups", 1},
                                          {"LocalBackupDirectory", 5},
                                          {"DecimalReferUnit", QJsonArray{"x", QJsonObject{{"unit", "m"}}}},
                                          {"MoRenDaKaiSZ", "not an object"}}),
        b);
    QCOMPARE(b.versionCnt, 0);
    QCOMPARE(b.AutoBackups, false);
    QCOMPARE(b.LocalBackupDirectory, QString());
    // Each array element yields an entry: "x" a default one, and the object one with unit "m".
    QCOMPARE(b.DecimalReferUnit.size(), 2);
    QCOMPARE(b.DecimalReferUnit.at(1).unit, QStringLiteral("m"));
    // Elements that are not models are skipped.
    Helper::PricingModelMap map;
    Helper::LoadPricingModelInfo(wrap("PricingModel", QJsonArray{1, "x", QJsonObject{{"ModeName", "M"}}}), map);
    // Only the object element becomes a model.
    QCOMPARE(map.keys(), QStringList{"M"});
    // A document that is not an object where a section is expected reads as empty.
    PanelSettings p;
    Helper::LoadPanelSettings(QJsonObject{{"PanelSettings", 3}}, p);
    // The section reads as empty, so PriceList_MarkColor7 takes its default, as with an absent
    // key.
    QCOMPARE(p.colorSetting.PriceList_MarkColor7, QStringLiteral("#000000|#e33f1c"));
    GlobalSettingsInfo g;
    Helper::LoadGlobalSettingsInfo(QJsonObject{{"pTabIndex", QJsonObject{{"x", 1}, {"4", 2}}}}, g);
    // Keys that do not read as integers are dropped: "4" becomes 4, and "x" is skipped.
    QCOMPARE(g.pTabIndex, (QMap<int, int>{{4, 2}}));
    // Saving merges into a section already in the document.
    QJsonObject doc{{"PriceSettings", QJsonObject{{"FutureKey", "kept"}}}};
    // The saver writes into the existing section, leaving unknown keys such as FutureKey and
    // writing dezb with the default 50.0.
    Helper::SavePriceSettingsInfo(doc, PriceSettingsInfo());
    QCOMPARE(section(doc, "PriceSettings").value("FutureKey").toString(), QStringLiteral("kept"));
    QCOMPARE(section(doc, "PriceSettings").value("dezb").toDouble(), 50.0);
}

void tst_ProjectSettingSpace::converters()
{
    // Numbers and booleans become their text: 5 gives "5" and true gives "true".
    QCOMPARE(Helper::jsonToHashStr(QJsonObject{{"a", "x"}, {"n", 5}, {"b", true}}),
             (QHash<QString, QString>{{"a", "x"}, {"n", "5"}, {"b", "true"}}));
    QCOMPARE(Helper::jsonToMapStr(Helper::mapStrToJson({{"k", "v"}})), (QMap<QString, QString>{{"k", "v"}}));
    const QList<QuickMenuItemState> pairs{{"a", true}, {"b", false}};
    QCOMPARE(Helper::jsonToListPair(Helper::listPairToJson(pairs)), pairs);
    // Each pair is saved as an object with "key" and "value".
    QCOMPARE(Helper::listPairToJson(pairs).first().toObject(), (QJsonObject{{"key", "a"}, {"value", true}}));
    const CloudGcCheckedMap y{{"g", {QVariantMap{{"id", 2.0}}}}};
    QCOMPARE(Helper::jsonToMapY(Helper::mapYToJson(y)), y);
}

// A test main without a GUI. applicationDirPath() is the test binary's folder, where cleanup and
// moRenDaKaiSZPerArea handle cfg/area.ini.
QTEST_GUILESS_MAIN(tst_ProjectSettingSpace)
#include "tst_projectsettingspace.moc"
