// The settings records and their two JSON mappings.
#include "SettingsFixtures.h"

#include "ProjectSettingHelper/ProjectSettingHelper.h"
#include "platform/VevMain.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/SpecialInfo.h"
#include "project_definitions/WorksType.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QtTest>

#include <functional>

using namespace ProjectSettingSpace;
using Helper = ProjectSettingHelper;

namespace {

// One record in one form: its JSON image, and a check that loading a JSON
// image gives back the fixture record.
struct Case
{
    std::function<QJsonObject()> save;
    std::function<bool(const QJsonObject&)> loadsFixture;
    QStringList ignoredKeys; // keys whose value the loader replaces by design
};

QJsonObject section(const QJsonObject& doc, const char* key)
{
    return doc.value(QLatin1String(key)).toObject();
}

QJsonObject wrap(const char* key, const QJsonValue& v)
{
    return QJsonObject{{QLatin1String(key), v}};
}

bool sameDefs(const QList<PrjDBDef::ProjectDataDef*>& a, const QList<PrjDBDef::ProjectDataDef*>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!a.at(i)->sameAs(*b.at(i)))
            return false;
    }
    return true;
}

PrjDBDef::ProjectDataDef* sampleDef()
{
    auto* def = new PrjDBDef::ProjectDataDef;
    def->setDbTypeFromStr(QStringLiteral("DE"));
    def->mVersion = QStringLiteral("2020.1");
    def->mFileType = QStringLiteral("KU");
    def->mCollection = QStringLiteral("四川");
    def->mDbChName = QStringLiteral("2020定额");
    def->mDbEnName = QStringLiteral("SC20");
    def->mDylx = QStringLiteral("定额库");
    def->mFileName = QStringLiteral("DE_SC20.DB3");
    def->mDbbzhk = QStringLiteral("0");
    def->mProgram = QStringLiteral("Qxys|Qxjs");
    def->mPaiXu = QStringLiteral("3");
    auto* spec = new PrjDBDef::SpecialInfo;
    spec->setName(QStringLiteral("建筑"));
    spec->setSign(QStringLiteral("JZ"));
    spec->setEarmark(QStringLiteral("01?"));
    spec->setVolume(QStringLiteral("上册"));
    spec->setBDBJ(true);
    spec->SetKuDbtype(QStringLiteral("DE"));
    spec->SetKuEnName(QStringLiteral("SC20"));
    spec->SetKuChName(QStringLiteral("2020定额"));
    spec->SetKuCode(QStringLiteral("A"));
    spec->SetAppType(QStringLiteral("预算"));
    def->AppendSpecList(spec);
    return def;
}

QMap<QString, Case> cases()
{
    using namespace fixtures;
    QMap<QString, Case> c;
    c.insert("BasicSettingsInfo/document", {[] {
                                                QJsonObject doc;
                                                Helper::SaveBasicSettingsInfo(doc, basic());
                                                return section(doc, "BasicSettings");
                                            },
                                            [](const QJsonObject& o) {
                                                BasicSettingsInfo r;
                                                Helper::LoadBasicSettingsInfo(wrap("BasicSettings", o), r);
                                                return r == basic();
                                            },
                                            {"MaxOpenOrCreateProjects"}});
    c.insert("BasicSettingsInfo/transfer", {[] { return Helper::SaveBasicSettingsInfoJsonObj(basic()); },
                                            [](const QJsonObject& o) {
                                                BasicSettingsInfo r;
                                                Helper::LoadBasicSettingsInfo(o, r);
                                                return r == basic();
                                            },
                                            {"MaxOpenOrCreateProjects"}});
    c.insert("PanelSettings/document", {[] {
                                            QJsonObject doc;
                                            Helper::SavePanelSettings(doc, panel());
                                            return section(doc, "PanelSettings");
                                        },
                                        [](const QJsonObject& o) {
                                            PanelSettings r;
                                            Helper::LoadPanelSettings(wrap("PanelSettings", o), r);
                                            return r == panel();
                                        },
                                        {}});
    c.insert("PanelSettings/transfer", {[] { return Helper::SavePanelSettingsJsonObj(panel()); },
                                        [](const QJsonObject& o) {
                                            PanelSettings r;
                                            Helper::LoadPanelSettings(o, r);
                                            return r == panel();
                                        },
                                        {}});
    c.insert("PriceSettingsInfo/document", {[] {
                                                QJsonObject doc;
                                                Helper::SavePriceSettingsInfo(doc, price());
                                                return section(doc, "PriceSettings");
                                            },
                                            [](const QJsonObject& o) {
                                                PriceSettingsInfo r;
                                                Helper::LoadPriceSettingsInfo(wrap("PriceSettings", o), r);
                                                return r == price();
                                            },
                                            {}});
    c.insert("PriceSettingsInfo/transfer", {[] { return Helper::SavePriceSettingsInfoJsonObj(price()); },
                                            [](const QJsonObject& o) {
                                                PriceSettingsInfo r;
                                                Helper::LoadPriceSettingsInfo(o, r);
                                                return r == price();
                                            },
                                            {}});
    c.insert("SysSettingInfo/document", {[] {
                                             QJsonObject doc;
                                             Helper::SaveSysSettingInfoToJson(doc, sys());
                                             return section(doc, "SysSettings");
                                         },
                                         [](const QJsonObject& o) {
                                             SysSettingInfo r;
                                             // The two fields without a document key stay as they are.
                                             r.bQueryGRXMUseZj = sys().bQueryGRXMUseZj;
                                             r.bSyncGlj = sys().bSyncGlj;
                                             Helper::ReadJsonSysSettingInfo(wrap("SysSettings", o), r);
                                             return r == sys();
                                         },
                                         {}});
    c.insert("SysSettingInfo/transfer", {[] { return Helper::SaveSysSettingInfoObj(sys()); },
                                         [](const QJsonObject& o) {
                                             SysSettingInfo r;
                                             Helper::LoadSysSettingInfo(o, r);
                                             return r == sys();
                                         },
                                         {}});
    c.insert("GlobalSettingsInfo/transfer", {[] { return Helper::SaveGlobalSettingsInfoObj(global()); },
                                             [](const QJsonObject& o) {
                                                 GlobalSettingsInfo r;
                                                 Helper::LoadGlobalSettingsInfo(o, r);
                                                 return r == global();
                                             },
                                             {}});
    c.insert("PricingModelInfo/document", {[] {
                                               QJsonObject doc;
                                               Helper::SavePricingModelInfo(doc, {{"M", model("M", false)}});
                                               return doc.value("PricingModel").toArray().first().toObject();
                                           },
                                           [](const QJsonObject& o) {
                                               Helper::PricingModelMap map;
                                               Helper::LoadPricingModelInfo(wrap("PricingModel", QJsonArray{o}), map);
                                               return map.size() == 1 && map.value("M") == model("M", false);
                                           },
                                           {}});
    c.insert("PricingModelInfo/transfer",
             {[] {
                  return Helper::SaveMapPricingModelObj({{"M", model("M", true)}}).first().toObject();
              },
              [](const QJsonObject& o) {
                  Helper::PricingModelMap map;
                  Helper::LoadMapPricingModel(QJsonArray{o}, map);
                  return map.size() == 1 && map.value("M") == model("M", true);
              },
              {}});
    c.insert("TemplateConfigInfo/document", {[] {
                                                 QJsonObject doc;
                                                 Helper::SaveTemplateConfigInfo(doc, templateConfig());
                                                 return section(doc, "templateConfigInfo");
                                             },
                                             [](const QJsonObject& o) {
                                                 TemplateConfigInfo r;
                                                 Helper::LoadTemplateConfigInfo(wrap("templateConfigInfo", o), r);
                                                 return r == templateConfig();
                                             },
                                             {}});
    c.insert("TemplateConfigInfo/transfer", {[] { return Helper::SaveTemplateConfigInfoObj(templateConfig()); },
                                             [](const QJsonObject& o) {
                                                 TemplateConfigInfo r;
                                                 Helper::LoadTemplateConfigInfo(o, r);
                                                 return r == templateConfig();
                                             },
                                             {}});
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
             {[] { return wrap("listProTaxTemplateInfo", Helper::SaveProTaxTemplateInfoListObj(taxes())); },
              [](const QJsonObject& o) {
                  QList<ProTaxTemplateInfo> r;
                  Helper::LoadProTaxTemplateInfoList(o.value("listProTaxTemplateInfo").toArray(), r);
                  return r == taxes();
              },
              {}});
    c.insert("CreateProTemplate/document", {[] {
                                                QJsonObject doc;
                                                Helper::SaveCreateProTemplate(doc, createTemplate());
                                                return section(doc, "CreateProjectDefault");
                                            },
                                            [](const QJsonObject& o) {
                                                CreateProTemplate r;
                                                Helper::LoadCreateProTemplate(wrap("CreateProjectDefault", o), r);
                                                return r == createTemplate();
                                            },
                                            {}});
    c.insert("CreateProTemplate/transfer", {[] { return Helper::SaveCreateProTemplateJsonObj(createTemplate()); },
                                            [](const QJsonObject& o) {
                                                CreateProTemplate r;
                                                Helper::LoadCreateProTemplate(o, r);
                                                return r == createTemplate();
                                            },
                                            {}});
    c.insert("WhContent/document", {[] {
                                        QJsonObject doc;
                                        Helper::SaveWHContent(doc, {{"文号", wh("文号")}});
                                        return doc.value("WenHaoItems").toArray().first().toObject();
                                    },
                                    [](const QJsonObject& o) {
                                        Helper::WhContentMap map;
                                        Helper::LoadWHContent(wrap("WenHaoItems", QJsonArray{o}), map);
                                        return map.size() == 1 && map.value("文号") == wh("文号");
                                    },
                                    {}});
    c.insert("WhContent/transfer", {[] {
                                        return Helper::SaveMapWhContentObj({{"文号", wh("文号")}}).first().toObject();
                                    },
                                    [](const QJsonObject& o) {
                                        Helper::WhContentMap map;
                                        Helper::LoadMapWhContent(QJsonArray{o}, map);
                                        return map.size() == 1 && map.value("文号") == wh("文号");
                                    },
                                    {}});
    c.insert("FaDataStruct/transfer", {[] { return Helper::LoadListDeztxsDbDataObj({scheme()}).first().toObject(); },
                                       [](const QJsonObject& o) {
                                           QList<FaDataStruct> r;
                                           Helper::SaveListDeztxsDbData(QJsonArray{o}, r);
                                           return r == QList<FaDataStruct>{scheme()};
                                       },
                                       {}});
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
    c.insert("WorksType/transfer", {[] {
                                        PrjDBDef::WorksType w;
                                        w.mWorkName = QStringLiteral("建筑工程");
                                        w.mQuota = QStringLiteral("2020定额");
                                        w.mMoneyBase = QStringLiteral("人工费+机械费");
                                        w.mSysSign = QStringLiteral("JZ");
                                        w.mSpecialSign = QStringLiteral("JZ|ZS");
                                        w.mFlLb = QStringLiteral("一类");
                                        return Helper::SaveListWorksTypeObj({&w}).first().toObject();
                                    },
                                    [](const QJsonObject& o) {
                                        QList<PrjDBDef::WorksType*> list;
                                        Helper::LoadListWorksType(QJsonArray{o}, list);
                                        const bool same = list.size() == 1 && list.first()->mWorkName == "建筑工程" &&
                                                          list.first()->mQuota == "2020定额" &&
                                                          list.first()->mMoneyBase == "人工费+机械费" &&
                                                          list.first()->mSysSign == "JZ" &&
                                                          list.first()->mSpecialSign == "JZ|ZS" &&
                                                          list.first()->mFlLb == "一类";
                                        qDeleteAll(list);
                                        return same;
                                    },
                                    {}});
    c.insert("ProjectDataDef/transfer", {[] {
                                             std::unique_ptr<PrjDBDef::ProjectDataDef> def(sampleDef());
                                             return Helper::SaveListProjectDataDefObj({def.get()}).first().toObject();
                                         },
                                         [](const QJsonObject& o) {
                                             QList<PrjDBDef::ProjectDataDef*> list;
                                             Helper::LoadListProjectDataDef(QJsonArray{o}, list);
                                             std::unique_ptr<PrjDBDef::ProjectDataDef> def(sampleDef());
                                             const bool same = sameDefs(list, {def.get()});
                                             qDeleteAll(list);
                                             return same;
                                         },
                                         {}});
    return c;
}

// A different value of the same JSON type (or a non-empty one for null).
QJsonValue changed(const QJsonValue& v)
{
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
    for (auto it = obj.constBegin(); it != obj.constEnd(); ++it) {
        if (ignored.contains(it.key()))
            continue;
        const QString here = path + QLatin1Char('/') + it.key();
        QJsonObject m = obj;
        m.insert(it.key(), changed(it.value()));
        out.append({here, m});
        QList<QPair<QString, QJsonObject>> inner;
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
                a.replace(0, i.second);
                QJsonObject n = obj;
                n.insert(it.key(), a);
                out.append({i.first, n});
            }
        }
    }
}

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

class tst_ProjectSettingSpace : public QObject
{
    Q_OBJECT
private slots:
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
};

void tst_ProjectSettingSpace::cleanup()
{
    QFile::remove(QCoreApplication::applicationDirPath() + "/cfg/area.ini");
    VevMain::GetInstance()->Reload();
}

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
    QVERIFY2(image.contains(key), qPrintable(key));
    QCOMPARE(image.value(key), expected);
}

void tst_ProjectSettingSpace::roundTrip_data()
{
    QTest::addColumn<QString>("record");
    const QStringList names = cases().keys();
    for (const QString& n : names)
        QTest::newRow(qPrintable(n)) << n;
}

void tst_ProjectSettingSpace::roundTrip()
{
    QFETCH(QString, record);
    const Case c = cases().value(record);
    const QJsonObject image = c.save();
    QVERIFY(!image.isEmpty());
    QVERIFY2(c.loadsFixture(image), "the record read back differs");
    // Through the bytes another process or a file would hold.
    const QByteArray text = QJsonDocument(image).toJson(QJsonDocument::Compact);
    QVERIFY2(c.loadsFixture(QJsonDocument::fromJson(text).object()), "the record read back from text differs");
}

void tst_ProjectSettingSpace::everyKeyIsReadAndCompared_data()
{
    roundTrip_data();
}

void tst_ProjectSettingSpace::everyKeyIsReadAndCompared()
{
    QFETCH(QString, record);
    const Case c = cases().value(record);
    QList<QPair<QString, QJsonObject>> variants;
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
    for (int i = 1; i <= 7; ++i)
        panelKeys << QStringLiteral("PriceList_MarkColor%1").arg(i);
    QTest::newRow("PanelSettings") << keysOf(Helper::SavePanelSettingsJsonObj(PanelSettings())) << sorted(panelKeys);

    QJsonObject models;
    Helper::SavePricingModelInfo(models, {{"M", PricingModelInfo()}});
    const QStringList commonModelKeys{"jjmb",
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
    const QStringList templateKeys{
        "ProjectSettingsTemp",         "ProjectOtherListTemp",        "EstablishListDescTemp",
        "ProjectTaxesListTemp",        "CompreUnitPriceCalTemp",      "CompreUnitpriceAnalysisTemp",
        "UnitEngOtherProjectListTemp", "EngProjectBidTotalPriceTemp", "SporItemListTemp"};
    QStringList docModel = commonModelKeys + templateKeys;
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
    QStringList xferModel = commonModelKeys;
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

    const PricingModelInfo m = fixtures::model("M", true);
    const QJsonObject mx = Helper::SaveMapPricingModelObj({{"M", m}}).first().toObject();
    QTest::newRow("function page transfer") << keysOf(mx.value("listUnitEngLevelFuncPage").toArray().first().toObject())
                                            << sorted({"bIsUse", "strSysPageName", "strUserPageName", "strTab"});
    QJsonObject docModels;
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
    QTest::newRow("tax document arrays") << keysOf(taxDoc)
                                         << sorted({"GeneralTaxTemplate", "SimpleTaxTemplate", "BusinessTaxTemplate"});
    QTest::newRow("tax template document") << keysOf(taxDoc.value("GeneralTaxTemplate").toArray().first().toObject())
                                           << sorted({"TemplateName", "PricingModel", "Instructions", "VATAdjustment",
                                                      "mZdyText", "strGcName", "SymbolList"});
    const QJsonArray taxXfer = Helper::SaveProTaxTemplateInfoListObj(fixtures::taxes());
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
    QCOMPARE(actual, expected);
}

void tst_ProjectSettingSpace::keptFields_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("BasicSettingsInfo/document")
        << "BasicSettingsInfo/document"
        << QStringList{"EngineeringAmountPREC", "UnitPricePREC", "PricePREC", "YcHfGcCsjJd", "fzBlCount",
                       "fzZtNewData",           "blxsw"};
    QTest::newRow("BasicSettingsInfo/transfer")
        << "BasicSettingsInfo/transfer"
        << QStringList{"EngineeringAmountPREC", "UnitPricePREC", "PricePREC", "YcHfGcCsjJd", "fzBlCount",
                       "fzZtNewData",           "blxsw"};
    QTest::newRow("PanelSettings/document")
        << "PanelSettings/document"
        << QStringList{"bShowProTreeTip", "bBiaoGeGenSuiBianHua", "nSZYXORSHYX", "lcwQxGqIsTs"};
    QTest::newRow("PriceSettingsInfo/document") << "PriceSettingsInfo/document" << QStringList{};
    QTest::newRow("SysSettingInfo/document")
        << "SysSettingInfo/document" << QStringList{"IsCheckGdxsQdXmtz", "IsCheckGdxsQdGcnr"};
    QTest::newRow("SysSettingInfo/transfer") << "SysSettingInfo/transfer" << QStringList{};
    QTest::newRow("PricingModelInfo/document") << "PricingModelInfo/document"
                                               << QStringList{"jjmb",
                                                              "qdrcjdjjsfs",
                                                              "ProjectEngLevelFunctPage",
                                                              "SingleEngLevelFuncPage",
                                                              "UnitEngLevelFuncPage",
                                                              "TemplateConfig",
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
    QTest::newRow("CreateProTemplate/document")
        << "CreateProTemplate/document" << QStringList{"zygclx", "fwgx", "szgc", "csgdjtgc"};
    QTest::newRow("WhContent/document") << "WhContent/document" << QStringList{"DeCsTz", "ZzsTz", "ClCs"};
}

// Loads \a start, then \a partial (an image without one key) over it: true
// when the second load leaves the record as the first made it.
bool partialLoadKeeps(const QString& record, const QJsonObject& start, const QJsonObject& partial)
{
    if (record.startsWith("PricingModelInfo")) {
        Helper::PricingModelMap map;
        Helper::LoadPricingModelInfo(wrap("PricingModel", QJsonArray{start}), map);
        const PricingModelInfo before = map.value("M");
        Helper::LoadPricingModelInfo(wrap("PricingModel", QJsonArray{partial}), map);
        return map.value("M") == before;
    }
    if (record.startsWith("WhContent")) {
        Helper::WhContentMap map;
        Helper::LoadWHContent(wrap("WenHaoItems", QJsonArray{start}), map);
        const WhContent before = map.value("文号");
        Helper::LoadWHContent(wrap("WenHaoItems", QJsonArray{partial}), map);
        return map.value("文号") == before;
    }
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
        if (c.ignoredKeys.contains(it.key()) || it.key() == QLatin1String("ModeName") ||
            it.key() == QLatin1String("WhMc") || it.key() == QLatin1String("MoRenDaKaiSZ") ||
            it.key() == QLatin1String("PriceList_MarkColor7"))
            continue;
        QJsonObject without = image;
        without.remove(it.key());
        QJsonObject other = image;
        other.insert(it.key(), changed(it.value()));
        if (partialLoadKeeps(record, image, without) && partialLoadKeeps(record, other, without))
            actuallyKept << it.key();
    }
    QCOMPARE(sorted(actuallyKept), sorted(kept));
}

void tst_ProjectSettingSpace::missingKeyOverwrites()
{
    // The edge case of the reading rule: "PricePREC" is kept, "FreeTime" is not.
    BasicSettingsInfo fresh;
    Helper::LoadBasicSettingsInfo(wrap("BasicSettings", QJsonObject{{"versionCnt", 3}}), fresh);
    QCOMPARE(fresh.PricePREC, 2);
    QCOMPARE(fresh.FreeTime, 0);
    QCOMPARE(fresh.versionCnt, 3);
    QCOMPARE(fresh.TimeInterval, 0); // default 1, but a missing key reads as 0

    BasicSettingsInfo earlier;
    earlier.PricePREC = 4;
    earlier.FreeTime = 9;
    Helper::LoadBasicSettingsInfo(wrap("BasicSettings", QJsonObject()), earlier);
    QCOMPARE(earlier.PricePREC, 4);
    QCOMPARE(earlier.FreeTime, 0);
}

void tst_ProjectSettingSpace::maxOpenOrCreateProjects_data()
{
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
    b.MaxOpenOrCreateProjects = 40;
    Helper::LoadBasicSettingsInfo(wrap("BasicSettings", QJsonObject{{"MaxOpenOrCreateProjects", 99}}), b);
    QCOMPARE(b.MaxOpenOrCreateProjects, here);
}

void tst_ProjectSettingSpace::markColor7()
{
    PanelSettings p;
    Helper::LoadPanelSettings(wrap("PanelSettings", QJsonObject{{"PriceList_MarkColor6", "#111111|#222222"}}), p);
    QCOMPARE(p.colorSetting.PriceList_MarkColor7, QStringLiteral("#000000|#e33f1c"));
    QCOMPARE(p.colorSetting.PriceList_MarkColor6, QStringLiteral("#111111|#222222"));
    QCOMPARE(p.colorSetting.PriceList_MarkColor5, QString());

    Helper::LoadPanelSettings(wrap("PanelSettings", QJsonObject{{"PriceList_MarkColor7", ""}}), p);
    QCOMPARE(p.colorSetting.PriceList_MarkColor7, QString());
    Helper::LoadPanelSettings(QJsonObject{{"PriceList_MarkColor7", "#ffffff|#000000"}}, p);
    QCOMPARE(p.colorSetting.PriceList_MarkColor7, QStringLiteral("#ffffff|#000000"));
}

void tst_ProjectSettingSpace::colorMembers()
{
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
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("invalid colour member id"));
    QCOMPARE(ColorSettingOfDisplayItem::memberKey(CSM_Count), QString());
    const ColorSettingOfDisplayItem& constItem = item;
    QCOMPARE(constItem.member(CSM_Count), QString());
}

void tst_ProjectSettingSpace::moRenDaKaiSZPerArea_data()
{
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
    if (!areaIni.isEmpty()) {
        QDir().mkpath(QCoreApplication::applicationDirPath() + "/cfg");
        QFile ini(QCoreApplication::applicationDirPath() + "/cfg/area.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(areaIni.toUtf8());
    }
    VevMain::GetInstance()->Reload();

    // A document holding the keys of every edition.
    QJsonObject all;
    for (const QString& area : {QStringLiteral("SC"), QStringLiteral("JL"), QStringLiteral("other")}) {
        for (const QString& k : MoRenDaKaiSZKeys(area)) {
            if (!k.isEmpty())
                all.insert(k, "v_" + k);
        }
    }
    BasicSettingsInfo b;
    b.MoRenDaKaiSZ.fill(QStringLiteral("earlier"));
    Helper::LoadBasicSettingsInfo(wrap("BasicSettings", QJsonObject{{"MoRenDaKaiSZ", all}}), b);
    QStringList written;
    for (int i = 0; i < 12; ++i) {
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

void tst_ProjectSettingSpace::passwordNeverInClear()
{
    SysSettingInfo s;
    s.account = QStringLiteral("lisi");
    s.password = QStringLiteral("s3cret-口令");
    s.savePassword = true;
    QJsonObject doc;
    Helper::SaveSysSettingInfoToJson(doc, s);
    const QByteArray text = QJsonDocument(doc).toJson();
    QVERIFY(!text.contains("s3cret"));
    const QString stored = section(doc, "SysSettings").value("Password").toString();
    QVERIFY(stored.startsWith("enc:"));
    SysSettingInfo back;
    Helper::ReadJsonSysSettingInfo(doc, back);
    QCOMPARE(back.password, s.password);

    // Not remembered: nothing is written.
    s.savePassword = false;
    Helper::SaveSysSettingInfoToJson(doc, s);
    QCOMPARE(section(doc, "SysSettings").value("Password").toString(), QString());

    // A document of an older program with the password in clear still reads.
    Helper::ReadJsonSysSettingInfo(QJsonObject{{"Password", "old"}, {"SavePassword", true}}, back);
    QCOMPARE(back.password, QStringLiteral("old"));
    // The transfer form hands the password over as it is.
    QCOMPARE(Helper::SaveSysSettingInfoObj(fixtures::sys()).value("password").toString(), fixtures::sys().password);
}

void tst_ProjectSettingSpace::pricingModelKeptAcrossLoads()
{
    Helper::PricingModelMap map;
    QJsonObject full;
    Helper::SavePricingModelInfo(full, {{"A", fixtures::model("A", false)}, {"B", fixtures::model("B", false)}});
    Helper::LoadPricingModelInfo(full, map);
    QCOMPARE(map.keys(), QStringList({"A", "B"}));
    // A later document names only A, without its kept "jjmb" and with a new category.
    Helper::LoadPricingModelInfo(
        wrap("PricingModel", QJsonArray{QJsonObject{{"ModeName", "A"}, {"PricingCategory", "定额计价"}}}), map);
    QCOMPARE(map.keys(), QStringList({"A"}));
    QCOMPARE(map.value("A").jjmb, fixtures::model("A", false).jjmb);
    QCOMPARE(map.value("A").strPricingCategory, QStringLiteral("定额计价"));
    QCOMPARE(map.value("A").strListLibrary, QString());
    // The default-unit flag survives the transfer form.
    PricingModelInfo m = fixtures::model("A", true);
    m.bIsDefaultUnitProject = true;
    Helper::PricingModelMap back;
    Helper::LoadMapPricingModel(Helper::SaveMapPricingModelObj({{"A", m}}), back);
    QVERIFY(back.value("A").bIsDefaultUnitProject);
}

void tst_ProjectSettingSpace::taxArraysKept()
{
    QList<ProTaxTemplateInfo> list = fixtures::taxes();
    // Only the general array is present: the simple templates stay.
    Helper::LoadProTaxTemplateInfo(QJsonObject{{"GeneralTaxTemplate", QJsonArray()}}, list);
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
    QCOMPARE(b.DecimalReferUnit.size(), 2);
    QCOMPARE(b.DecimalReferUnit.at(1).unit, QStringLiteral("m"));
    // Elements that are not models are skipped.
    Helper::PricingModelMap map;
    Helper::LoadPricingModelInfo(wrap("PricingModel", QJsonArray{1, "x", QJsonObject{{"ModeName", "M"}}}), map);
    QCOMPARE(map.keys(), QStringList{"M"});
    // A document that is not an object where a section is expected reads as empty.
    PanelSettings p;
    Helper::LoadPanelSettings(QJsonObject{{"PanelSettings", 3}}, p);
    QCOMPARE(p.colorSetting.PriceList_MarkColor7, QStringLiteral("#000000|#e33f1c"));
    GlobalSettingsInfo g;
    Helper::LoadGlobalSettingsInfo(QJsonObject{{"pTabIndex", QJsonObject{{"x", 1}, {"4", 2}}}}, g);
    QCOMPARE(g.pTabIndex, (QMap<int, int>{{4, 2}}));
    // Saving merges into a section already in the document.
    QJsonObject doc{{"PriceSettings", QJsonObject{{"FutureKey", "kept"}}}};
    Helper::SavePriceSettingsInfo(doc, PriceSettingsInfo());
    QCOMPARE(section(doc, "PriceSettings").value("FutureKey").toString(), QStringLiteral("kept"));
    QCOMPARE(section(doc, "PriceSettings").value("dezb").toDouble(), 50.0);
}

void tst_ProjectSettingSpace::converters()
{
    QCOMPARE(Helper::jsonToHashStr(QJsonObject{{"a", "x"}, {"n", 5}, {"b", true}}),
             (QHash<QString, QString>{{"a", "x"}, {"n", "5"}, {"b", "true"}}));
    QCOMPARE(Helper::jsonToMapStr(Helper::mapStrToJson({{"k", "v"}})), (QMap<QString, QString>{{"k", "v"}}));
    const QList<QuickMenuItemState> pairs{{"a", true}, {"b", false}};
    QCOMPARE(Helper::jsonToListPair(Helper::listPairToJson(pairs)), pairs);
    QCOMPARE(Helper::listPairToJson(pairs).first().toObject(), (QJsonObject{{"key", "a"}, {"value", true}}));
    const CloudGcCheckedMap y{{"g", {QVariantMap{{"id", 2.0}}}}};
    QCOMPARE(Helper::jsonToMapY(Helper::mapYToJson(y)), y);
}

QTEST_GUILESS_MAIN(tst_ProjectSettingSpace)
#include "tst_projectsettingspace.moc"
