/*
 * Builds settings records for the round-trip tests, each with a value other than its default in
 * every field it sets. The fixtures compose: model() builds its page lists from page() and its
 * unit templates from upt(), templateConfig() also uses upt(), taxes() wraps tax(), and
 * createTemplate() builds its trees from node(). Each call returns a new value, so a test can call
 * a fixture once to save and again to compare with what a loader read back. basic() asks the
 * VevMain singleton for the current "AreaVer", so its result depends on the area configuration
 * loaded when it is called.
 */
#pragma once
// Settings records with a value other than the default in every field, so
// that a mapping that drops or mixes up a field is noticed.
#include "ProjectSettingHelper/ProjectSettingSpace.h"
#include "platform/VevMain.h"

#include <QJsonArray>
#include <QJsonObject>

namespace fixtures {

using namespace ProjectSettingSpace;

// Fills one unit template entry. With twoKeys only UnitEngType and ExpenseSumTemp are set and the
// other three fields stay default. This suits lists whose saved form carries just those two keys,
// so loading the saved form still equals the fixture.
inline UPTemplateConfig upt(const QString& type, bool twoKeys)
{
    UPTemplateConfig c;
    c.UnitEngType = type;
    // Derived from type, so entries built for different types also differ here: a list whose
    // entries were swapped or mixed up no longer compares equal.
    c.ExpenseSumTemp = type + QStringLiteral("费用汇总表(一般计税)");
    if (!twoKeys) {
        c.MeasuresListTemp = type + QStringLiteral("措施项目");
        c.strFbfxTemplate = QStringLiteral("分部分项标准模板");
        c.strDeDbName = QStringLiteral("DE_SC20");
    }
    return c;
}

// strTab is only set for the transfer form. The document form of a page has no key for it (three
// keys against four in keyNames), so a set strTab would not survive a document round trip.
inline ProFuncPageInfo page(const QString& name, bool use, bool transfer)
{
    ProFuncPageInfo p;
    p.bIsUse = use;
    p.strSysPageName = name;
    p.strUserPageName = name + QStringLiteral("(自定义)");
    if (transfer)
        p.strTab = QStringLiteral("tab_") + name;
    return p;
}

// Each value differs from the default that defaults() checks for the same key, e.g. versionCnt 7
// against 10 and PricePREC 1 against 2.
inline BasicSettingsInfo basic()
{
    BasicSettingsInfo b;
    b.AutoBackups = true;
    b.FreeTime = 30;
    b.versionCnt = 7;
    b.AutoSaveAtStartup = true;
    b.TimeInterval = 15;
    b.BackupDirectoryCapacity = 2048;
    b.DefaultStoragePathOfMaterialPriceFiles = QStringLiteral("D:/材料价格");
    b.DefaultStoragePathOfProjectFiles = QStringLiteral("D:/工程文件");
    b.strDefaultStoragePathOfSoftware = QStringLiteral("C:/计价软件");
    b.EngineeringAmountPREC = 4;
    b.UnitPricePREC = 3;
    b.PricePREC = 1;
    b.EngineeringAmountPREC_Fill0 = true;
    b.UnitPricePREC_Fill0 = false;
    b.HighPrecisionEngineering = false;
    b.MinEngineeringAutoExtensionPREC = false;
    b.MaximumNumber = 8;
    b.SaveThePromptProjectSelfCheck = true;
    b.LocalBackupDirectory = QStringLiteral("/备份");
    b.MaxDisplayRecentlyOpenedItemNumber = 9;
    b.MaxNumberOfStepsAllowedTobeUndone = 20;
    // Left at this processor's default, because every load replaces this field by that value
    // whatever the JSON says. Any other value would never compare equal, and the round-trip cases
    // also list the key as ignored.
    b.MaxOpenOrCreateProjects = DefaultMaxOpenOrCreateProjects();
    b.SingleProjects = 3;
    b.UnitProjects = 4;
    b.ProjectLockReadOnlyTips = 2;
    b.YcHfGcCsjJd = 20;
    b.QdDecimals = true;
    b.DeDecimals = true;
    b.DdsdDecimals = true;
    b.zhiNengJianCaiFuChuangSZ = 1;
    // Which of the twelve slots have a key depends on the edition named by "AreaVer". The loader
    // neither reads nor writes a slot whose key is empty, so such slots keep their default here.
    // With the default edition only slots 1, 2, 5 and 6 have keys, and they get names ending
    // "1.modx", "2.modx", "5.modx" and "6.modx".
    const QStringList keys = MoRenDaKaiSZKeys(VevMain::GetInstance()->GetAreaConfigValue(QStringLiteral("AreaVer")));
    for (int i = 0; i < 12; ++i) {
        if (!keys.at(i).isEmpty())
            b.MoRenDaKaiSZ[size_t(i)] = QStringLiteral("模板%1.modx").arg(i + 1);
    }
    b.fzBlCount = 12;
    b.fzZtNewData = true;
    // Two entries whose four fields all differ, so a mapping that drops the second entry or swaps
    // two fields shows.
    b.DecimalReferUnit = {{"2", "3", "m3", "1"}, {"0", "0", QStringLiteral("个"), "2"}};
    b.blxsw = 2;
    return b;
}

inline PanelSettings panel()
{
    PanelSettings p;
    p.BoldParagraphHeadings = true;
    p.ShowEllipsis = true;
    p.bShowProTreeTip = false;
    p.FloatingViewState = true;
    p.FloatingPosition = 3;
    p.OpenUnitPriceAnalysisWindow = true;
    p.OpenDataRetrievalWindow = true;
    p.bShowFbfxFbTree = false;
    p.PictureDisplayLaction = 2;
    p.DisplayImage = QStringLiteral("logo.png");
    // Gives each of the CSM_Count colour members its own value, with the id as two hex digits in
    // both halves: id 10 gives "#00000a|#ffff0a", and id 33 (PriceList_MarkColor7) gives
    // "#000021|#ffff21". Distinct values make a member written under another member's key fail the
    // comparison.
    for (int id = 0; id < CSM_Count; ++id)
        p.colorSetting.member(ColorSettingMemberId(id)) =
            QStringLiteral("#0000%1|#ffff%1").arg(id, 2, 16, QLatin1Char('0'));
    p.bBiaoGeGenSuiBianHua = false;
    p.nSZYXORSHYX = 2;
    p.lcwQxGqIsTs = false;
    return p;
}

inline PriceSettingsInfo price()
{
    PriceSettingsInfo p;
    p.AddConverDescriptionText = true;
    p.AddTheWordChange = true;
    p.AutoAddGeneratSequenceCode = false;
    p.AutoFillInParagraphNumber = true;
    p.BasicUnitQuantity = false;
    p.EnteringQuotaMaterialPriceAdjustmentMode = true;
    p.NoDuplicationAllowed = true;
    p.PopUpAssociatedQuotaEntryWindow = false;
    p.ModifyCL = true;
    p.Load15DZb = true;
    p.PopUpStandardConverSettingWindow = true;
    p.SetDefaultProjectModifyWay = true;
    p.SetDefaultMaterialRepalceWay = true;
    p.dezb = 62.5;
    p.qddjjsfs = 1;
    p.ArrangeSequenceCodes = 2;
    p.ExpansionMethod = 1;
    p.SettlementPriceEntry = 1;
    p.ztqdssxm = 1;
    p.DeProjectQuantityModifyWay = 2;
    p.DeRepalceNote = 1;
    p.AnalyPbhCl = false;
    return p;
}

inline SysSettingInfo sys()
{
    SysSettingInfo s;
    s.bBlockXmAndDe = false;
    s.bColorOnlyHeader = true;
    s.bQueryXMExpandFb = true;
    s.bQueryXMAutoClose = true;
    s.bQueryGRXMUseZj = true;
    s.bQueryGRXMAutoClose = true;
    s.bQueryQYXMAutoClose = true;
    s.bQueryDEExpandFb = true;
    s.bQueryDEAutoClose = true;
    s.bQueryQYDEExpandFb = true;
    s.bQueryQYDEAutoClose = true;
    s.bQueryCLAutoClose = true;
    s.bXmzyExpand = false;
    s.bXmzyAutoClose = true;
    s.bXmzyUseXM = true;
    s.bCheckedZdWaterPrint = false;
    s.nSelectType = 2;
    s.GsmbMc = QStringLiteral("2020费用汇总表");
    s.bShowTreeGczj = true;
    s.bXmBJhzbFgws = 1;
    // With savePassword true the document form writes the password in sealed form, so the round
    // trip covers the sealing too; with it false nothing is written and the password would not
    // come back.
    s.account = QStringLiteral("zhangsan");
    s.password = QStringLiteral("密码 p@ss");
    s.savePassword = true;
    s.isCheckGdxsQdXmtz = false;
    s.IsCheckGdxsQdGcnr = false;
    s.bSyncGlj = false;
    s.listQuickMenuItemsState = {{QStringLiteral("保存"), true}, {QStringLiteral("撤销"), false}};
    return s;
}

inline GlobalSettingsInfo global()
{
    GlobalSettingsInfo g;
    g.maxDeCodeSize = 8;
    g.iAjzxdSpibox = 12;
    g.Login = true;
    g.isLockLogin = true;
    g.isClose = true;
    g.isBlankIine = true;
    g.list = QStringList{QStringLiteral("建筑"), QStringLiteral("安装")};
    // Three pairs including a negative key, so the trip of the integer keys through JSON is
    // covered for a sign too.
    g.pTabIndex = {{0, 2}, {3, 1}, {-1, 5}};
    g.gljZgcl = true;
    g.isTapUp = true;
    g.isZbTj = true;
    g.hasZbTj = {{QStringLiteral("a"), QStringLiteral("1")}};
    g.hasQkmc = {{QStringLiteral("清空"), QStringLiteral("是")}};
    g.hasDqmc = {{QStringLiteral("地区"), QStringLiteral("成都")}, {QStringLiteral("b"), QString()}};
    g.pXxj = QStringLiteral("信息价");
    g.pSccjw = QStringLiteral("市场价");
    g.pRgxj = QStringLiteral("人工");
    g.pQyycjk = QStringLiteral("企业");
    g.pGrycjk = QStringLiteral("个人");
    g.pBdcjk = QStringLiteral("本地");
    // These two strings and jxsXz (default -1) differ from the defaults that defaults() checks.
    g.pQttjfs = QStringLiteral("“保留”");
    g.pDqgcngctj = QStringLiteral("“引用”");
    g.jxsXz = 2;
    g.isQttj = true;
    g.pCj = true;
    g.pcl = false;
    g.strpcl = QStringLiteral("20");
    g.unid = QStringLiteral("u-001");
    g.mRgxjOptions = QStringList{QStringLiteral("一类"), QStringLiteral("二类")};
    g.ytzBzqdChecked = false;
    g.ytzJngcChecked = false;
    g.yzjBzqdChecked = false;
    g.yzjJngcChecked = false;
    // The three cloud maps cover a list holding one filled map, a list holding a filled and an
    // empty map, and an empty list.
    g.yfaCloudGcChecked = {{QStringLiteral("方案"), {QVariantMap{{"id", 1.0}, {"name", QStringLiteral("工程一")}}}}};
    g.ytzCloudGcChecked = {{QStringLiteral("投资"), {QVariantMap{{"ok", true}}, QVariantMap{}}}};
    g.yzjCloudGcChecked = {{QStringLiteral("造价"), {}}};
    g.pJglySz = QStringLiteral("来源");
    g.pSytjbYssz = 3;
    g.pZdtj = true;
    return g;
}

inline PricingModelInfo model(const QString& name, bool transfer)
{
    PricingModelInfo m;
    m.strModeName = name;
    m.jjmb = QStringLiteral("清单计价模板");
    m.bIsSysMode = true;
    m.strPricingCategory = QStringLiteral("清单计价");
    m.strListLibrary = QStringLiteral("2024全国清单库");
    m.strQuotaLibrary = QStringLiteral("2020定额");
    m.qdrcjdjjsfs = 1;
    m.strProjectSettingsTemp = QStringLiteral("工程设置模板");
    m.strProjectOtherListTemp = QStringLiteral("其他项目清单模板");
    m.strEstablishListDescTemp = QStringLiteral("编制说明模板");
    m.strProjectTaxesListTemp = QStringLiteral("规费税金模板");
    m.strCompreUnitPriceCalTemp = QStringLiteral("综合单价计算模板");
    m.strCompreUnitpriceAnalysisTemp = QStringLiteral("综合单价分析模板");
    m.strUnitEngOtherProjectListTemp = QStringLiteral("单位工程其他项目模板");
    m.strEngProjectBidTotalPriceTemp = QStringLiteral("投标总价模板");
    m.strSporItemListTemp = QStringLiteral("零星项目模板");
    m.listProjectEngLevelFunctPage = {page(QStringLiteral("工程概况"), true, transfer)};
    m.listSingleEngLevelFuncPage = {page(QStringLiteral("造价分析"), false, transfer)};
    m.listUnitEngLevelFuncPage = {page(QStringLiteral("分部分项"), true, transfer),
                                  page(QStringLiteral("措施项目"), true, transfer)};
    m.listUPTemplateConfig = {upt(QStringLiteral("建筑工程"), false)};
    m.bIsDefaultUnitProject = true;
    m.jfms = QStringList{QStringLiteral("一般计税"), QStringLiteral("简易计税")};
    m.mrJfms = QStringLiteral("一般计税");
    m.qdjjsm = QStringLiteral("说明");
    // Listed in the order the loader sorts this list into ("2025" names before "2020" ones, see
    // sortZhdjjsmbInfoList), so a loaded model compares equal to the fixture.
    m.zhdjjsmbInfo = {{QStringLiteral("2025综合单价模板"), QStringLiteral("建筑"), true},
                      {QStringLiteral("2020综合单价模板(机械台班)"), QStringLiteral("安装"), false}};
    m.ztListProjectFunctPage = {page(QStringLiteral("招投标概况"), true, transfer)};
    m.ztListSinglelFuncPage = {page(QStringLiteral("单项汇总"), true, transfer)};
    m.ztListUnitFuncPage = {page(QStringLiteral("单位汇总"), false, transfer)};
    m.zcbListUPTemplateConfig = {upt(QStringLiteral("装饰工程"), false)};
    // The only list of the model built with twoKeys, matching the two keys keyNames expects for
    // zcbZylxListUPTemplateConfig.
    m.zcbZylxListUPTemplateConfig = {upt(QStringLiteral("安装工程"), true)};
    m.zcbDxszmb = QStringLiteral("单项设置");
    m.zcbDwszmb = QStringLiteral("单位设置");
    m.zcbJjbbt = QStringLiteral("报表标题");
    m.ptCsqdMb = QStringLiteral("措施清单");
    m.xmCjQtxmqdMb = QStringLiteral("其他项目清单");
    return m;
}

inline TemplateConfigInfo templateConfig()
{
    TemplateConfigInfo t;
    t.zcbTjpzListTemplateInfo = {upt(QStringLiteral("建筑工程"), false)};
    t.dyjjms = QStringLiteral("24清单计价(2020定额)一般计税");
    t.mMbInfo.mQdk = QStringLiteral("2024全国清单库");
    t.mMbInfo.mDek = QStringLiteral("2020定额");
    t.mMbInfo.mBt = QStringLiteral("招标控制价");
    // mDwgclxList, mZylxList and zcbAwfhgListTemplateInfo use twoKeys because their saved form
    // holds only two keys (see keyNames). The other two lists hold all five.
    t.mMbInfo.mDwgclxList = {upt(QStringLiteral("市政工程"), true)};
    t.mMbInfo.mZylxList = {upt(QStringLiteral("园林绿化工程"), true), upt(QStringLiteral("安装工程"), true)};
    t.zcbAwfhgListTemplateInfo = {upt(QStringLiteral("装饰工程"), true)};
    t.zcbAwfbfListTemplateInfo = {upt(QStringLiteral("建筑工程"), false)};
    return t;
}

inline TaxTemplateInfo tax(const QString& name, const QJsonValue& gcName)
{
    TaxTemplateInfo t;
    t.strTemplateName = name;
    t.strPricingModel = QStringLiteral("24清单计价(2020定额)一般计税");
    t.strInstructions = QStringLiteral("适用于一般计税方法");
    t.listSymbolList = QStringList{QStringLiteral("销项税额"), QStringLiteral("附加税")};
    t.strVATAdjustment = QStringLiteral("9%");
    t.mZdyText = QStringLiteral("自定义");
    t.strGcName = gcName;
    return t;
}

inline QList<ProTaxTemplateInfo> taxes()
{
    // The general type gets an object for strGcName, the simple type a string, and the business
    // type no template, so an empty array is covered as well.
    ProTaxTemplateInfo general{PTT_General,
                               {tax(QStringLiteral("一般计税法"), QJsonObject{{"建筑", QStringLiteral("建筑工程")}})}};
    ProTaxTemplateInfo simple{PTT_Simple, {tax(QStringLiteral("简易计税法"), QStringLiteral("全部"))}};
    ProTaxTemplateInfo business{PTT_Business, {}};
    return {general, simple, business};
}

inline CreateProTemplateNode node(const QString& name, int id, int parent, int type)
{
    CreateProTemplateNode n;
    n.strName = name;
    n.nNodeId = id;
    n.nParentNodeId = parent;
    // Derived from id so the nodes differ in every number: id 2 gives nSerialNum 20, dGcGm 2501.0
    // and strHtxs ending "2".
    n.nSerialNum = id * 10;
    n.dGcGm = 1250.5 * id;
    n.strHtxs = QStringLiteral("合同%1").arg(id);
    n.nType = type;
    n.strUnitTypeName = QStringLiteral("建筑工程");
    n.strGcGmDw = QStringLiteral("m2");
    n.expanded = true;
    return n;
}

inline CreateProTemplate createTemplate()
{
    CreateProTemplate c;
    // The three nodes form one chain by parent id (1 under 0, 2 under 1, 3 under 2), split over
    // childList and childList25 so both lists are carried.
    c.childList = {node(QStringLiteral("建设项目"), 1, 0, 0), node(QStringLiteral("单项工程"), 2, 1, 1)};
    c.childList25 = {node(QStringLiteral("单位工程"), 3, 2, 2)};
    c.zygclx = QStringLiteral("建筑工程");
    c.fwgx = QStringLiteral("房屋");
    c.szgc = QStringLiteral("市政");
    c.csgdjtgc = QStringLiteral("城市轨道");
    c.strSzDq = QStringLiteral("市区");
    c.strDdLb = QStringLiteral("一类");
    c.strGfQfLb = QStringLiteral("一类");
    c.strHbGd = QStringLiteral("500米以下");
    return c;
}

inline WhContent wh(const QString& code)
{
    WhContent w;
    w.strCode = code;
    // Four distinct values in each group, one per saved key of the group, so a value written under
    // the wrong key shows.
    w.deCsTz = {1.05, 1.02, 0.98, 1.1};
    w.zzsTz = {9, 7, 5, 1};
    w.listClCsInfo = {{QStringLiteral("钢材"), 1.02, 13, QStringLiteral("川建发〔2023〕1号")},
                      {QStringLiteral("水泥"), 0.99, 13, QString()}};
    return w;
}

inline FaDataStruct scheme()
{
    FaDataStruct f;
    f.gzid = 3;
    f.fid = 7;
    f.bh = QStringLiteral("2");
    f.famc = QStringLiteral("高原地区施工");
    f.ztxs = QStringLiteral("单价*1.05");
    f.hsstr = QStringLiteral("11*11A141.05");
    f.degd = QStringLiteral("2000");
    f.deksx = QStringLiteral("1");
    f.deList = {{true, QStringLiteral("2020定额"), QStringLiteral("DE_SC20"), QStringLiteral("A1-1~A1-20")},
                {false, QStringLiteral("2015定额"), QStringLiteral("DE_SC15"), QString()}};
    return f;
}

} // namespace fixtures
