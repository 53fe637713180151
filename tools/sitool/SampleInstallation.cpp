/*
 * Builds a sample installation in one directory: option and system JSON documents, SQLite library
 * databases, library definitions and works types saved through KalDecryption, field-value lists
 * and project templates. write() checks the directory and the area, writes or removes
 * cfg/area.ini, then runs the writers in a fixed order and stops at the first one that fails; the
 * message it gave fail() stays in m_error. Every document and database goes through writeFile,
 * which creates the parent folder, runs a writer function and appends the relative path to
 * m_written. JSON is saved through saveFileAtomically, while databases and copied programs are
 * written under a ".part" name and then renamed. The constant tables near the top feed all of
 * these writers.
 */
#include "SampleInstallation.h"

#include "ProjectSettingHelper/ProjectSettingHelper.h"
#include "SharedInterface/saveFileAtomically_p.h"
#include "platform/zudera.h"
#include "project_definitions/FieldValueContent.h"
#include "project_definitions/KalDecryption.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/SpecialInfo.h"
#include "project_definitions/WorksType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>
#include <memory>

using namespace ProjectSettingSpace;
using Helper = ProjectSettingHelper;

namespace sitool {

namespace {

// kModes and kWorksDirs are parallel lists: writeDefinitions pairs entry m of one with entry m of
// the other, so both must keep the same order and length.
const QStringList kModes{QStringLiteral("Qxys"), QStringLiteral("Qxjs"), QStringLiteral("Qxzcb"),
                         QStringLiteral("Qxqgc")};
const QStringList kWorksDirs{QStringLiteral("GcszYs/"), QStringLiteral("GcszJs/"), QStringLiteral("GcszZcb/"),
                             QStringLiteral("GcszQgc/")};
// The program field meaning every mode: it is used for definitions whose programs field is null,
// for the MASTER parameter rows and for field values.
const QString kAllPrograms = QStringLiteral("Qxys|Qxjs|Qxzcb|Qxqgc");

// Turns a UTF-8 C string, such as the path constants used below, into a QString.
QString zc(const char* constant)
{
    return QString::fromUtf8(constant);
}

// Mode suffix of a per-mode document name: empty for "Qxys".
QString modeSuffix(const QString& mode)
{
    // The mode name is appended to a per-mode document name, except for Qxys, which uses the bare
    // name: Qxjs gives "...Qxjs.json", Qxys gives "....json".
    return mode == QLatin1String("Qxys") ? QString() : mode;
}

// ---- Pricing models, tax templates, templates ----------------------------------

struct ModelSpec
{
    // The name is the key of the pricing-model map and is also copied into each tax template's
    // strPricingModel, so both must use the same text.
    const char* name;
    const char* category;
    const char* listLibrary;
    const char* quotaLibrary;
    // taxWay is inserted into template names such as "工程设置(%1)" and becomes the model's only jfms
    // entry and its mrJfms.
    const char* taxWay; // "一般计税", "简易计税", "营业税"
};

// The order matters: modelsOfMode and kTaxes refer to models by index, and templateConfig and
// writeTemplates take entry 0 as the default model.
const ModelSpec kModels[] = {
    {"24清单计价(2020定额)一般计税", "清单计价", "2024全国清单库", "2020定额", "一般计税"},
    {"24清单计价(2020定额)一般计税(全费用模式)", "清单计价", "2024全国清单库", "2020定额", "一般计税"},
    {"24清单计价(2020定额)简易计税", "清单计价", "2024全国清单库", "2020定额", "简易计税"},
    {"13清单计价(2020定额)一般计税", "清单计价", "2013清单库", "2020定额", "一般计税"},
    {"13清单计价(2015定额)一般计税", "清单计价", "2013清单库", "2015定额", "一般计税"},
    {"13清单计价(2015定额)简易计税", "清单计价", "2013清单库", "2015定额", "简易计税"},
    {"2020定额计价一般计税", "定额计价", "", "2020定额", "一般计税"},
    {"09清单计价(2009定额)营业税", "清单计价", "2008清单库", "2009定额", "营业税"},
};

// Which models each product mode offers (indexes into kModels).
QList<int> modelsOfMode(const QString& mode)
{
    // Qxzcb and Qxqgc each get five of the eight models, and any other mode gets all eight. Index
    // 7, the 2009 model, is therefore offered only in Qxys and Qxjs, the same modes listed in the
    // SC09 definition's programs.
    if (mode == QLatin1String("Qxzcb"))
        return {0, 1, 2, 3, 6};
    if (mode == QLatin1String("Qxqgc"))
        return {0, 2, 3, 4, 6};
    return {0, 1, 2, 3, 4, 5, 6, 7};
}

// Every pricing model and templateConfig gets one unit template for each of these six names.
const QStringList kUnitWorks{QStringLiteral("建筑工程"),     QStringLiteral("装饰工程"),
                             QStringLiteral("通用安装工程"), QStringLiteral("市政工程"),
                             QStringLiteral("园林绿化工程"), QStringLiteral("仿古建筑工程")};

// With twoKeys only UnitEngType and ExpenseSumTemp are set. Without it the measures list, list
// template and norm database name are filled in too. For example ("建筑工程", "一般计税") gives
// ExpenseSumTemp "建筑工程费用汇总表(一般计税)".
UPTemplateConfig unitTemplate(const QString& works, const QString& taxWay, const QString& normDb, bool twoKeys)
{
    UPTemplateConfig t;
    t.UnitEngType = works;
    t.ExpenseSumTemp = works + QStringLiteral("费用汇总表(%1)").arg(taxWay);
    if (!twoKeys) {
        t.MeasuresListTemp = works + QStringLiteral("措施项目清单");
        t.strFbfxTemplate = QStringLiteral("分部分项工程项目清单(标准)");
        t.strDeDbName = normDb;
    }
    return t;
}

// Each name becomes one ProFuncPageInfo built as {true, name, name, empty string}, in the order
// given.
QList<ProFuncPageInfo> pages(const QStringList& names)
{
    QList<ProFuncPageInfo> list;
    for (const QString& n : names)
        list.append({true, n, n, QString()});
    return list;
}

// The norm database name follows the quota library: "2015定额" maps to DE_SC15, "2009定额" to DE_SC09,
// and anything else, including "2020定额", to DE_SC20.
PricingModelInfo pricingModel(const ModelSpec& spec)
{
    const QString taxWay = QString::fromUtf8(spec.taxWay);
    const QString normDb =
        QString::fromUtf8(spec.quotaLibrary) == QStringLiteral("2015定额")
            ? QStringLiteral("DE_SC15")
            : (QString::fromUtf8(spec.quotaLibrary) == QStringLiteral("2009定额") ? QStringLiteral("DE_SC09")
                                                                                  : QStringLiteral("DE_SC20"));
    PricingModelInfo m;
    m.strModeName = QString::fromUtf8(spec.name);
    m.jjmb = QString::fromUtf8(spec.category) + QStringLiteral("模板");
    m.bIsSysMode = true;
    m.strPricingCategory = QString::fromUtf8(spec.category);
    m.strListLibrary = QString::fromUtf8(spec.listLibrary);
    m.strQuotaLibrary = QString::fromUtf8(spec.quotaLibrary);
    m.qdrcjdjjsfs = 0;
    m.strProjectSettingsTemp = QStringLiteral("工程设置(%1)").arg(taxWay);
    m.strProjectOtherListTemp = QStringLiteral("其他项目清单与计价汇总表");
    m.strEstablishListDescTemp = QStringLiteral("编制说明");
    m.strProjectTaxesListTemp = QStringLiteral("规费、税金项目计价表(%1)").arg(taxWay);
    m.strCompreUnitPriceCalTemp = QStringLiteral("综合单价计算表");
    m.strCompreUnitpriceAnalysisTemp = QStringLiteral("综合单价分析表");
    m.strUnitEngOtherProjectListTemp = QStringLiteral("单位工程其他项目清单");
    m.strEngProjectBidTotalPriceTemp = QStringLiteral("建设项目招标控制价/投标报价汇总表");
    m.strSporItemListTemp = QStringLiteral("零星工作项目表");
    m.listProjectEngLevelFunctPage =
        pages({QStringLiteral("工程概况"), QStringLiteral("造价分析"), QStringLiteral("取费设置"),
               QStringLiteral("人材机汇总"), QStringLiteral("报表")});
    m.listSingleEngLevelFuncPage =
        pages({QStringLiteral("造价分析"), QStringLiteral("人材机汇总"), QStringLiteral("报表")});
    m.listUnitEngLevelFuncPage = pages(
        {QStringLiteral("工程概况"), QStringLiteral("分部分项"), QStringLiteral("措施项目"), QStringLiteral("其他项目"),
         QStringLiteral("人材机汇总"), QStringLiteral("费用汇总"), QStringLiteral("报表")});
    for (const QString& w : kUnitWorks)
        m.listUPTemplateConfig.append(unitTemplate(w, taxWay, normDb, false));
    // Only the model whose name equals kModels[0].name gets this flag, so at most one model per
    // mode is the default.
    m.bIsDefaultUnitProject = m.strModeName == QStringLiteral("24清单计价(2020定额)一般计税");
    m.jfms = QStringList{taxWay};
    m.mrJfms = taxWay;
    // The list library is used when the model has one, otherwise the quota library. The
    // "2020定额计价一般计税" model has an empty list library, so its text starts with "按2020定额编制".
    m.qdjjsm =
        QStringLiteral("按%1编制，%2").arg(m.strListLibrary.isEmpty() ? m.strQuotaLibrary : m.strListLibrary, taxWay);
    m.zhdjjsmbInfo = {{QStringLiteral("2025综合单价计算模板"), QStringLiteral("建筑"), false},
                      {QStringLiteral("2025综合单价计算模板(机械台班)"), QStringLiteral("建筑"), false},
                      {QStringLiteral("2020综合单价计算模板"), QStringLiteral("建筑"), true},
                      {QStringLiteral("2020综合单价计算模板(机械台班)"), QStringLiteral("安装"), false},
                      {QStringLiteral("其他综合单价计算模板"), QStringLiteral("市政"), false}};
    m.ztListProjectFunctPage = pages({QStringLiteral("招标信息"), QStringLiteral("造价分析")});
    m.ztListSinglelFuncPage = pages({QStringLiteral("造价分析")});
    m.ztListUnitFuncPage = pages({QStringLiteral("分部分项"), QStringLiteral("措施项目")});
    // The zcb lists hold a single template each: the first unit works with every key set, and the
    // third (通用安装工程) with only the two keys.
    m.zcbListUPTemplateConfig = {unitTemplate(kUnitWorks.at(0), taxWay, normDb, false)};
    m.zcbZylxListUPTemplateConfig = {unitTemplate(kUnitWorks.at(2), taxWay, normDb, true)};
    m.zcbDxszmb = QStringLiteral("单项工程设置");
    m.zcbDwszmb = QStringLiteral("单位工程设置");
    m.zcbJjbbt = QStringLiteral("招标控制价");
    m.ptCsqdMb = QStringLiteral("措施项目清单(标准)");
    m.xmCjQtxmqdMb = QStringLiteral("其他项目清单(标准)");
    return m;
}

// The map is keyed by model name and holds only the models that modelsOfMode offers for the mode.
Helper::PricingModelMap pricingModels(const QString& mode)
{
    Helper::PricingModelMap map;
    for (int i : modelsOfMode(mode))
        map.insert(QString::fromUtf8(kModels[i].name), pricingModel(kModels[i]));
    return map;
}

struct TaxSpec
{
    // type indexes the three-group list in taxTemplates directly, so each PTT_ value used here
    // must equal its group's position there.
    int type;
    const char* name;
    int model; // index into kModels
    const char* vat;
    const char* text;
};

// Each tax template points at a model by index and is kept only when the mode offers that model.
// Qxzcb (models 0, 1, 2, 3, 6) gets four general templates, one simple one and no business one.
const TaxSpec kTaxes[] = {
    {PTT_General, "一般计税(2024清单)", 0, "9%", "适用于增值税一般计税方法计价的工程"},
    {PTT_General, "一般计税(全费用模式)", 1, "9%", "综合单价包含规费和税金的全费用计价"},
    {PTT_General, "一般计税(2013清单2020定额)", 3, "9%", "沿用2013清单规范的一般计税工程"},
    {PTT_General, "一般计税(2015定额)", 4, "9%", "采用2015定额的一般计税工程"},
    {PTT_General, "定额计价一般计税", 6, "9%", "定额计价方式的一般计税工程"},
    {PTT_Simple, "简易计税(2024清单)", 2, "3%", "适用于增值税简易计税方法计价的工程"},
    {PTT_Simple, "简易计税(2015定额)", 5, "3%", "采用2015定额的简易计税工程"},
    {PTT_Business, "营业税(2009定额)", 7, "3.48%", "营业税改增值税以前的工程"},
};

QList<ProTaxTemplateInfo> taxTemplates(const QString& mode)
{
    const QList<int> models = modelsOfMode(mode);
    // All three groups are always present, in this order, even when no template lands in one of
    // them.
    QList<ProTaxTemplateInfo> list{{PTT_General, {}}, {PTT_Simple, {}}, {PTT_Business, {}}};
    for (const TaxSpec& t : kTaxes) {
        if (!models.contains(t.model))
            continue;
        TaxTemplateInfo info;
        info.strTemplateName = QString::fromUtf8(t.name);
        info.strPricingModel = QString::fromUtf8(kModels[t.model].name);
        info.strInstructions = QString::fromUtf8(t.text);
        // Business-tax templates list 营业税 as their first symbol, and the others list 销项税额. Both
        // end with 附加税费.
        info.listSymbolList = t.type == PTT_Business
                                  ? QStringList{QStringLiteral("营业税"), QStringLiteral("附加税费")}
                                  : QStringList{QStringLiteral("销项税额"), QStringLiteral("附加税费")};
        info.strVATAdjustment = QString::fromUtf8(t.vat);
        info.mZdyText = QStringLiteral("新建工程(%1)").arg(QString::fromUtf8(t.name));
        info.strGcName = QJsonObject{{QStringLiteral("建筑工程"), QStringLiteral("房屋建筑与装饰工程")},
                                     {QStringLiteral("安装工程"), QStringLiteral("通用安装工程")}};
        list[t.type].listTaxTmeplateInfo.append(info);
    }
    return list;
}

// The id is used as both node id and serial number, and a parent of 0 marks the root. Type 0 gets
// strHtxs, type 2 gets the area unit "m2", and types 0 and 1 start expanded.
CreateProTemplateNode node(const QString& name, int id, int parent, int type, const QString& unitType, double scale)
{
    CreateProTemplateNode n;
    n.strName = name;
    n.nNodeId = id;
    n.nParentNodeId = parent;
    n.nSerialNum = id;
    n.dGcGm = scale;
    n.strHtxs = type == 0 ? QStringLiteral("施工总承包") : QString();
    n.nType = type;
    n.strUnitTypeName = unitType;
    n.strGcGmDw = type == 2 ? QStringLiteral("m2") : QString();
    n.expanded = type < 2;
    return n;
}

// Two trees are linked by parent ids: childList has five nodes, three of them type-2 units with
// scale 5600, and childList25 has three nodes. The user and system variants differ only in
// strSzDq.
CreateProTemplate createTemplate(bool user)
{
    CreateProTemplate t;
    t.childList = {node(QStringLiteral("新建建设项目"), 1, 0, 0, QString(), 0),
                   node(QStringLiteral("1#楼"), 2, 1, 1, QString(), 0),
                   node(QStringLiteral("建筑工程"), 3, 2, 2, QStringLiteral("建筑工程"), 5600),
                   node(QStringLiteral("装饰工程"), 4, 2, 2, QStringLiteral("装饰工程"), 5600),
                   node(QStringLiteral("通用安装工程"), 5, 2, 2, QStringLiteral("通用安装工程"), 5600)};
    t.childList25 = {node(QStringLiteral("新建建设项目"), 1, 0, 0, QString(), 0),
                     node(QStringLiteral("单项工程"), 2, 1, 1, QString(), 0),
                     node(QStringLiteral("房屋建筑与装饰工程"), 3, 2, 2, QStringLiteral("房屋建筑与装饰工程"), 0)};
    t.zygclx = QStringLiteral("房屋建筑与装饰工程");
    t.fwgx = QStringLiteral("住宅");
    t.szgc = QStringLiteral("道路工程");
    t.csgdjtgc = QStringLiteral("地下车站");
    t.strSzDq = user ? QStringLiteral("县城、镇") : QStringLiteral("市区");
    t.strDdLb = QStringLiteral("一类");
    t.strGfQfLb = QStringLiteral("Ⅰ类");
    t.strHbGd = QStringLiteral("2000米以下");
    return t;
}

// Each unit works gets four templates, two with every key set (norm DE_SC20) and two with only the
// two keys. After the loop, three more two-key templates go into mZylxList.
TemplateConfigInfo templateConfig()
{
    TemplateConfigInfo t;
    for (const QString& w : kUnitWorks) {
        t.zcbTjpzListTemplateInfo.append(unitTemplate(w, QStringLiteral("一般计税"), QStringLiteral("DE_SC20"), false));
        t.mMbInfo.mDwgclxList.append(unitTemplate(w, QStringLiteral("一般计税"), QString(), true));
        t.zcbAwfhgListTemplateInfo.append(unitTemplate(w, QStringLiteral("简易计税"), QString(), true));
        t.zcbAwfbfListTemplateInfo.append(
            unitTemplate(w, QStringLiteral("简易计税"), QStringLiteral("DE_SC20"), false));
    }
    for (const QString& s : {QStringLiteral("建筑"), QStringLiteral("装饰"), QStringLiteral("安装")})
        t.mMbInfo.mZylxList.append(unitTemplate(s, QStringLiteral("一般计税"), QString(), true));
    t.dyjjms = QString::fromUtf8(kModels[0].name);
    t.mMbInfo.mQdk = QStringLiteral("2024全国清单库");
    t.mMbInfo.mDek = QStringLiteral("2020定额");
    t.mMbInfo.mBt = QStringLiteral("招标控制价");
    return t;
}

// ---- Decimals -------------------------------------------------------------------

struct UnitDecimals
{
    // xh is the row number shared by both decimal tables, and it is their primary key in
    // UNITDECIMALS. qd and de fill the qdxsw and dexsw columns.
    int xh;
    const char* unit;
    int qd;
    int de;
};

const UnitDecimals kDecimals[] = {{1, "m", 2, 3},   {2, "m2", 2, 3},    {3, "m3", 2, 3},    {4, "t", 3, 3},
                                  {5, "kg", 2, 2},  {6, "个", 0, 0},    {7, "台", 0, 0},    {8, "套", 0, 0},
                                  {9, "项", 0, 0},  {10, "工日", 2, 3}, {11, "km", 3, 3},   {12, "樘", 0, 0},
                                  {13, "组", 0, 0}, {14, "株", 0, 0},   {15, "系统", 0, 0}, {16, "10m2", 2, 2}};
// The user's own choices, in the same numbering.
const UnitDecimals kUserDecimals[] = {{3, "m3", 3, 3}, {4, "t", 4, 4}, {10, "工日", 2, 2}};

// Every number becomes text, and the fields are built in the order de, qd, unit, xh. {4, "t", 3,
// 3} therefore gives {"3", "3", "t", "4"}.
template <size_t N> QList<DecimalReferUnitInfo> decimalEntries(const UnitDecimals (&rows)[N])
{
    QList<DecimalReferUnitInfo> list;
    for (const UnitDecimals& d : rows)
        list.append({QString::number(d.de), QString::number(d.qd), QString::fromUtf8(d.unit), QString::number(d.xh)});
    return list;
}

// Serialises through the Helper's own BasicSettings writer and takes its DecimalReferUnit array,
// so the top-level keys have exactly the shape the Helper writes.
QJsonArray decimalArray(const QList<DecimalReferUnitInfo>& list)
{
    BasicSettingsInfo b;
    b.DecimalReferUnit = list;
    return Helper::SaveBasicSettingsInfoJsonObj(b).value(QStringLiteral("DecimalReferUnit")).toArray();
}

// ---- Option documents -------------------------------------------------------------

BasicSettingsInfo basicSettings(bool user)
{
    BasicSettingsInfo b;
    // The user and system documents differ in AutoBackups, TimeInterval (10 for the user, 15 for
    // the system) and which decimal table they carry.
    b.AutoBackups = user;
    b.FreeTime = 10;
    b.TimeInterval = user ? 10 : 15;
    b.BackupDirectoryCapacity = 1024;
    b.DefaultStoragePathOfMaterialPriceFiles = QStringLiteral("MaterialPrice");
    b.DefaultStoragePathOfProjectFiles = QStringLiteral("Projects");
    b.DecimalReferUnit = user ? decimalEntries(kUserDecimals) : decimalEntries(kDecimals);
    return b;
}

PanelSettings panelSettings()
{
    PanelSettings p;
    const char* const colours[] = {
        "#000000|#ffffff", "#000000|#f2f2f2", "#000000|#ffffff", "#000000|#f2f2f2", "#000000|#ffffff",
        "#000000|#f2f2f2", "#1f3864|#dde5f4", "#1f3864|#c9d6ee", "#000000|#e2efda", "#000000|#c6e0b4",
        "#000000|#ffffff", "#0b5394|#ffffff", "#000000|#fff2cc", "#000000|#fce4d6", "#000000|#ddebf7",
        "#c00000|#ffffff", "#7030a0|#ffffff", "#000000|#ededed", "#c00000|#ffffff", "#375623|#ffffff",
        "#000000|#fff2cc", "#000000|#ffe699", "#000000|#e7e6e6", "#ff0000|#ffffff", "#000000|#d9e1f2",
        "#000000|#f8cbad", "#000000|#ffffff", "#000000|#ff9999", "#000000|#ffcc66", "#000000|#ffff99",
        "#000000|#99ff99", "#000000|#99ccff", "#000000|#cc99ff", "#000000|#e33f1c", "#000000|#ffd966",
        "#000000|#a9d08e", "#808080|#ffffff", "#0070c0|#ffffff", "#000000|#ddebf7", "#000000|#e2efda",
        "#000000|#ffff00", "#ffffff|#c00000", "#000000|#ffe699", "#000000|#bdd7ee"};
    // This ties the table length to CSM_Count at compile time. Entry id is assigned to
    // ColorSettingMemberId(id), so the order must follow the enumeration.
    static_assert(sizeof(colours) / sizeof(colours[0]) == CSM_Count, "one colour per member");
    for (int id = 0; id < CSM_Count; ++id)
        p.colorSetting.member(ColorSettingMemberId(id)) = QString::fromLatin1(colours[id]);
    return p;
}

// The "MoRenDaKaiSZ" object with the keys of every edition, so that the
// installation serves any of them.
QJsonObject defaultOpenSlots()
{
    // System slots get a template by key position, cycling through these four: key i takes
    // templates[i % 4].
    const QStringList templates{QStringLiteral("房屋建筑工程.modx"), QStringLiteral("市政工程.modx"),
                                QStringLiteral("园林绿化工程.modx"), QStringLiteral("通用安装工程.modx")};
    QJsonObject slotObj;
    // The keys of the SC, JL and default areas go into one object. A key that appears in several
    // areas is written again and keeps the value from the later area.
    for (const QString& area : {QStringLiteral("SC"), QStringLiteral("JL"), QString()}) {
        const QStringList keys = MoRenDaKaiSZKeys(area);
        for (int i = 0; i < keys.size(); ++i) {
            if (keys.at(i).isEmpty())
                continue;
            // System slots name a template; the user's own slots start empty.
            slotObj.insert(keys.at(i), keys.at(i).startsWith(QLatin1String("USER"))
                                           ? QString()
                                           : templates.at(i % templates.size()));
        }
    }
    return slotObj;
}

QJsonObject withSlots(QJsonObject doc)
{
    // Only MoRenDaKaiSZ is replaced. The rest of BasicSettings is kept, so this must run after the
    // Helper has written BasicSettings into the document.
    QJsonObject basic = doc.value(QStringLiteral("BasicSettings")).toObject();
    basic.insert(QStringLiteral("MoRenDaKaiSZ"), defaultOpenSlots());
    doc.insert(QStringLiteral("BasicSettings"), basic);
    return doc;
}

// ---- Works types and definitions ----------------------------------------------

struct SpecSpec
{
    const char* name;
    const char* sign;
    const char* earmark;
};

const SpecSpec kBillSpecs[] = {{"房屋建筑与装饰工程", "JZ", "01?"},
                               {"仿古建筑工程", "FG", "02?"},
                               {"通用安装工程", "AZ", "03?"},
                               {"市政工程", "SZ", "04?"},
                               {"园林绿化工程", "YL", "05?"}};
const SpecSpec kNormSpecs[] = {{"建筑工程", "JZ", "A?"}, {"装饰工程", "ZS", "B?"},     {"通用安装工程", "AZ", "C?"},
                               {"市政工程", "SZ", "D?"}, {"园林绿化工程", "YL", "E?"}, {"仿古建筑工程", "FG", "F?"}};

struct DefSpec
{
    const char* type;
    const char* enName;
    const char* chName;
    const char* version;
    const char* paixu;
    // A null here means kAllPrograms (see bareDefinition).
    const char* programs; // null: every mode
};

// "XM" marks a bill library and "DE" a norm library. That choice decides the file type,
// collection, library kind and which speciality table definition() uses.
const DefSpec kDefinitions[] = {
    {"XM", "QGQD", "2024全国清单库", "2024.1", "1", nullptr},
    {"XM", "N3QD", "2013清单库", "2013.6", "2", nullptr},
    {"XM", "N8QD", "2008清单库", "2008.3", "3", "Qxys|Qxjs"},
    {"DE", "SC20", "2020定额", "2020.4", "1", nullptr},
    {"DE", "SC15", "2015定额", "2015.9", "2", nullptr},
    {"DE", "SC09", "2009定额", "2009.2", "3", "Qxys|Qxjs"},
    {"DE", "KZJG", "抗震加固定额", "2016.1", "4", "Qxys|Qxjs|Qxqgc"},
};

// The virtual norm library: it stands for the newest physical one among those
// its specialities name.
const DefSpec kVirtualNormLibrary = {"DE", "ZXDE", "最新定额库", "2020.4", "0", nullptr};

// A definition of \a d without file name, virtual flag or specialities.
std::unique_ptr<PrjDBDef::ProjectDataDef> bareDefinition(const DefSpec& d)
{
    // The type and English name are set here, before definition() reads mDbType and asks for
    // getDataBaseName, so those calls see the finished values.
    auto def = std::make_unique<PrjDBDef::ProjectDataDef>();
    const bool bill = QLatin1String(d.type) == QLatin1String("XM");
    def->setDbTypeFromStr(QString::fromLatin1(d.type));
    def->mVersion = QString::fromLatin1(d.version);
    def->mFileType = bill ? QStringLiteral("QDK") : QStringLiteral("DEK");
    def->mCollection = bill ? QStringLiteral("全国") : QStringLiteral("四川省");
    def->mDbChName = QString::fromUtf8(d.chName);
    def->mDbEnName = QString::fromLatin1(d.enName);
    def->mDylx = bill ? QStringLiteral("清单库") : QStringLiteral("定额库");
    def->mProgram = d.programs ? QString::fromLatin1(d.programs) : kAllPrograms;
    def->mPaiXu = QString::fromLatin1(d.paixu);
    return def;
}

// A speciality \a s drawing on the library \a kuDbtype / \a kuEnName.
PrjDBDef::SpecialInfo* speciality(const SpecSpec& s, const QString& kuDbtype, const QString& kuEnName,
                                  const QString& appType)
{
    // Returns a new object that the caller hands to AppendSpecList.
    auto* info = new PrjDBDef::SpecialInfo;
    info->setName(QString::fromUtf8(s.name));
    info->setSign(QString::fromLatin1(s.sign));
    info->setEarmark(QString::fromLatin1(s.earmark));
    info->SetKuDbtype(kuDbtype);
    info->SetKuEnName(kuEnName);
    info->SetAppType(appType);
    return info;
}

// The specialities take their library code from their position, zero-padded to two digits: the
// first is "01". The first two go in the 上册 volume and the rest in 下册. Bill libraries get the five
// kBillSpecs and norm libraries the six kNormSpecs.
std::unique_ptr<PrjDBDef::ProjectDataDef> definition(const DefSpec& d)
{
    auto def = bareDefinition(d);
    const bool bill = def->mDbType == PrjDBDef::ProjectDataDef::DbXm;
    def->mFileName = def->getDataBaseName();
    def->mDbbzhk = QStringLiteral("0");
    const SpecSpec* specs = bill ? kBillSpecs : kNormSpecs;
    const int count =
        bill ? int(sizeof(kBillSpecs) / sizeof(kBillSpecs[0])) : int(sizeof(kNormSpecs) / sizeof(kNormSpecs[0]));
    for (int i = 0; i < count; ++i) {
        auto* s = speciality(specs[i], QString::fromLatin1(d.type), def->mDbEnName,
                             QStringLiteral("预算|结算|招投标|全过程"));
        s->setVolume(i < 2 ? QStringLiteral("上册") : QStringLiteral("下册"));
        s->SetKuChName(def->mDbChName);
        s->SetKuCode(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        def->AppendSpecList(s);
    }
    return def;
}

// Unlike definition(), this sets mDbbzhk to "1" and no file name. Its two specialities both
// describe kNormSpecs[0], one drawing on SC20 and one on SC15.
std::unique_ptr<PrjDBDef::ProjectDataDef> virtualNormLibrary()
{
    auto def = bareDefinition(kVirtualNormLibrary);
    def->mDbbzhk = QStringLiteral("1");
    for (const char* en : {"SC20", "SC15"})
        def->AppendSpecList(
            speciality(kNormSpecs[0], QStringLiteral("DE"), QString::fromLatin1(en), QStringLiteral("预算|结算")));
    return def;
}

struct WorksSpec
{
    const char* name;
    const char* moneyBase;
    const char* sysSign;
    const char* specialSign;
    const char* fllb;
};

// Seven works types. Qxqgc skips FGGC in writeDefinitions, so its file gets six.
const WorksSpec kWorks[] = {
    {"建筑工程", "定额人工费+定额机械费×8%", "JZGC", "JZ", "房屋建筑与装饰"},
    {"装饰工程", "定额人工费+定额机械费×8%", "ZSGC", "ZS", "房屋建筑与装饰"},
    {"通用安装工程", "定额人工费", "AZGC", "AZ", "通用安装"},
    {"市政工程", "定额人工费+定额机械费×8%", "SZGC", "SZ", "市政"},
    {"园林绿化工程", "定额人工费", "YLGC", "YL", "园林绿化"},
    {"仿古建筑工程", "定额人工费+定额机械费×8%", "FGGC", "FG", "仿古建筑"},
    {"其他工程", "定额人工费", "QTGC", "任意", "其他"},
};

// ---- Databases -------------------------------------------------------------------

struct Table
{
    // create makes the table, and insert is prepared once with "?" placeholders. Each row binds
    // its values by position, so a row needs one value per placeholder.
    QString create;
    QString insert;
    QList<QVariantList> rows;
};

} // namespace

// The path is stored absolute and cleaned, so copyPrograms can compare it directly with another
// cleaned absolute path.
SampleInstallation::SampleInstallation(const QString& dir)
    : m_dir(QDir::cleanPath(QDir(dir).absolutePath()))
{
}

// Returning false lets every caller write "return fail(...)". Only the last message survives.
bool SampleInstallation::fail(const QString& message)
{
    m_error = message;
    return false;
}

// Creates the folder of the target, not the target: "cfg/area.ini" creates <dir>/cfg.
bool SampleInstallation::makeDirFor(const QString& relative)
{
    const QString dir = QFileInfo(m_dir + QLatin1Char('/') + relative).absolutePath();
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot create %1").arg(dir));
    return true;
}

// A leading slash is dropped so path constants starting with "/" join m_dir without a double
// slash. m_written gets the path only after the writer succeeds, in the order of the writes.
bool SampleInstallation::writeFile(const QString& relative, const WriteFunction& write)
{
    const QString rel = relative.startsWith(QLatin1Char('/')) ? relative.mid(1) : relative;
    if (!makeDirFor(rel))
        return false;
    QString error;
    if (!write(m_dir + QLatin1Char('/') + rel, error))
        return fail(error);
    m_written.append(rel);
    return true;
}

bool SampleInstallation::saveText(const QString& relative, const QByteArray& bytes)
{
    // bytes is captured by reference, which is sound because the writer runs inside writeFile
    // before saveText returns.
    return writeFile(relative, [&bytes](const QString& path, QString& error) {
        QString why;
        if (si::saveFileAtomically(path, bytes, &why))
            return true;
        error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    });
}

bool SampleInstallation::saveJson(const QString& relative, const QJsonObject& obj)
{
    return saveText(relative, QJsonDocument(obj).toJson(QJsonDocument::Indented));
}

QStringList SampleInstallation::knownAreas()
{
    return {QStringLiteral("JL"), QStringLiteral("SC"), QStringLiteral("YN")};
}

// An empty m_area selects the default edition. Any other area must be one of knownAreas().
bool SampleInstallation::write()
{
    if (m_dir.isEmpty())
        return fail(QStringLiteral("the directory name is empty"));
    if (!m_area.isEmpty() && !knownAreas().contains(m_area))
        return fail(
            QStringLiteral("unknown area '%1' (known: %2)").arg(m_area, knownAreas().join(QStringLiteral(", "))));
    if (!QDir().mkpath(m_dir))
        return fail(QStringLiteral("cannot create %1").arg(m_dir));
    const QString areaFile = QStringLiteral("cfg/area.ini");
    if (!m_area.isEmpty()) {
        // For area JL this writes "code=JL" and "AreaVer=JL-2024.1".
        if (!saveText(areaFile, QStringLiteral("[area]\ncode=%1\nAreaVer=%1-2024.1\n").arg(m_area).toUtf8()))
            return false;
    } else {
        // The default edition has no file: one left by an earlier
        // installation with an area would still name that area.
        QFile stale(m_dir + QLatin1Char('/') + areaFile);
        if (stale.exists() && !stale.remove())
            return fail(QStringLiteral("cannot remove %1: %2").arg(stale.fileName(), stale.errorString()));
    }
    // && stops at the first writer that returns false, and m_error then holds that writer's
    // message. Later documents are not written.
    return writeOptionDocuments() && writeSystemDocuments() && writeDatabases() && writeDefinitions() &&
           writeFieldValues() && writeTemplates();
}

bool SampleInstallation::writeOptionDocuments()
{
    // Both arrays come from decimalArray, so the top-level keys have the same JSON shape as the
    // DecimalReferUnit inside BasicSettings.
    const QJsonArray decimals = decimalArray(decimalEntries(kDecimals));
    const QJsonArray userDecimals = decimalArray(decimalEntries(kUserDecimals));

    // The backup folder exists and both documents name it, and the system
    // document's decimals are the image the store makes of the database (the
    // user table, which has rows): the store's first start changes no document.
    const QString backup = m_dir + QStringLiteral("/QXYSBACK");
    if (!QDir().mkpath(backup))
        return fail(QStringLiteral("cannot create %1").arg(backup));
    BasicSettingsInfo systemBasic = basicSettings(false);
    systemBasic.LocalBackupDirectory = backup;
    // Here the BasicSettings copy holds the three user rows, while the four top-level keys below
    // hold all sixteen kDecimals rows and UserDecimals holds the three again.
    systemBasic.DecimalReferUnit = decimalEntries(kUserDecimals);
    QJsonObject system;
    Helper::SaveBasicSettingsInfo(system, systemBasic);
    Helper::SavePanelSettings(system, panelSettings());
    Helper::SavePriceSettingsInfo(system, PriceSettingsInfo());
    system.insert(QStringLiteral("DecimalReferUnit"), decimals);
    system.insert(QStringLiteral("Decimals"), decimals);
    system.insert(QStringLiteral("SysDecimals"), decimals);
    system.insert(QStringLiteral("UserDecimals"), userDecimals);
    if (!saveJson(zc(OptionConfigFilePath), withSlots(system)))
        return false;

    BasicSettingsInfo userBasic = basicSettings(true);
    userBasic.LocalBackupDirectory = backup;
    QJsonObject user;
    Helper::SaveBasicSettingsInfo(user, userBasic);
    PanelSettings panel = panelSettings();
    panel.ShowEllipsis = true;
    Helper::SavePanelSettings(user, panel);
    PriceSettingsInfo price;
    price.PopUpAssociatedQuotaEntryWindow = false;
    Helper::SavePriceSettingsInfo(user, price);
    // Only the user document carries the new-project template, in its user variant.
    Helper::SaveCreateProTemplate(user, createTemplate(true));
    if (!saveJson(zc(UserOptionConfigFilePath), withSlots(user)))
        return false;

    // Each mode gets a system document and a user copy. The copy is the same object with only its
    // CreateProTemplate replaced, so the models and tax templates stay identical. Only Qxzcb also
    // carries templateConfig.
    for (const QString& mode : kModes) {
        QJsonObject doc;
        Helper::SavePricingModelInfo(doc, pricingModels(mode));
        Helper::SaveProTaxTemplateInfo(doc, taxTemplates(mode));
        Helper::SaveCreateProTemplate(doc, createTemplate(false));
        if (mode == QLatin1String("Qxzcb"))
            Helper::SaveTemplateConfigInfo(doc, templateConfig());
        if (!saveJson(zc(OptionConfigBcyFilePath) + modeSuffix(mode) + QStringLiteral(".json"), doc))
            return false;
        // The user's copy, with the user's own new-project defaults.
        Helper::SaveCreateProTemplate(doc, createTemplate(true));
        if (!saveJson(zc(UserOptionConfigBcyFilePath) + modeSuffix(mode) + QStringLiteral(".json"), doc))
            return false;
    }
    return true;
}

bool SampleInstallation::writeSystemDocuments()
{
    SysSettingInfo sys;
    sys.GsmbMc = QStringLiteral("2024清单计价格式");
    sys.listQuickMenuItemsState = {{QStringLiteral("保存"), true},  {QStringLiteral("撤销"), true},
                                   {QStringLiteral("恢复"), true},  {QStringLiteral("导入"), false},
                                   {QStringLiteral("导出"), false}, {QStringLiteral("计算"), true}};
    QJsonObject sysDoc;
    Helper::SaveSysSettingInfoToJson(sysDoc, sys);
    if (!saveJson(zc(SystemSetConfigFilePath), sysDoc))
        return false;

    // The documents are keyed by strCode. d fills only zzsTz and leaves its coefficient and
    // material lists at their defaults.
    Helper::WhContentMap wh;
    WhContent a;
    a.strCode = QStringLiteral("川建造价发〔2023〕15号");
    a.deCsTz = {1.05, 1.02, 1.0, 1.0};
    a.zzsTz = {9, 7, 5, 1};
    a.listClCsInfo = {{QStringLiteral("钢材"), 1.03, 13, QStringLiteral("川建造价发〔2023〕15号附件1")},
                      {QStringLiteral("商品混凝土"), 1.02, 3, QString()},
                      {QStringLiteral("水泥"), 1.01, 13, QString()}};
    WhContent b;
    b.strCode = QStringLiteral("川建造价发〔2024〕8号");
    b.deCsTz = {1.08, 1.03, 1.01, 1.0};
    b.zzsTz = {9, 7, 5, 1};
    b.listClCsInfo = {{QStringLiteral("钢材"), 0.98, 13, QStringLiteral("川建造价发〔2024〕8号")}};
    WhContent d;
    d.strCode = QStringLiteral("建标〔2019〕193号");
    d.zzsTz = {9, 7, 5, 1};
    wh.insert(a.strCode, a);
    wh.insert(b.strCode, b);
    wh.insert(d.strCode, d);
    QJsonObject whDoc;
    Helper::SaveWHContent(whDoc, wh);
    // The regulation document lies below the application directory like the others.
    if (!saveJson(zc(SjWhFilePath), whDoc))
        return false;

    // The template paths here name jl_ybjs.modx and jl_jyjs.modx, two of the files writeTemplates
    // creates.
    Helper::MoBanMap moban;
    moban.insert(QStringLiteral("一般计税"),
                 {{QStringLiteral("吉林一般计税法"), QStringLiteral("/Template/jl_ybjs.modx"),
                   QStringLiteral("吉建造〔2019〕3号"), QStringLiteral("适用于增值税一般计税方法")}});
    moban.insert(QStringLiteral("简易计税"),
                 {{QStringLiteral("吉林简易计税法"), QStringLiteral("/Template/jl_jyjs.modx"),
                   QStringLiteral("吉建造〔2019〕3号"), QStringLiteral("适用于增值税简易计税方法")}});
    if (!saveJson(zc(JLMoBanConfigFilePath), Helper::SaveMoBanList(moban)))
        return false;

    // These two plain documents are written with fixed relative paths instead of path constants.
    return saveJson(QStringLiteral("cfg/PluginConfig/PluginConfig.json"),
                    QJsonObject{{QStringLiteral("plugins"),
                                 QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("报表")},
                                                        {QStringLiteral("enabled"), true}}}}}) &&
           saveJson(
               QStringLiteral("cfg/TableHead/Fbfx.json"),
               QJsonObject{{QStringLiteral("columns"),
                            QJsonArray{QStringLiteral("序号"), QStringLiteral("项目编码"), QStringLiteral("项目名称"),
                                       QStringLiteral("单位"), QStringLiteral("工程量"), QStringLiteral("综合单价"),
                                       QStringLiteral("合价")}}});
}

namespace {

// Creates an SQLite file at \a path with \a tables: built under a temporary
// name, then renamed over \a path, so the database appears whole or not at all.
bool buildDatabase(const QString& path, const QList<Table>& tables, QString& error)
{
    // A ".part" file left by an earlier failed build is removed first, so the new database starts
    // empty.
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    // A connection name unique to this call, so repeated builds never reuse or clash with another
    // named connection.
    const QString name = QStringLiteral("sample_install_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(temp);
        if (!db.open()) {
            error = QStringLiteral("cannot create %1: %2").arg(path, db.lastError().text());
            ok = false;
        }
        if (ok)
            ok = db.transaction();
        QSqlQuery q(db);
        // An empty library still gets a valid database header.
        if (ok && !q.exec(QStringLiteral("PRAGMA user_version = 1")))
            ok = false;
        for (const Table& t : tables) {
            if (!ok)
                break;
            if (!q.exec(t.create)) {
                ok = false;
                break;
            }
            if (!q.prepare(t.insert)) {
                ok = false;
                break;
            }
            for (const QVariantList& row : t.rows) {
                for (int i = 0; i < row.size(); ++i)
                    q.bindValue(i, row.at(i));
                if (!q.exec()) {
                    ok = false;
                    break;
                }
            }
        }
        if (ok)
            ok = db.commit();
        // A message set when the open failed is kept. Otherwise the query's last error explains
        // the failure.
        if (!ok && error.isEmpty())
            error = QStringLiteral("cannot fill %1: %2").arg(path, q.lastError().text());
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok) {
        QFile::remove(temp);
        return false;
    }
    // The finished file is renamed over the target, which on POSIX systems replaces an existing
    // database in one step. On failure the ".part" file is removed.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        error = QStringLiteral("cannot move %1 into place").arg(path);
        QFile::remove(temp);
        return false;
    }
    return true;
}

// Values follow the column order xh, Unit, qdxsw, dexsw used by decimalsInsert.
QList<QVariantList> decimalRows(const UnitDecimals* rows, int count)
{
    QList<QVariantList> list;
    for (int i = 0; i < count; ++i)
        list.append({rows[i].xh, QString::fromUtf8(rows[i].unit), rows[i].qd, rows[i].de});
    return list;
}

} // namespace

bool SampleInstallation::writeDatabases()
{
    const QString dbDir = zc(C_Database_Dir);
    const QString suffix = zc(C_Db_Sqlite_Suffix);
    // The full relative name is dbDir, the short name and the SQLite suffix: "MASTER" becomes
    // dbDir + "MASTER" + suffix.
    auto path = [&](const QString& shortName) { return dbDir + shortName + suffix; };
    // tables is captured by reference, which is sound because writeFile calls the writer before
    // build returns.
    auto build = [&](const QString& shortName, const QList<Table>& tables) {
        return writeFile(path(shortName),
                         [&tables](const QString& file, QString& error) { return buildDatabase(file, tables, error); });
    };

    // MASTER: project parameters and the norm-coefficient schemes.
    Table programersys{
        QStringLiteral("CREATE TABLE Programersys (Id INTEGER PRIMARY KEY, Name TEXT NOT NULL, Bh TEXT, "
                       "DataType TEXT, DefaultValue TEXT, Program TEXT, IntOrder INTEGER)"),
        QStringLiteral("INSERT INTO Programersys VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {{1, QStringLiteral("工程名称"), "GCMC", QStringLiteral("文本"), QString(), kAllPrograms, 1},
         {2, QStringLiteral("建设单位"), "JSDW", QStringLiteral("文本"), QString(), kAllPrograms, 2},
         {3, QStringLiteral("工程地点"), "GCDD", QStringLiteral("文本"), QString(), kAllPrograms, 3},
         {101, QStringLiteral("所在地区"), "SZDQ", QStringLiteral("选择"), QStringLiteral("市区"), kAllPrograms, 10},
         {102, QStringLiteral("地点类别"), "DDLB", QStringLiteral("选择"), QStringLiteral("一类"), kAllPrograms, 11},
         {103, QStringLiteral("规费取费类别"), "GFQFLB", QStringLiteral("选择"), QStringLiteral("Ⅰ类"), kAllPrograms,
          12},
         {104, QStringLiteral("海拔高度"), "HBGD", QStringLiteral("选择"), QStringLiteral("2000米以下"), kAllPrograms,
          13}}};
    // The coefficient columns are text, and an empty string leaves that component unscaled. Scheme
    // 2, for example, scales only rg by 1.05.
    Table schemes{
        QStringLiteral("CREATE TABLE xm_jfsz_zt (faid INTEGER PRIMARY KEY, gzid INTEGER, fid INTEGER, bh TEXT, "
                       "famc TEXT, dess TEXT, deksx TEXT, hssm TEXT, degd TEXT, dj TEXT, rg TEXT, cl TEXT, jx TEXT, "
                       "gl TEXT, lr TEXT, zhf TEXT)"),
        QStringLiteral("INSERT INTO xm_jfsz_zt VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {{1, 1, 0, "1", QStringLiteral("高原地区施工增加(2000~3000米)"), QStringLiteral("海拔2000米至3000米"), "1",
          QStringLiteral("人工、机械乘系数"), "2000", "", "1.10", "", "1.10", "", "", ""},
         {2, 1, 0, "2", QStringLiteral("高原地区施工增加(3000米以上)"), QStringLiteral("海拔3000米以上"), "1",
          QStringLiteral("人工、机械乘系数"), "3000", "", "1.20", "", "1.25", "", "", ""},
         {3, 2, 0, "3", QStringLiteral("夜间施工"), QStringLiteral("夜间连续施工"), "1", QStringLiteral("人工乘系数"),
          "", "", "1.05", "", "", "", "", ""},
         {4, 3, 0, "4", QStringLiteral("单价调整"), QStringLiteral("按合同约定调整"), "0", QStringLiteral("单价乘系数"),
          "", "1.05", "", "", "", "", "", ""},
         {5, 4, 0, "5", QStringLiteral("拆除工程"), QStringLiteral("拆除项目"), "0",
          QStringLiteral("人工、材料、机械、管理费、利润乘系数"), "", "", "0.5", "0", "0.5", "0.5", "0.5", ""}}};
    // id is not unique: id 1 has two rows, one for each norm library.
    Table scopes{QStringLiteral("CREATE TABLE xm_jfsz_zt_fwdy (id INTEGER NOT NULL, sfbh INTEGER, dekname TEXT, "
                                "dektable TEXT, debhfw TEXT)"),
                 QStringLiteral("INSERT INTO xm_jfsz_zt_fwdy VALUES (?, ?, ?, ?, ?)"),
                 {{1, 1, QStringLiteral("2020定额"), "DE_SC20", "A1-1~A17-99"},
                  {1, 1, QStringLiteral("2015定额"), "DE_SC15", "A1-1~A17-80"},
                  {2, 1, QStringLiteral("2020定额"), "DE_SC20", "A1-1~A17-99"},
                  {3, 0, QStringLiteral("2020定额"), "DE_SC20", ""},
                  {4, 0, QStringLiteral("2020定额"), "DE_SC20", ""},
                  {5, 1, QStringLiteral("2020定额"), "DE_SC20", "A16-1~A16-50"}}};
    if (!build(QStringLiteral("MASTER"), {programersys, schemes, scopes}))
        return false;

    // %1 is the table name, filled separately for Decimals and DecimalsUser.
    const QString decimalsTable =
        QStringLiteral("CREATE TABLE %1 (xh INTEGER PRIMARY KEY, Unit TEXT NOT NULL, qdxsw INTEGER, dexsw INTEGER)");
    const QString decimalsInsert = QStringLiteral("INSERT INTO %1 (xh, Unit, qdxsw, dexsw) VALUES (?, ?, ?, ?)");
    Table decimals{decimalsTable.arg(QStringLiteral("Decimals")), decimalsInsert.arg(QStringLiteral("Decimals")),
                   decimalRows(kDecimals, int(sizeof(kDecimals) / sizeof(kDecimals[0])))};
    Table userDecimals{decimalsTable.arg(QStringLiteral("DecimalsUser")),
                       decimalsInsert.arg(QStringLiteral("DecimalsUser")),
                       decimalRows(kUserDecimals, int(sizeof(kUserDecimals) / sizeof(kUserDecimals[0])))};
    if (!build(QStringLiteral("UNITDECIMALS"), {decimals, userDecimals}))
        return false;

    // The other standard libraries, empty.
    QStringList empty{QStringLiteral("DB_USER"),
                      QStringLiteral("LOCALMASTER"),
                      QStringLiteral("CLMASTER"),
                      QStringLiteral("IDTDICTMIDDLE"),
                      QStringLiteral("GGXHGZ"),
                      zc(CDESC04EnName),
                      zc(CDESC09EnName),
                      zc(CDESC15EnName),
                      zc(CDESC20EnName),
                      zc(CDESC21EnName),
                      zc(CDESC95EnName),
                      zc(CDE19GYEnName),
                      zc(CDEKZJGEnName),
                      zc(CXMN3QDEnName),
                      zc(CXMN8QDEnName),
                      zc(CXMQGQDEnName),
                      QStringLiteral("ZY_N3QD_SC09"),
                      QStringLiteral("ZY_N3QD_SC15"),
                      QStringLiteral("ZY_N3QD_SC21"),
                      QStringLiteral("ZY_N8QD_SC04"),
                      QStringLiteral("ZY_N8QD_SC09"),
                      QStringLiteral("ZY_N8QD_SC20"),
                      QStringLiteral("ZY_N8QD_SC95"),
                      QStringLiteral("ZY_QGQD_SC04"),
                      QStringLiteral("ZY_QGQD_SC09"),
                      QStringLiteral("ZY_QGQD_SC20"),
                      QStringLiteral("ZY_QGQD_SC95")};
    for (const QString& shortName : qAsConst(empty)) {
        if (!build(shortName, {}))
            return false;
    }
    return true;
}

bool SampleInstallation::writeDefinitions()
{
    KalDecryption* kal = KalDecryption::getInstance();
    const QString gcsz = zc(GCSZDir);
    // The reader's last error where it failed.
    auto kalError = [kal](bool ok, QString& error) {
        if (!ok)
            error = kal->errorString();
        return ok;
    };
    // The file name is the type text from getDbTypeByStr, an underscore, the English name and
    // ".xmdf", below GCSZDir.
    auto save = [&](const PrjDBDef::ProjectDataDef& def) {
        return writeFile(
            gcsz + def.getDbTypeByStr() + QLatin1Char('_') + def.mDbEnName + QStringLiteral(".xmdf"),
            [&](const QString& path, QString& error) { return kalError(kal->SaveDataDefInfo(path, &def), error); });
    };
    for (const DefSpec& d : kDefinitions) {
        // The unique_ptr from definition() lives until the end of this full expression, so save
        // uses the object only while it exists.
        if (!save(*definition(d)))
            return false;
    }
    if (!save(*virtualNormLibrary()))
        return false;

    // m indexes kModes and kWorksDirs together, so each mode writes WorksType.DAT into its own
    // folder.
    for (int m = 0; m < kModes.size(); ++m) {
        QList<PrjDBDef::WorksType*> works;
        for (const WorksSpec& w : kWorks) {
            // The whole-process mode does not price heritage buildings.
            if (kModes.at(m) == QLatin1String("Qxqgc") && QLatin1String(w.sysSign) == QLatin1String("FGGC"))
                continue;
            auto* t = new PrjDBDef::WorksType;
            t->mWorkName = QString::fromUtf8(w.name);
            t->mQuota = QStringLiteral("2020定额");
            t->mMoneyBase = QString::fromUtf8(w.moneyBase);
            t->mSysSign = QString::fromLatin1(w.sysSign);
            t->mSpecialSign = QString::fromUtf8(w.specialSign);
            t->mFlLb = QString::fromUtf8(w.fllb);
            works.append(t);
        }
        const bool ok = writeFile(
            gcsz + kWorksDirs.at(m) + QStringLiteral("WorksType.DAT"),
            [&](const QString& path, QString& error) { return kalError(kal->SaveWorksType(path, works), error); });
        // The WorksType objects are deleted after the write whether it succeeded or not, and
        // before any early return.
        qDeleteAll(works);
        if (!ok)
            return false;
    }
    return true;
}

bool SampleInstallation::writeFieldValues()
{
    // The ids 101 to 104 match the 选择 rows of Programersys in MASTER. Each list's first value
    // equals that row's DefaultValue.
    const struct
    {
        int id;
        QStringList values;
    } params[] = {{101, {QStringLiteral("市区"), QStringLiteral("县城、镇"), QStringLiteral("其他")}},
                  {102, {QStringLiteral("一类"), QStringLiteral("二类"), QStringLiteral("三类")}},
                  {103, {QStringLiteral("Ⅰ类"), QStringLiteral("Ⅱ类"), QStringLiteral("Ⅲ类"), QStringLiteral("Ⅳ类")}},
                  {104, {QStringLiteral("2000米以下"), QStringLiteral("2000~3000米"), QStringLiteral("3000米以上")}}};
    for (const auto& p : params) {
        QList<FieldValueContent> records;
        for (int i = 0; i < p.values.size(); ++i) {
            FieldValueContent v;
            v.SetProgrameName(kAllPrograms);
            v.SetContent(p.values.at(i));
            v.SetSysFlag(1);
            v.SetSysId(QString::number(p.id));
            // Order is one-based in list order, so 市区 is 1 and 其他 is 3.
            v.SetIntOrder(i + 1);
            records.append(v);
        }
        // mid(1) drops the first character of the joined path before writeFile adds m_dir. rel is
        // also the path named in the error message.
        const QString rel = (zc(GCSZDir) + zc(SysFieldDefineValueFileProfix) + QString::number(p.id)).mid(1);
        const bool ok = writeFile(rel, [&](const QString& path, QString& error) {
            if (FieldValueContent::WriteContents(path, records))
                return true;
            error = QStringLiteral("cannot write %1").arg(rel);
            return false;
        });
        if (!ok)
            return false;
    }
    return true;
}

bool SampleInstallation::writeTemplates()
{
    // The first four names match the templates that defaultOpenSlots puts in system slots, and the
    // last two match the JL template paths written in writeSystemDocuments.
    const QStringList names{QStringLiteral("房屋建筑工程"), QStringLiteral("市政工程"), QStringLiteral("园林绿化工程"),
                            QStringLiteral("通用安装工程"), QStringLiteral("jl_ybjs"),  QStringLiteral("jl_jyjs")};
    for (const QString& n : names) {
        const QJsonObject project{{QStringLiteral("template"), n},
                                  {QStringLiteral("pricingModel"), QString::fromUtf8(kModels[0].name)},
                                  {QStringLiteral("units"), QJsonArray{QStringLiteral("建筑工程")}}};
        if (!saveJson(zc(TemplateProDir) + n + QStringLiteral(".modx"), project))
            return false;
    }
    return true;
}

bool SampleInstallation::copyPrograms(const QString& fromDir)
{
    const QDir from(fromDir);
    // Copying a directory onto itself is skipped and counts as success.
    if (QDir::cleanPath(from.absolutePath()) == m_dir)
        return true;
    QStringList names{QStringLiteral("sitool"), QStringLiteral("libzudera.so"), QStringLiteral("libzVev.so"),
                      QStringLiteral("zTranKal.dll"),
                      // the companion programs, one per program type
                      QStringLiteral("yslib.dll"), QStringLiteral("jslib.dll"), QStringLiteral("zcblib.dll"),
                      QStringLiteral("qgclib.dll")};
    // Adds every libSharedInterface.so* file found, so versioned names are copied along with the
    // plain one.
    names += from.entryList({QStringLiteral("libSharedInterface.so*")}, QDir::Files | QDir::System);
    // The reference background and batch services come along when they are
    // beside sitool (they are in the build tree; a copy of sitool elsewhere
    // may be without them).
    const QStringList services{QStringLiteral("ZIRovorad.exe"), QStringLiteral("vuradorar.exe")};
    for (const QString& n : services) {
        if (QFileInfo::exists(from.filePath(n)))
            names.append(n);
    }
    for (const QString& n : qAsConst(names)) {
        const QFileInfo src(from.filePath(n));
        const QString dst = m_dir + QLatin1Char('/') + n;
        // exists() follows links, so a link whose target is gone still counts as present through
        // isSymLink.
        if (!src.exists() && !src.isSymLink())
            return fail(QStringLiteral("%1 is missing beside sitool").arg(src.filePath()));
        const QString temp = dst + QStringLiteral(".part");
        QFile::remove(temp);
        bool ok = false;
        // A link is recreated pointing at the target's file name only, that is, relative to the
        // new directory. A link to /x/lib.so.1 becomes a link to "lib.so.1" beside it.
        if (src.isSymLink())
            ok = QFile::link(QFileInfo(src.symLinkTarget()).fileName(), temp);
        else
            ok = QFile::copy(src.filePath(), temp);
        // The ".part" copy is renamed over any existing file, so dst is never left half-copied.
        // m_written records the plain file name.
        if (!ok || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(dst).constData()) != 0) {
            QFile::remove(temp);
            return fail(QStringLiteral("cannot copy %1 to %2").arg(src.filePath(), dst));
        }
        m_written.append(n);
    }
    return true;
}

} // namespace sitool
