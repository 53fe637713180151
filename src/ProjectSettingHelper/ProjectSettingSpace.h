#pragma once

#include "sharedinterface_export.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QSysInfo>
#include <QVariantMap>

#include <array>

/**
 * The settings records of the application, held in memory by the settings
 * store (ProjectSettingHelper). Every record is a plain value type: it copies,
 * assigns and compares field by field. Default construction gives the
 * installation defaults.
 *
 * The JSON mappings (document form and transfer form) are static members of
 * ProjectSettingHelper.
 */
namespace ProjectSettingSpace {

/// Sections of the transfer object of the settings store.
enum ProjectSettingDataType {
    PSDT_All = 0,                    ///< every section below
    PSDT_GlobalSettingsInfo = 1,     ///< "globalSettingsInfo"
    PSDT_SysSettingInfo = 2,         ///< "sysSettingInfo"
    PSDT_ListProTaxTemplateInfo = 3, ///< "listProTaxTemplateInfo"
    PSDT_TemplateConfigInfo = 4,     ///< "templateConfigInfo"
    PSDT_MapPricingModel = 5,        ///< "mapPricingModel"
    PSDT_ListProjectDataDef = 6,     ///< "listProjectDataDef"
    PSDT_ListProjectDataShow = 7,    ///< "listProjectDataShow"
    PSDT_ListWorksType = 8,          ///< "listWorksType"
    PSDT_MapWhContent = 9,           ///< "mapWhContent"
    PSDT_ListDeztxsDbData = 10,      ///< "listDeztxsDbData"
    PSDT_UserBasicSettingsInfo = 11, ///< "userBasicSettingsInfo"
    PSDT_BasicSettingsInfo = 12,     ///< "basicSettingsInfo"
    PSDT_PanelSettings = 13,         ///< "panelSettings"
    PSDT_PriceSettingsInfo = 14,     ///< "priceSettingsInfo"
    PSDT_CreateProTemplate = 15,     ///< "createProTemplate"
    PSDT_PricingModelDocuments = 16  ///< "pricingModelInfoMap", "proTaxTemplateInfoList", "jiLinMoBanList"
};

/// Which half of a colour pair "text|background".
enum ColorType {
    CT_Background = 0, ///< the part after "|"; "#ffffff" when missing
    CT_Text = 1        ///< the part before "|"; "#000000" when missing
};

/// Synchronisation flag passed to the setters of the store; not interpreted.
enum ProjectSettingIsTb { PSTB_NotTb = 0, PSTB_Tb = 1 };

/// Position of a colour string in ColorSettingOfDisplayItem.
enum ColorSettingMemberId {
    CSM_PriceList_SubItems_FirstLine = 0,
    CSM_PriceList_SubItems_SubtotalLine,
    CSM_PriceList_MeasureItem_FirstLine,
    CSM_PriceList_MeasureItem_SubtotalLine,
    CSM_PriceList_OtherPages_FirstLine,
    CSM_PriceList_OtherPages_SubtotalLine,
    CSM_PriceList_BranchNameLine,
    CSM_PriceList_BranchSubtotalLine,
    CSM_PriceList_SectionNameLine,
    CSM_PriceList_SubtotalLine,
    CSM_PriceList_ItemListLine,
    CSM_PriceList_QuotaLine,
    CSM_PriceList_ArtificialLine,
    CSM_PriceList_MaterialLine,
    CSM_PriceList_MechanicalLine,
    CSM_PriceList_TotalLine,
    CSM_PriceList_DerivativeFeeLine,
    CSM_SingleItemStatLine,
    CSM_FeeTableFinalResultLine,
    CSM_FeeTableRateAttributesLine,
    CSM_PriceList_VisaClaimLine,
    CSM_PriceList_VisaClaimSubtotalLine,
    CSM_MixRatioAnalyzeMaterial,
    CSM_MaterialPriceAdjusReminder,
    CSM_PriceList_DecisionDefinLine,
    CSM_NeedReviewedItemListLine,
    CSM_PriceList_MarkColorGroup,
    CSM_PriceList_MarkColor1,
    CSM_PriceList_MarkColor2,
    CSM_PriceList_MarkColor3,
    CSM_PriceList_MarkColor4,
    CSM_PriceList_MarkColor5,
    CSM_PriceList_MarkColor6,
    CSM_PriceList_MarkColor7,
    CSM_Sys_PriceList_MarkColor1,
    CSM_Sys_PriceList_MarkColor2,
    CSM_strSys_PriceList_NoUseTempDeRowMarkColor,
    CSM_strSys_PriceList_UseTempNotDeRowMarkColor,
    CSM_strSys_PriceList_SubAndConProjQdRowMarkColor,
    CSM_strSys_PriceList_SubAndConContentQdRowMarkColor,
    CSM_strSys_PriceList_SearchResultRowMarkColor,
    CSM_strSys_PriceList_SelfCheckFbRowErrorMarkColor,
    CSM_strSys_PriceList_SelfCheckFbRowImproveMarkColor,
    CSM_strSys_PriceList_OperateSysTipsMarkColor,
    CSM_Count ///< number of colour strings (44)
};

/// Tax types of the tax-template lists, in the order of the three document arrays.
enum ProTaxType {
    PTT_General = 0,  ///< "GeneralTaxTemplate"
    PTT_Simple = 1,   ///< "SimpleTaxTemplate"
    PTT_Business = 2, ///< "BusinessTaxTemplate"
    PTT_None = 3      ///< no list holds the template
};

/**
 * "MaxOpenOrCreateProjects" for a processor architecture name as
 * QSysInfo::currentCpuArchitecture() reports it: 6 when the name contains
 * "64", else 2.
 */
SHAREDINTERFACE_EXPORT int
DefaultMaxOpenOrCreateProjects(const QString& cpuArchitecture = QSysInfo::currentCpuArchitecture());

/**
 * The keys of the twelve default-open slots of "MoRenDaKaiSZ" for an edition
 * whose "AreaVer" value is \a areaVer: twelve entries, empty for a slot that
 * edition does not use. "SC" editions use all twelve, "JL" editions slots 1
 * to 8, others slots 1, 2, 5 and 6.
 */
SHAREDINTERFACE_EXPORT QStringList MoRenDaKaiSZKeys(const QString& areaVer);

/// One per-unit decimals entry (document image of the decimals database). All text.
struct SHAREDINTERFACE_EXPORT DecimalReferUnitInfo
{
    QString DeDecimals; ///< decimals of norm quantities
    QString QdDecimals; ///< decimals of bill quantities
    QString unit;       ///< the unit, e.g. "m3"
    QString xh;         ///< sequence number as text; "-1" marks a new entry

    bool operator==(const DecimalReferUnitInfo& other) const;
    bool operator!=(const DecimalReferUnitInfo& other) const { return !(*this == other); }
};

/// The "BasicSettings" section: backups, decimals, limits, default-open templates.
struct SHAREDINTERFACE_EXPORT BasicSettingsInfo
{
    bool AutoBackups = false;
    int FreeTime = 0;
    int versionCnt = 10;
    bool AutoSaveAtStartup = false;
    int TimeInterval = 1;
    int BackupDirectoryCapacity = 0;
    QString DefaultStoragePathOfMaterialPriceFiles;
    QString DefaultStoragePathOfProjectFiles;
    QString strDefaultStoragePathOfSoftware;
    int EngineeringAmountPREC = 3; ///< kept
    int UnitPricePREC = 2;         ///< kept
    int PricePREC = 2;             ///< kept
    bool EngineeringAmountPREC_Fill0 = false;
    bool UnitPricePREC_Fill0 = true;
    bool HighPrecisionEngineering = true;
    bool MinEngineeringAutoExtensionPREC = true;
    int MaximumNumber = 6;
    bool SaveThePromptProjectSelfCheck = false;
    QString LocalBackupDirectory;
    int MaxDisplayRecentlyOpenedItemNumber = 5;
    int MaxNumberOfStepsAllowedTobeUndone = 0;
    int MaxOpenOrCreateProjects = DefaultMaxOpenOrCreateProjects(); ///< set by the architecture after every load
    int SingleProjects = 1;
    int UnitProjects = 1;
    int ProjectLockReadOnlyTips = 0; ///< the water-mark type
    int YcHfGcCsjJd = 15;            ///< kept
    bool QdDecimals = false;
    bool DeDecimals = false;
    bool DdsdDecimals = false;
    int zhiNengJianCaiFuChuangSZ = 0;
    /// The twelve default-open slots (1 to 12 at index 0 to 11), kept in the
    /// object "MoRenDaKaiSZ" under keys chosen by the product area.
    std::array<QString, 12> MoRenDaKaiSZ;
    int fzBlCount = 10;       ///< kept
    bool fzZtNewData = false; ///< kept
    QList<DecimalReferUnitInfo> DecimalReferUnit;
    int blxsw = 0; ///< kept

    bool operator==(const BasicSettingsInfo& other) const;
    bool operator!=(const BasicSettingsInfo& other) const { return !(*this == other); }
};

/**
 * The 44 line colours of PanelSettings as one record. Each holds a pair
 * "text|background", e.g. "#000000|#e33f1c".
 */
struct SHAREDINTERFACE_EXPORT ColorSettingOfDisplayItem
{
    QString PriceList_SubItems_FirstLine;
    QString PriceList_SubItems_SubtotalLine;
    QString PriceList_MeasureItem_FirstLine;
    QString PriceList_MeasureItem_SubtotalLine;
    QString PriceList_OtherPages_FirstLine;
    QString PriceList_OtherPages_SubtotalLine;
    QString PriceList_BranchNameLine;
    QString PriceList_BranchSubtotalLine;
    QString PriceList_SectionNameLine;
    QString PriceList_SubtotalLine;
    QString PriceList_ItemListLine;
    QString PriceList_QuotaLine;
    QString PriceList_ArtificialLine;
    QString PriceList_MaterialLine;
    QString PriceList_MechanicalLine;
    QString PriceList_TotalLine;
    QString PriceList_DerivativeFeeLine;
    QString SingleItemStatLine;
    QString FeeTableFinalResultLine;
    QString FeeTableRateAttributesLine;
    QString PriceList_VisaClaimLine;
    QString PriceList_VisaClaimSubtotalLine;
    QString MixRatioAnalyzeMaterial;
    QString MaterialPriceAdjusReminder;
    QString PriceList_DecisionDefinLine;
    QString NeedReviewedItemListLine;
    QString PriceList_MarkColorGroup;
    QString PriceList_MarkColor1;
    QString PriceList_MarkColor2;
    QString PriceList_MarkColor3;
    QString PriceList_MarkColor4;
    QString PriceList_MarkColor5;
    QString PriceList_MarkColor6;
    QString PriceList_MarkColor7; ///< "#000000|#e33f1c" when the key is absent on loading
    QString Sys_PriceList_MarkColor1;
    QString Sys_PriceList_MarkColor2;
    QString strSys_PriceList_NoUseTempDeRowMarkColor;
    QString strSys_PriceList_UseTempNotDeRowMarkColor;
    QString strSys_PriceList_SubAndConProjQdRowMarkColor;
    QString strSys_PriceList_SubAndConContentQdRowMarkColor;
    QString strSys_PriceList_SearchResultRowMarkColor;
    QString strSys_PriceList_SelfCheckFbRowErrorMarkColor;
    QString strSys_PriceList_SelfCheckFbRowImproveMarkColor;
    QString strSys_PriceList_OperateSysTipsMarkColor;

    /// The member at position id; CSM_Count or a negative id is a caller error
    /// (a warning is written and a scratch string returned).
    QString& member(ColorSettingMemberId id);
    const QString& member(ColorSettingMemberId id) const;
    /// The document key of the member at position id; empty text for an invalid id.
    static QString memberKey(ColorSettingMemberId id);

    bool operator==(const ColorSettingOfDisplayItem& other) const;
    bool operator!=(const ColorSettingOfDisplayItem& other) const { return !(*this == other); }
};

/// The "PanelSettings" section: how the pricing screens look.
struct SHAREDINTERFACE_EXPORT PanelSettings
{
    bool BoldParagraphHeadings = false;
    bool ShowEllipsis = false;
    bool bShowProTreeTip = true; ///< kept
    bool FloatingViewState = false;
    int FloatingPosition = 0;
    bool OpenUnitPriceAnalysisWindow = false;
    bool OpenDataRetrievalWindow = false;
    bool bShowFbfxFbTree = true;
    int PictureDisplayLaction = 0;
    QString DisplayImage;
    ColorSettingOfDisplayItem colorSetting; ///< the 44 line colours
    bool bBiaoGeGenSuiBianHua = true;       ///< kept
    int nSZYXORSHYX = 1;                    ///< kept
    bool lcwQxGqIsTs = true;                ///< kept

    bool operator==(const PanelSettings& other) const;
    bool operator!=(const PanelSettings& other) const { return !(*this == other); }
};

/// The "PriceSettings" section: behaviour of price entry.
struct SHAREDINTERFACE_EXPORT PriceSettingsInfo
{
    bool AddConverDescriptionText = false;
    bool AddTheWordChange = false;
    bool AutoAddGeneratSequenceCode = true;
    bool AutoFillInParagraphNumber = false;
    bool BasicUnitQuantity = true;
    bool EnteringQuotaMaterialPriceAdjustmentMode = false;
    bool NoDuplicationAllowed = false;
    bool PopUpAssociatedQuotaEntryWindow = true;
    bool ModifyCL = false;
    bool Load15DZb = false;
    bool PopUpStandardConverSettingWindow = false;
    bool SetDefaultProjectModifyWay = false;
    bool SetDefaultMaterialRepalceWay = false;
    double dezb = 50.0;
    int qddjjsfs = 0;
    int ArrangeSequenceCodes = 1;
    int ExpansionMethod = 0;
    int SettlementPriceEntry = 0;
    int ztqdssxm = 0;
    int DeProjectQuantityModifyWay = 0;
    int DeRepalceNote = 0;
    bool AnalyPbhCl = true;

    bool operator==(const PriceSettingsInfo& other) const;
    bool operator!=(const PriceSettingsInfo& other) const { return !(*this == other); }
};

/// A quick-menu entry: (menu name, visible).
using QuickMenuItemState = QPair<QString, bool>;

/// The system settings ("SysSettings" of the system-settings document).
struct SHAREDINTERFACE_EXPORT SysSettingInfo
{
    bool bBlockXmAndDe = true;
    bool bColorOnlyHeader = false;
    bool bQueryXMExpandFb = false;
    bool bQueryXMAutoClose = false;
    bool bQueryGRXMUseZj = false; ///< transfer form only
    bool bQueryGRXMAutoClose = false;
    bool bQueryQYXMAutoClose = false;
    bool bQueryDEExpandFb = false;
    bool bQueryDEAutoClose = false;
    bool bQueryQYDEExpandFb = false;
    bool bQueryQYDEAutoClose = false;
    bool bQueryCLAutoClose = false;
    bool bXmzyExpand = true;
    bool bXmzyAutoClose = false;
    bool bXmzyUseXM = false;
    bool bCheckedZdWaterPrint = true;
    int nSelectType = 1;
    QString GsmbMc;
    bool bShowTreeGczj = false;
    int bXmBJhzbFgws = 0;
    QString account;
    /// The remembered login password. The document form never holds it in
    /// clear: it is sealed under a per-user key, and written only when savePassword is set.
    QString password;
    bool savePassword = false;
    bool isCheckGdxsQdXmtz = true; ///< kept in the document form
    bool IsCheckGdxsQdGcnr = true; ///< kept in the document form
    bool bSyncGlj = true;          ///< transfer form only
    QList<QuickMenuItemState> listQuickMenuItemsState;

    bool operator==(const SysSettingInfo& other) const;
    bool operator!=(const SysSettingInfo& other) const { return !(*this == other); }
};

/// Map string to list of maps string to value (the "CloudGcChecked" choices).
using CloudGcCheckedMap = QMap<QString, QList<QVariantMap>>;

/// State shared between processes only (no document form).
struct SHAREDINTERFACE_EXPORT GlobalSettingsInfo
{
    int maxDeCodeSize = 6;
    int iAjzxdSpibox = 10;
    bool Login = false;
    bool isLockLogin = false;
    bool isClose = false;
    bool isBlankIine = false;
    QStringList list;
    QMap<int, int> pTabIndex;
    bool gljZgcl = false;
    bool isTapUp = false;
    bool isZbTj = false;
    QHash<QString, QString> hasZbTj;
    QHash<QString, QString> hasQkmc;
    QHash<QString, QString> hasDqmc;
    QString pXxj;
    QString pSccjw;
    QString pRgxj;
    QString pQyycjk;
    QString pGrycjk;
    QString pBdcjk;
    QString pQttjfs = QStringLiteral("“清空”");
    QString pDqgcngctj = QStringLiteral("“复制”");
    int jxsXz = -1;
    bool isQttj = false;
    bool pCj = false;
    bool pcl = true;
    QString strpcl = QStringLiteral("15");
    QString unid;
    QStringList mRgxjOptions;
    bool ytzBzqdChecked = true;
    bool ytzJngcChecked = true;
    bool yzjBzqdChecked = true;
    bool yzjJngcChecked = true;
    CloudGcCheckedMap yfaCloudGcChecked;
    CloudGcCheckedMap ytzCloudGcChecked;
    CloudGcCheckedMap yzjCloudGcChecked;
    QString pJglySz;
    int pSytjbYssz = 0;
    bool pZdtj = false;

    bool operator==(const GlobalSettingsInfo& other) const;
    bool operator!=(const GlobalSettingsInfo& other) const { return !(*this == other); }
};

/// One function page of a pricing model.
struct SHAREDINTERFACE_EXPORT ProFuncPageInfo
{
    bool bIsUse = false;     ///< document "IsUse"
    QString strSysPageName;  ///< document "SysPageName"
    QString strUserPageName; ///< document "UserPageName"
    QString strTab;          ///< transfer form only

    bool operator==(const ProFuncPageInfo& other) const;
    bool operator!=(const ProFuncPageInfo& other) const { return !(*this == other); }
};

/// Template choice for one unit-works type.
struct SHAREDINTERFACE_EXPORT UPTemplateConfig
{
    QString UnitEngType;
    QString ExpenseSumTemp;
    QString MeasuresListTemp;
    QString strFbfxTemplate;
    QString strDeDbName;

    bool operator==(const UPTemplateConfig& other) const;
    bool operator!=(const UPTemplateConfig& other) const { return !(*this == other); }
};

/// A composite unit-price template of a pricing model.
struct SHAREDINTERFACE_EXPORT PricingModelZhdjmbInfo
{
    QString mb;        ///< template name
    QString zy;        ///< speciality
    bool isXz = false; ///< selected

    bool operator==(const PricingModelZhdjmbInfo& other) const;
    bool operator!=(const PricingModelZhdjmbInfo& other) const { return !(*this == other); }
};

/// One pricing model ("计价模式") with its libraries and templates.
struct SHAREDINTERFACE_EXPORT PricingModelInfo
{
    QString strModeName; ///< the map key
    QString jjmb;
    bool bIsSysMode = false;
    QString strPricingCategory;
    QString strListLibrary;  ///< bill-item library name
    QString strQuotaLibrary; ///< norm library name
    int qdrcjdjjsfs = 0;
    QString strProjectSettingsTemp;
    QString strProjectOtherListTemp;
    QString strEstablishListDescTemp;
    QString strProjectTaxesListTemp;
    QString strCompreUnitPriceCalTemp;
    QString strCompreUnitpriceAnalysisTemp;
    QString strUnitEngOtherProjectListTemp;
    QString strEngProjectBidTotalPriceTemp;
    QString strSporItemListTemp;
    QList<ProFuncPageInfo> listProjectEngLevelFunctPage;
    QList<ProFuncPageInfo> listSingleEngLevelFuncPage;
    QList<ProFuncPageInfo> listUnitEngLevelFuncPage;
    QList<UPTemplateConfig> listUPTemplateConfig;
    bool bIsDefaultUnitProject = false;
    QStringList jfms;
    QString mrJfms;
    QString qdjjsm;
    QList<PricingModelZhdjmbInfo> zhdjjsmbInfo;
    QList<ProFuncPageInfo> ztListProjectFunctPage;
    QList<ProFuncPageInfo> ztListSinglelFuncPage;
    QList<ProFuncPageInfo> ztListUnitFuncPage;
    QList<UPTemplateConfig> zcbListUPTemplateConfig;
    QList<UPTemplateConfig> zcbZylxListUPTemplateConfig; ///< two keys written
    QString zcbDxszmb;
    QString zcbDwszmb;
    QString zcbJjbbt;
    QString ptCsqdMb;
    QString xmCjQtxmqdMb;

    bool operator==(const PricingModelInfo& other) const;
    bool operator!=(const PricingModelInfo& other) const { return !(*this == other); }
};

/// The "mMbInfo" part of TemplateConfigInfo.
struct SHAREDINTERFACE_EXPORT TemplateMbInfo
{
    QString mQdk;
    QString mDek;
    QString mBt;
    QList<UPTemplateConfig> mDwgclxList; ///< two keys written
    QList<UPTemplateConfig> mZylxList;   ///< two keys written

    bool operator==(const TemplateMbInfo& other) const;
    bool operator!=(const TemplateMbInfo& other) const { return !(*this == other); }
};

/// Template configuration of a product mode ("templateConfigInfo").
struct SHAREDINTERFACE_EXPORT TemplateConfigInfo
{
    QList<UPTemplateConfig> zcbTjpzListTemplateInfo;
    QString dyjjms;
    TemplateMbInfo mMbInfo;
    QList<UPTemplateConfig> zcbAwfhgListTemplateInfo; ///< two keys written
    QList<UPTemplateConfig> zcbAwfbfListTemplateInfo;

    bool operator==(const TemplateConfigInfo& other) const;
    bool operator!=(const TemplateConfigInfo& other) const { return !(*this == other); }
};

/// One tax template.
struct SHAREDINTERFACE_EXPORT TaxTemplateInfo
{
    QString strTemplateName;
    QString strPricingModel;
    QString strInstructions;
    QStringList listSymbolList;
    QString strVATAdjustment;
    QString mZdyText;
    QJsonValue strGcName; ///< works names, held as the JSON value read (object or string)

    bool operator==(const TaxTemplateInfo& other) const;
    bool operator!=(const TaxTemplateInfo& other) const { return !(*this == other); }
};

/// The tax templates of one tax type.
struct SHAREDINTERFACE_EXPORT ProTaxTemplateInfo
{
    int eProTaxType = PTT_General; ///< ProTaxType
    QList<TaxTemplateInfo> listTaxTmeplateInfo;

    bool operator==(const ProTaxTemplateInfo& other) const;
    bool operator!=(const ProTaxTemplateInfo& other) const { return !(*this == other); }
};

/// A node of the new-project tree (project, single works, unit works).
struct SHAREDINTERFACE_EXPORT CreateProTemplateNode
{
    QString strName;
    int nNodeId = 0;
    int nParentNodeId = 0;
    int nSerialNum = 0;
    double dGcGm = 0.0; ///< works scale
    QString strHtxs;    ///< kept
    int nType = 0;
    QString strUnitTypeName;
    QString strGcGmDw; ///< unit of the scale
    bool expanded = false;

    bool operator==(const CreateProTemplateNode& other) const;
    bool operator!=(const CreateProTemplateNode& other) const { return !(*this == other); }
};

/// Defaults of the new-project dialog of a product mode ("CreateProjectDefault").
struct SHAREDINTERFACE_EXPORT CreateProTemplate
{
    QList<CreateProTemplateNode> childList;
    QList<CreateProTemplateNode> childList25;
    QString zygclx;   ///< kept
    QString fwgx;     ///< kept
    QString szgc;     ///< kept
    QString csgdjtgc; ///< kept
    QString strSzDq;
    QString strDdLb;
    QString strGfQfLb;
    QString strHbGd;

    bool operator==(const CreateProTemplate& other) const;
    bool operator!=(const CreateProTemplate& other) const { return !(*this == other); }
};

/// Norm adjustment rates of a regulation document.
struct SHAREDINTERFACE_EXPORT DeCsTzInfo
{
    double dJxfSl = 0.0;
    double dZhfSl = 0.0;
    double dQtClf = 0.0;
    double dTxClf = 0.0;

    bool operator==(const DeCsTzInfo& other) const;
    bool operator!=(const DeCsTzInfo& other) const { return !(*this == other); }
};

/// VAT adjustment rates of a regulation document.
struct SHAREDINTERFACE_EXPORT ZzsTzInfo
{
    double dXxZzs = 0.0;
    double dInCity = 0.0;
    double dInTown = 0.0;
    double dInVillage = 0.0;

    bool operator==(const ZzsTzInfo& other) const;
    bool operator!=(const ZzsTzInfo& other) const { return !(*this == other); }
};

/// One material entry of a regulation document.
struct SHAREDINTERFACE_EXPORT ClCsInfo
{
    QString strClMc;
    double dTzXs = 0.0;
    double dZsl = 0.0;
    QString strYjWj;

    bool operator==(const ClCsInfo& other) const;
    bool operator!=(const ClCsInfo& other) const { return !(*this == other); }
};

/// One regulation document ("文号") with its adjustment rates.
struct SHAREDINTERFACE_EXPORT WhContent
{
    QString strCode; ///< the name, the map key
    DeCsTzInfo deCsTz;
    ZzsTzInfo zzsTz;
    QList<ClCsInfo> listClCsInfo;

    bool operator==(const WhContent& other) const;
    bool operator!=(const WhContent& other) const { return !(*this == other); }
};

/// One scope row of a norm-coefficient scheme.
struct SHAREDINTERFACE_EXPORT RowDataStruct
{
    bool isBh = false;
    QString dekname;
    QString dektable;
    QString debhfw;

    bool operator==(const RowDataStruct& other) const;
    bool operator!=(const RowDataStruct& other) const { return !(*this == other); }
};

/// One norm-coefficient scheme.
struct SHAREDINTERFACE_EXPORT FaDataStruct
{
    int gzid = 0;
    int fid = 0;
    QString bh;
    QString famc;
    QString ztxs;
    QString hsstr;
    QString degd;
    QString deksx;
    QList<RowDataStruct> deList;

    bool operator==(const FaDataStruct& other) const;
    bool operator!=(const FaDataStruct& other) const { return !(*this == other); }
};

/// One service entry of the store's service configuration.
struct SHAREDINTERFACE_EXPORT SerContentInfo
{
    QString strName;
    QString strContent;
    bool bSelected = false;

    bool operator==(const SerContentInfo& other) const;
    bool operator!=(const SerContentInfo& other) const { return !(*this == other); }
};

/// One template of the area-specific tax-template list ("jl_moban").
struct SHAREDINTERFACE_EXPORT JLTaxTemplateInfo
{
    QString moBanName;
    QString path;
    QString yiJu;
    QString shuoMing;

    bool operator==(const JLTaxTemplateInfo& other) const;
    bool operator!=(const JLTaxTemplateInfo& other) const { return !(*this == other); }
};

} // namespace ProjectSettingSpace
