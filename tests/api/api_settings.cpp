/*
 * Compile-time checks for project settings: the record types and enumerators in
 * ProjectSettingSpace, the ProjectSettingHelper load and save functions, and the project
 * definition and decoding classes. sizeof on each record type only compiles when the type is
 * complete at this point, so a type reduced to a forward declaration fails the build. Enumerators
 * are named as expressions, while constants and members are named by address. operator== and
 * operator!= are pinned for one record each. ColorSettingOfDisplayItem::member has a const and a
 * non-const overload returning references, so each is chosen by static_cast.
 */
#include "ProjectSettingHelper/ProjectSettingHelper.h"
#include "ProjectSettingHelper/ProjectSettingSpace.h"
#include "project_definitions/BoDecryption.h"
#include "project_definitions/FieldValueContent.h"
#include "project_definitions/KalDecryption.h"
#include "project_definitions/ProjectData.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/SpecialInfo.h"
#include "project_definitions/WorksType.h"

// Never called: taking the addresses (and naming the types) is enough to keep
// the names.
void api_settings_records()
{
    using namespace ProjectSettingSpace;
    (void)&DefaultMaxOpenOrCreateProjects;
    (void)&MoRenDaKaiSZKeys;
    (void)sizeof(DecimalReferUnitInfo);
    (void)sizeof(BasicSettingsInfo);
    (void)sizeof(ColorSettingOfDisplayItem);
    (void)sizeof(PanelSettings);
    (void)sizeof(PriceSettingsInfo);
    (void)sizeof(SysSettingInfo);
    (void)sizeof(GlobalSettingsInfo);
    (void)sizeof(ProFuncPageInfo);
    (void)sizeof(UPTemplateConfig);
    (void)sizeof(PricingModelZhdjmbInfo);
    (void)sizeof(PricingModelInfo);
    (void)sizeof(TemplateMbInfo);
    (void)sizeof(TemplateConfigInfo);
    (void)sizeof(TaxTemplateInfo);
    (void)sizeof(ProTaxTemplateInfo);
    (void)sizeof(CreateProTemplateNode);
    (void)sizeof(CreateProTemplate);
    (void)sizeof(DeCsTzInfo);
    (void)sizeof(ZzsTzInfo);
    (void)sizeof(ClCsInfo);
    (void)sizeof(WhContent);
    (void)sizeof(RowDataStruct);
    (void)sizeof(FaDataStruct);
    (void)sizeof(SerContentInfo);
    (void)sizeof(JLTaxTemplateInfo);
    (void)PSDT_All;
    (void)PSDT_PricingModelDocuments;
    (void)CT_Background;
    (void)CT_Text;
    (void)PSTB_NotTb;
    (void)PSTB_Tb;
    (void)CSM_PriceList_SubItems_FirstLine;
    (void)CSM_strSys_PriceList_OperateSysTipsMarkColor;
    (void)PTT_General;
    (void)PTT_None;
    (void)static_cast<QString& (ColorSettingOfDisplayItem::*)(ColorSettingMemberId)>(
        &ColorSettingOfDisplayItem::member);
    (void)static_cast<const QString& (ColorSettingOfDisplayItem::*)(ColorSettingMemberId) const>(
        &ColorSettingOfDisplayItem::member);
    (void)&ColorSettingOfDisplayItem::memberKey;
    (void)&BasicSettingsInfo::operator==;
    (void)&PricingModelInfo::operator!=;
}

// ProjectSettingHelper is aliased as H to keep the list short. Each load, save and JSON conversion
// is taken by address, so any rename or removal breaks the build. None of these names can gain an
// overload without breaking this list, because the bare address of an overloaded name does not
// compile. Naming H::staticMetaObject also requires the class to carry a Qt meta-object.
void api_settings_helper()
{
    using H = ProjectSettingHelper;
    (void)&H::LoadBasicSettingsInfo;
    (void)&H::SaveBasicSettingsInfo;
    (void)&H::SaveBasicSettingsInfoJsonObj;
    (void)&H::LoadDecimalInfo;
    (void)&H::LoadPanelSettings;
    (void)&H::SavePanelSettings;
    (void)&H::SavePanelSettingsJsonObj;
    (void)&H::LoadPriceSettingsInfo;
    (void)&H::SavePriceSettingsInfo;
    (void)&H::SavePriceSettingsInfoJsonObj;
    (void)&H::ReadJsonSysSettingInfo;
    (void)&H::SaveSysSettingInfoToJson;
    (void)&H::LoadSysSettingInfo;
    (void)&H::SaveSysSettingInfoObj;
    (void)&H::LoadGlobalSettingsInfo;
    (void)&H::SaveGlobalSettingsInfoObj;
    (void)&H::LoadPricingModelInfo;
    (void)&H::SavePricingModelInfo;
    (void)&H::LoadJLPricingModelInfo;
    (void)&H::SaveJLPricingModelInfo;
    (void)&H::LoadMapPricingModel;
    (void)&H::SaveMapPricingModelObj;
    (void)&H::LoadTemplateConfigInfo;
    (void)&H::SaveTemplateConfigInfo;
    (void)&H::SaveTemplateConfigInfoObj;
    (void)&H::LoadProTaxTemplateInfo;
    (void)&H::SaveProTaxTemplateInfo;
    (void)&H::LoadTaxTemplateInfoFromArr;
    (void)&H::LoadProTaxTemplateInfoList;
    (void)&H::SaveProTaxTemplateInfoListObj;
    (void)&H::LoadCreateProTemplate;
    (void)&H::SaveCreateProTemplate;
    (void)&H::SaveCreateProTemplateJsonObj;
    (void)&H::LoadWHContent;
    (void)&H::SaveWHContent;
    (void)&H::LoadMapWhContent;
    (void)&H::SaveMapWhContentObj;
    (void)&H::LoadListWorksType;
    (void)&H::SaveListWorksTypeObj;
    (void)&H::LoadListProjectDataDef;
    (void)&H::SaveListProjectDataDefObj;
    (void)&H::LoadMoBanList;
    (void)&H::SaveMoBanList;
    (void)&H::LoadListDeztxsDbDataObj;
    (void)&H::SaveListDeztxsDbData;
    (void)&H::jsonToHashStr;
    (void)&H::hashStrToJson;
    (void)&H::jsonToMapStr;
    (void)&H::mapStrToJson;
    (void)&H::jsonToListPair;
    (void)&H::listPairToJson;
    (void)&H::jsonToMapY;
    (void)&H::mapYToJson;
    (void)&H::sortZhdjjsmbInfoList;
    (void)&H::ReadContents;
    (void)&H::staticMetaObject;
}

// The using-declarations bring three PrjDBDef types in by their short names, while ProjectData,
// FieldValueContent, BoDecryption and KalDecryption are named directly. Getters, setters, the
// toJson, fromJson and sameAs trios and the data members are all taken by address. Cl_Encrypt is
// the only name here that needs a static_cast, which fixes its const overload taking a const
// QString& and returning QString. Every other name must stay unambiguous.
void api_settings_definitions()
{
    using PrjDBDef::ProjectDataDef;
    using PrjDBDef::SpecialInfo;
    using PrjDBDef::WorksType;
    (void)&ProjectDataDef::setDbTypeFromStr;
    (void)&ProjectDataDef::getDbTypeByStr;
    (void)&ProjectDataDef::getDataBaseName;
    (void)&ProjectDataDef::getDataBasePath;
    (void)&ProjectDataDef::IsVirutalDataBase;
    (void)&ProjectDataDef::GetPaiXu;
    (void)&ProjectDataDef::HasProgram;
    (void)&ProjectDataDef::getSpecList;
    (void)&ProjectDataDef::GetSpecialInfoByCode;
    (void)&ProjectDataDef::AppendSpecList;
    (void)&ProjectDataDef::setSpecList;
    (void)&ProjectDataDef::toJson;
    (void)&ProjectDataDef::fromJson;
    (void)&ProjectDataDef::sameAs;
    (void)&ProjectDataDef::EarmarkMatches;
    (void)&ProjectDataDef::mDbType;
    (void)&ProjectDataDef::mVersion;
    (void)&ProjectDataDef::mFileType;
    (void)&ProjectDataDef::mCollection;
    (void)&ProjectDataDef::mDbChName;
    (void)&ProjectDataDef::mDbEnName;
    (void)&ProjectDataDef::mDylx;
    (void)&ProjectDataDef::mFileName;
    (void)&ProjectDataDef::mDbbzhk;
    (void)&ProjectDataDef::mProgram;
    (void)&ProjectDataDef::mPaiXu;
    (void)&SpecialInfo::getName;
    (void)&SpecialInfo::setName;
    (void)&SpecialInfo::getSign;
    (void)&SpecialInfo::setSign;
    (void)&SpecialInfo::getEarmark;
    (void)&SpecialInfo::setEarmark;
    (void)&SpecialInfo::getVolume;
    (void)&SpecialInfo::setVolume;
    (void)&SpecialInfo::getBDBJ;
    (void)&SpecialInfo::setBDBJ;
    (void)&SpecialInfo::GetKuDbtype;
    (void)&SpecialInfo::SetKuDbtype;
    (void)&SpecialInfo::GetKuEnName;
    (void)&SpecialInfo::SetKuEnName;
    (void)&SpecialInfo::GetKuChName;
    (void)&SpecialInfo::SetKuChName;
    (void)&SpecialInfo::GetKuCode;
    (void)&SpecialInfo::SetKuCode;
    (void)&SpecialInfo::GetAppType;
    (void)&SpecialInfo::SetAppType;
    (void)&SpecialInfo::toJson;
    (void)&SpecialInfo::fromJson;
    (void)&SpecialInfo::clone;
    (void)&SpecialInfo::sameAs;
    (void)&WorksType::mWorkName;
    (void)&WorksType::mQuota;
    (void)&WorksType::mMoneyBase;
    (void)&WorksType::mSysSign;
    (void)&WorksType::mSpecialSign;
    (void)&WorksType::mFlLb;
    (void)&WorksType::toJson;
    (void)&WorksType::fromJson;
    (void)&WorksType::sameAs;
    (void)&ProjectData::GetProjectQdKuInfo;
    (void)&ProjectData::GetProjectDeKuInfo;

    (void)&FieldValueContent::GetSysFlag;
    (void)&FieldValueContent::SetSysFlag;
    (void)&FieldValueContent::GetProgrameName;
    (void)&FieldValueContent::SetProgrameName;
    (void)&FieldValueContent::GetContent;
    (void)&FieldValueContent::SetContent;
    (void)&FieldValueContent::GetSysId;
    (void)&FieldValueContent::SetSysId;
    (void)&FieldValueContent::GetIntOrder;
    (void)&FieldValueContent::SetIntOrder;
    (void)&FieldValueContent::ReadFormStream;
    (void)&FieldValueContent::WritetoStream;
    (void)&FieldValueContent::WriteContents;
    (void)&FieldValueContent::isGbk;
    (void)&FieldValueContent::GetCorrectGBK;

    (void)&BoDecryption::getInstance;
    (void)&BoDecryption::defaultScrambleParameters;
    (void)&BoDecryption::scrambleSettingsPath;
    (void)&BoDecryption::scrambleParameters;
    (void)&BoDecryption::setScrambleParameters;
    (void)&BoDecryption::reloadScrambleSettings;
    (void)static_cast<QString (BoDecryption::*)(const QString&) const>(&BoDecryption::Cl_Encrypt);
    (void)&BoDecryption::Cl_EncryptBytes;
    (void)&BoDecryption::Cl_Decrypt;
    (void)&BoDecryption::Cl_DecryptBytes;
    (void)&BoDecryption::ReadString;
    (void)&BoDecryption::WriteString;
    (void)&BoDecryption::byteToStr;
    (void)&BoDecryption::strToByte;
    (void)&BoDecryption::OpenDataDefInfo;
    (void)&BoDecryption::OpenDataDefInfoByNoBusiness;
    (void)&BoDecryption::OpenWorksType;
    (void)&BoDecryption::CheckWorksType;
    (void)&BoDecryption::DataDefInfoFromBytes;
    (void)&BoDecryption::WorksTypeFromBytes;
    (void)&BoDecryption::errorString;
    (void)&KalDecryption::getInstance;
    (void)&KalDecryption::OpenDataDefInfoCustom;
    (void)&KalDecryption::SaveDataDefInfo;
    (void)&KalDecryption::SaveWorksType;
    (void)&KalDecryption::DataDefInfoToBytes;
    (void)&KalDecryption::WorksTypeToBytes;
    (void)&KalDecryption::OpenDataDefInfo;
    (void)&KalDecryption::OpenWorksType;
    (void)&KalDecryption::CheckWorksType;
    (void)&KalDecryption::ReadString;
    (void)&KalDecryption::WriteString;
    (void)&KalDecryption::byteToStr;
    (void)&KalDecryption::strToByte;
}
