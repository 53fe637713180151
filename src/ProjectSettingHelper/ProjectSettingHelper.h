#pragma once

#include "sharedinterface_export.h"

#include "ProjectSettingHelper/ProjectSettingSpace.h"
#include "project_definitions/FieldValueContent.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>

namespace PrjDBDef {
class ProjectDataDef;
class WorksType;
} // namespace PrjDBDef

/**
 * The settings store of the application. This part holds the JSON mappings
 * of the settings records (ProjectSettingSpace) in their two forms:
 *
 * - the document form, as in the option documents on disk ("BasicSettings",
 *   "PricingModel", ...);
 * - the transfer form, which hands a whole settings state to another process
 *   ("strModeName", "bIsSysMode", ...).
 *
 * Reading rule: a key is read with the JSON conversion of its field's type,
 * so a missing key gives false, 0, 0.0, empty text or an empty list and
 * overwrites the field; a field marked kept is read only when its key is
 * present. Loaders of a section accept either the section object itself or
 * an object holding it under its document key ("BasicSettings",
 * "PanelSettings", "PriceSettings", "SysSettings", "templateConfigInfo",
 * "CreateProjectDefault"). Savers that take a QJsonObject& write the section
 * under its document key, merged into what is there; the "...Obj" savers
 * return the section alone.
 *
 * \code
 * ProjectSettingSpace::BasicSettingsInfo basic;
 * ProjectSettingHelper::LoadBasicSettingsInfo(optionDocument, basic);
 * QJsonObject transfer = ProjectSettingHelper::SaveBasicSettingsInfoJsonObj(basic);
 * \endcode
 */
class SHAREDINTERFACE_EXPORT ProjectSettingHelper : public QObject
{
    Q_OBJECT
public:
    /// Pricing models by mode name (PricingModelInfo::strModeName).
    using PricingModelMap = QMap<QString, ProjectSettingSpace::PricingModelInfo>;
    /// Regulation documents by name (WhContent::strCode).
    using WhContentMap = QMap<QString, ProjectSettingSpace::WhContent>;
    /// Area tax-template lists by the key they are stored under.
    using MoBanMap = QMap<QString, QList<ProjectSettingSpace::JLTaxTemplateInfo>>;

    // ---- BasicSettings (document and transfer form: the same keys) --------
    static void LoadBasicSettingsInfo(const QJsonObject& obj, ProjectSettingSpace::BasicSettingsInfo& info);
    static void SaveBasicSettingsInfo(QJsonObject& obj, const ProjectSettingSpace::BasicSettingsInfo& info);
    static QJsonObject SaveBasicSettingsInfoJsonObj(const ProjectSettingSpace::BasicSettingsInfo& info);
    static void LoadDecimalInfo(const QJsonObject& obj, ProjectSettingSpace::BasicSettingsInfo& info);

    // ---- PanelSettings and PriceSettings (the same keys in both forms) -----
    static void LoadPanelSettings(const QJsonObject& obj, ProjectSettingSpace::PanelSettings& info);
    static void SavePanelSettings(QJsonObject& obj, const ProjectSettingSpace::PanelSettings& info);
    static QJsonObject SavePanelSettingsJsonObj(const ProjectSettingSpace::PanelSettings& info);
    static void LoadPriceSettingsInfo(const QJsonObject& obj, ProjectSettingSpace::PriceSettingsInfo& info);
    static void SavePriceSettingsInfo(QJsonObject& obj, const ProjectSettingSpace::PriceSettingsInfo& info);
    static QJsonObject SavePriceSettingsInfoJsonObj(const ProjectSettingSpace::PriceSettingsInfo& info);

    // ---- SysSettings ---------------------------------------------------------
    static void ReadJsonSysSettingInfo(const QJsonObject& obj, ProjectSettingSpace::SysSettingInfo& info);
    static void SaveSysSettingInfoToJson(QJsonObject& obj, const ProjectSettingSpace::SysSettingInfo& info);
    static void LoadSysSettingInfo(const QJsonObject& obj, ProjectSettingSpace::SysSettingInfo& info);
    static QJsonObject SaveSysSettingInfoObj(const ProjectSettingSpace::SysSettingInfo& info);

    // ---- GlobalSettingsInfo (transfer form only) ---------------------------
    static void LoadGlobalSettingsInfo(const QJsonObject& obj, ProjectSettingSpace::GlobalSettingsInfo& info);
    static QJsonObject SaveGlobalSettingsInfoObj(const ProjectSettingSpace::GlobalSettingsInfo& info);

    // ---- Pricing models --------------------------------------------------------
    static void LoadPricingModelInfo(const QJsonObject& doc, PricingModelMap& map);
    static void SavePricingModelInfo(QJsonObject& doc, const PricingModelMap& map);
    static void LoadJLPricingModelInfo(const QJsonObject& doc, PricingModelMap& map);
    static void SaveJLPricingModelInfo(QJsonObject& doc, const PricingModelMap& map);
    static void LoadMapPricingModel(const QJsonArray& arr, PricingModelMap& map);
    static QJsonArray SaveMapPricingModelObj(const PricingModelMap& map);

    // ---- Template configuration (the same keys in both forms) --------------
    static void LoadTemplateConfigInfo(const QJsonObject& obj, ProjectSettingSpace::TemplateConfigInfo& info);
    static void SaveTemplateConfigInfo(QJsonObject& obj, const ProjectSettingSpace::TemplateConfigInfo& info);
    static QJsonObject SaveTemplateConfigInfoObj(const ProjectSettingSpace::TemplateConfigInfo& info);

    // ---- Tax templates ---------------------------------------------------------
    static void LoadProTaxTemplateInfo(const QJsonObject& doc, QList<ProjectSettingSpace::ProTaxTemplateInfo>& list);
    static void SaveProTaxTemplateInfo(QJsonObject& doc, const QList<ProjectSettingSpace::ProTaxTemplateInfo>& list);
    static void LoadTaxTemplateInfoFromArr(const QJsonArray& arr, QList<ProjectSettingSpace::TaxTemplateInfo>& list);
    static void LoadProTaxTemplateInfoList(const QJsonArray& arr, QList<ProjectSettingSpace::ProTaxTemplateInfo>& list);
    static QJsonArray SaveProTaxTemplateInfoListObj(const QList<ProjectSettingSpace::ProTaxTemplateInfo>& list);

    // ---- New-project defaults (the same keys in both forms) ----------------
    static void LoadCreateProTemplate(const QJsonObject& obj, ProjectSettingSpace::CreateProTemplate& info);
    static void SaveCreateProTemplate(QJsonObject& obj, const ProjectSettingSpace::CreateProTemplate& info);
    static QJsonObject SaveCreateProTemplateJsonObj(const ProjectSettingSpace::CreateProTemplate& info);

    // ---- Regulation documents --------------------------------------------------
    static void LoadWHContent(const QJsonObject& doc, WhContentMap& map);
    static void SaveWHContent(QJsonObject& doc, const WhContentMap& map);
    static void LoadMapWhContent(const QJsonArray& arr, WhContentMap& map);
    static QJsonArray SaveMapWhContentObj(const WhContentMap& map);

    // ---- Works types and data definitions (transfer form) ------------------
    static void LoadListWorksType(const QJsonArray& arr, QList<PrjDBDef::WorksType*>& list);
    static QJsonArray SaveListWorksTypeObj(const QList<PrjDBDef::WorksType*>& list);
    static void LoadListProjectDataDef(const QJsonArray& arr, QList<PrjDBDef::ProjectDataDef*>& list);
    static QJsonArray SaveListProjectDataDefObj(const QList<PrjDBDef::ProjectDataDef*>& list);

    // ---- Area template list and norm-coefficient schemes -------------------
    static MoBanMap LoadMoBanList(const QJsonObject& obj);
    static QJsonObject SaveMoBanList(const MoBanMap& map);
    static QJsonArray LoadListDeztxsDbDataObj(const QList<ProjectSettingSpace::FaDataStruct>& list);
    static void SaveListDeztxsDbData(const QJsonArray& arr, QList<ProjectSettingSpace::FaDataStruct>& list);

    // ---- Generic converters ----------------------------------------------------
    static QHash<QString, QString> jsonToHashStr(const QJsonObject& obj);
    /// An object with each entry of hash as a string member.
    static QJsonObject hashStrToJson(const QHash<QString, QString>& hash);
    static QMap<QString, QString> jsonToMapStr(const QJsonObject& obj);
    /// An object with each entry of map as a string member.
    static QJsonObject mapStrToJson(const QMap<QString, QString>& map);
    static QList<ProjectSettingSpace::QuickMenuItemState> jsonToListPair(const QJsonArray& arr);
    /// An array of {"key": name, "value": visible}, one per pair, in order.
    static QJsonArray listPairToJson(const QList<ProjectSettingSpace::QuickMenuItemState>& list);
    static ProjectSettingSpace::CloudGcCheckedMap jsonToMapY(const QJsonObject& obj);
    /// An object with each entry of map as an array of objects (the inverse of jsonToMapY).
    static QJsonObject mapYToJson(const ProjectSettingSpace::CloudGcCheckedMap& map);

    // ---- Composite unit-price templates ----------------------------------------
    static QList<ProjectSettingSpace::PricingModelZhdjmbInfo>
    sortZhdjjsmbInfoList(const QList<ProjectSettingSpace::PricingModelZhdjmbInfo>& list);

    // ---- Field-value files -------------------------------------------------------
    static int ReadContents(const QString& path, QList<FieldValueContent>& list);

private:
    ProjectSettingHelper();
    ~ProjectSettingHelper() override;
};
