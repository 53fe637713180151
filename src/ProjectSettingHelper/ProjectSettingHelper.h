#pragma once

#include "sharedinterface_export.h"

#include "ProjectSettingHelper/ProjectSettingSpace.h"
#include "project_definitions/FieldValueContent.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <memory>

namespace PrjDBDef {
class ProjectDataDef;
class WorksType;
} // namespace PrjDBDef

namespace DBM {
class clsDAC;
}

namespace si {
struct DocumentRead;
struct DecimalsRead;
} // namespace si

/**
 * The process-wide settings store of the application.
 *
 * On first use (GetProjectSettingHelper()) it reads the option documents of
 * the installation and of the user, the decimals and scheme databases, the
 * regulation document and the data definitions, repairs the documents against
 * each other and fills the records of ProjectSettingSpace. From then on it
 * answers typed getters and lookups, takes typed setters, saves the user's
 * documents (SaveUserSetting()) and exports or imports its whole state as one
 * JSON object (GetProjectSettingHelperObj(), SetProjectSettingHelperObj()).
 *
 * The store takes no lock of its own: use it from the thread that made it.
 * The option documents are shared between processes under the named mutex
 * "KalXxWjSemaphoreKey"; a save re-reads the user documents under it and
 * writes only what this process changed, so two programs saving different
 * settings lose nothing.
 *
 * The JSON mappings of the records are static members. Reading rule: a key
 * is read with the JSON conversion of its field's type, so a missing key
 * gives false, 0, 0.0, empty text or an empty list and overwrites the field;
 * a field marked kept is read only when its key is present. Loaders of a
 * section accept either the section object itself or an object holding it
 * under its document key ("BasicSettings", "PanelSettings", ...). Savers that
 * take a QJsonObject& write the section under its document key, merged into
 * what is there; the "...Obj" savers return the section alone.
 *
 * \code
 * ProjectSettingHelper* store = ProjectSettingHelper::GetProjectSettingHelper();
 * const auto& models = store->GetPricingModelInfoMap(QStringLiteral("Qxys"));
 * ProjectSettingSpace::BasicSettingsInfo basic = store->GetUserBasicSettingsInfo();
 * basic.PricePREC = 3;
 * store->SetUserBasicSettingsInfo(basic);
 * store->SaveUserSetting();
 * \endcode
 */
class SHAREDINTERFACE_EXPORT ProjectSettingHelper : public QObject
{
    Q_OBJECT
public:
    /// Pricing models of one product mode, by model name.
    using PricingModelMap = QMap<QString, ProjectSettingSpace::PricingModelInfo>;
    /// Regulation documents, by name.
    using WhContentMap = QMap<QString, ProjectSettingSpace::WhContent>;
    /// Area template list: group name ("jl_moban_name") to its templates.
    using MoBanMap = QMap<QString, QList<ProjectSettingSpace::JLTaxTemplateInfo>>;
    /// Service configuration: child name to its service entries.
    using ServiceMap = QMap<QString, QList<ProjectSettingSpace::SerContentInfo>>;

    // ==== The store ==========================================================

    /// The process-wide store, made (without a parent) on the first call; never null.
    /// The first call is meant for the main thread: it is not guarded against two threads.
    static ProjectSettingHelper* GetProjectSettingHelper();
    /// A store of its own, built like the process-wide one from the same
    /// application directory; for tools and measurements. The caller owns it.
    static std::unique_ptr<ProjectSettingHelper> NewUnsharedInstance();
    /// Logs the time the store took to close and frees the definition lists.
    ~ProjectSettingHelper() override;

    /// The four product-mode codes in order: "Qxys", "Qxjs", "Qxzcb", "Qxqgc".
    static QStringList ModeList();

    // ---- Record getters: references into the store ---------------------------
    /// The current "BasicSettings" (the user document's when it exists, else the system's).
    ProjectSettingSpace::BasicSettingsInfo& GetBasicSettingsInfo();
    /// The user's "BasicSettings" (with the user decimals of the database).
    ProjectSettingSpace::BasicSettingsInfo& GetUserBasicSettingsInfo();
    /// A copy: the user record when the user option document exists, else the current one.
    ProjectSettingSpace::BasicSettingsInfo getCurModeBasicSettings() const;
    /// The panel settings.
    ProjectSettingSpace::PanelSettings& GetPanelSettings();
    /// The price settings.
    ProjectSettingSpace::PriceSettingsInfo& GetPriceSettingsInfo();
    /// The system settings (system-settings document).
    ProjectSettingSpace::SysSettingInfo& GetSysSettingInfo();
    /// State shared between processes only.
    ProjectSettingSpace::GlobalSettingsInfo& GetGlobalSettingsInfo();
    /// The pricing models of every mode, by mode code.
    QMap<QString, PricingModelMap>& GetAllPricingModelInfo();
    /// The pricing models of \a mode (of \a mode2 when \a mode is empty); an
    /// unknown mode gets a new empty entry.
    PricingModelMap& GetPricingModelInfoMap(const QString& mode, const QString& mode2 = QString());
    /// The tax templates of a mode (mode rule as GetPricingModelInfoMap()).
    QList<ProjectSettingSpace::ProTaxTemplateInfo>& GetProTaxTemplateInfoList(const QString& mode,
                                                                              const QString& mode2 = QString());
    /// The template configuration of a mode (mode rule as GetPricingModelInfoMap()).
    ProjectSettingSpace::TemplateConfigInfo& GetTemplateConfigInfo(const QString& mode,
                                                                   const QString& mode2 = QString());
    /// The new-project defaults of a mode (mode rule as GetPricingModelInfoMap()).
    ProjectSettingSpace::CreateProTemplate& GetCreateProTemplate(const QString& mode, const QString& mode2 = QString());
    /// The current new-project defaults (the user option document's "CreateProjectDefault").
    ProjectSettingSpace::CreateProTemplate& GetCurCreateProTemplate();

    // ---- Single values -----------------------------------------------------------
    /// "AutoBackups" of the current record.
    bool GetOpenAutoBackUpPro() const;
    /// "ShowEllipsis" of the panel settings.
    bool ShowEllipsis() const;
    /// "bShowProTreeTip" of the panel settings.
    bool ShowProTreeTip() const;
    /// "YcHfGcCsjJd" of the current record.
    int GetYcHfGcCsjJd() const;
    /// "ProjectLockReadOnlyTips" (the water-mark type) of the current record.
    int getWaterMarkType() const;
    /// The water-mark type of the user record when the user option document exists, else of the current one.
    int getCurWaterMarkType() const;
    /// Always 1.
    int getZhinengJc() const;
    /// Stores the water-mark type into the current record.
    void setWaterMarkType(int value);
    /// Stores into the user record when the user option document exists, else into the current one.
    void setCurWaterMarkType(int value);
    /// Stores "zhiNengJianCaiFuChuangSZ" of the current record (getZhinengJc() still answers 1).
    void setZhinengJc(int value);
    /// Stores the two flags of node skipping.
    void setIsHuLueJieDian(bool a, bool b);
    /// The two flags stored by setIsHuLueJieDian().
    QPair<bool, bool> isHuLueJieDian() const;
    /// True when the user option document's "PanelSettings" holds "bShowFbfxFbTree".
    bool checkIsHaveFbfxTree() const;
    /// True when the user option document was read at construction.
    bool UserOptionDocumentExists() const { return m_bOptionRead; }

    // ---- Setters: the last argument is accepted and not interpreted --------------
    /// Assigns the current record when it differs.
    void SetBasicSettingsInfo(const ProjectSettingSpace::BasicSettingsInfo& info,
                              ProjectSettingSpace::ProjectSettingIsTb tb = ProjectSettingSpace::PSTB_NotTb);
    /// Assigns the user record.
    void SetUserBasicSettingsInfo(const ProjectSettingSpace::BasicSettingsInfo& info,
                                  ProjectSettingSpace::ProjectSettingIsTb tb = ProjectSettingSpace::PSTB_NotTb);
    /// When different: assigns, then SaveUserSetting().
    void SetGlobalSettingsInfo(const ProjectSettingSpace::GlobalSettingsInfo& info,
                               ProjectSettingSpace::ProjectSettingIsTb tb = ProjectSettingSpace::PSTB_NotTb);
    /// When different: assigns field by field, then SaveUserSetting().
    void SetSysSettingInfo(const ProjectSettingSpace::SysSettingInfo& info,
                           ProjectSettingSpace::ProjectSettingIsTb tb = ProjectSettingSpace::PSTB_NotTb);
    /// When different: emits signalTextModeChaneged() if "ShowEllipsis" changes, then assigns.
    void SetPanelSettings(const ProjectSettingSpace::PanelSettings& info,
                          ProjectSettingSpace::ProjectSettingIsTb tb = ProjectSettingSpace::PSTB_NotTb);
    /// Assigns when different.
    void SetPriceSettingsInfo(const ProjectSettingSpace::PriceSettingsInfo& info,
                              ProjectSettingSpace::ProjectSettingIsTb tb = ProjectSettingSpace::PSTB_NotTb);
    /// Replaces the pricing models of \a mode when they differ.
    void SetPricingModelInfoMap(const QString& mode, const PricingModelMap& map,
                                ProjectSettingSpace::ProjectSettingIsTb tb = ProjectSettingSpace::PSTB_NotTb);
    /// Replaces the tax templates of \a mode when they differ in size or content.
    void SetProTaxTemplateInfoList(const QString& mode, const QList<ProjectSettingSpace::ProTaxTemplateInfo>& list,
                                   ProjectSettingSpace::ProjectSettingIsTb tb = ProjectSettingSpace::PSTB_NotTb);
    /// Replaces the template configuration of \a mode when one of its lists differs.
    void SetTemplateConfigInfo(const QString& mode, const ProjectSettingSpace::TemplateConfigInfo& info,
                               ProjectSettingSpace::ProjectSettingIsTb tb = ProjectSettingSpace::PSTB_NotTb);
    /// Replaces the new-project defaults of \a mode when a node list or one of the eight strings differs.
    void SetCreateProTemplate(const QString& mode, const ProjectSettingSpace::CreateProTemplate& tpl,
                              ProjectSettingSpace::ProjectSettingIsTb tb = ProjectSettingSpace::PSTB_NotTb);
    /// Emits SignalEllipsisStateChanged().
    void EllipsisStateChanged();

    // ---- Documents and persistence -------------------------------------------------
    /// Reads application directory + \a relativePath into \a obj under the named
    /// mutex "KalXxWjSemaphoreKey"; false when it does not exist or is not a JSON object.
    bool GetOptionJsonObject(const QString& relativePath, QJsonObject& obj);
    /// Writes \a obj as indented JSON to application directory + \a relativePath
    /// under the named mutex, atomically; false (logged) when it cannot be written.
    bool WriteOptionJsonToFile(const QString& relativePath, const QJsonObject& obj);
    /// Saves the user records into the user option document, the user decimals
    /// into the decimals database and the system settings into the system-settings
    /// document. Only what this process changed since it read or saved them is
    /// written over what the files hold now. Failures are logged.
    void SaveUserSetting();
    /// Saves the current "BasicSettings" (and its decimals) alone, by the same rule.
    void SaveBasicSettings();
    /// Checks an option document before it is written: for a user document
    /// (\a isUser) copies each missing "BasicSettings", "PanelSettings",
    /// "PriceSettings" from the system option document and returns true; for the
    /// system document returns true only when its seven sections are present.
    bool checkJsonData(bool isUser, QJsonObject& doc);
    /// The same for a per-mode document of \a mode (six sections; the system
    /// document needs "templateConfigInfo" only for "Qxzcb").
    bool checkBcyJsonData(bool isUser, const QString& mode, QJsonObject& doc);
    /// Deep equality of two JSON values (object key order does not matter).
    static bool compareJson(const QJsonValue& a, const QJsonValue& b);
    /// compareJson() of two objects.
    static bool areJsonEqual(const QJsonObject& a, const QJsonObject& b);
    /// Orders an array of objects by the integer value of "xh", ascending, in place.
    static void JsonObjectSort(QJsonArray& array);
    /// Records an opened project's \a path (one Base64 line per path) in the file
    /// application directory + GCSZDir + "GcWjJl" unless it is there; false when it
    /// cannot be written.
    bool RecordProFilePath(const QString& path);
    /// The path of the recent-project record.
    static QString ProFilePathRecordFile();

    // ---- Transfer object -------------------------------------------------------------
    /// Builds the transfer object with one member per type in \a types (in type
    /// order; PSDT_All means all sixteen); the per-mode members hold every mode
    /// when \a mode is "All", else that mode. The result lives in the store until
    /// the next call.
    QJsonObject& GetProjectSettingHelperObj(const QList<ProjectSettingSpace::ProjectSettingDataType>& types,
                                            const QString& mode);
    /// The same for one type (PSDT_All: all sixteen).
    QJsonObject& GetProjectSettingHelperObj(ProjectSettingSpace::ProjectSettingDataType type, const QString& mode);
    /// Loads the members of a transfer object (mode rule as above); nothing is
    /// saved to the documents, but user decimals go to the database.
    void SetProjectSettingHelperObj(const QJsonObject& obj, const QString& mode);

    // ---- Data definitions, works types, field values ---------------------------------
    /// Definitions whose "|"-separated program field holds \a program (the list owns them).
    QList<PrjDBDef::ProjectDataDef*> GetProjectDataDefInfo(const QString& program) const;
    /// Display definitions whose program field holds \a program.
    QList<PrjDBDef::ProjectDataDef*> GetProjectDataShowInfo(const QString& program) const;
    /// The works types of \a mode (empty for an unknown mode).
    QList<PrjDBDef::WorksType*> GetWorksType(const QString& mode) const;
    /// The newest physical definition a virtual definition stands for (lowest
    /// "paixu" among the non-virtual definitions of its type named by its
    /// specialities' library English names); null when none.
    PrjDBDef::ProjectDataDef* GetVirtualDBLatestPhysicalDBInfo(const PrjDBDef::ProjectDataDef* def) const;
    /// Reads the definitions again from the ".xmdf" files.
    void LoadProjectDataDefInfo();
    /// Reads the display definitions again from the ".xmdf" files.
    void LoadProjectDataShowInfo();
    /// Field values of "所在地区" (0), "地点类别" (1) or "规费取费类别" (2); empty otherwise.
    QList<FieldValueContent> GetFieldValueList(int which) const;

    // ==== Lookups over pricing models and tax templates ==============================
    /// True and the model when \a mode's models hold \a name.
    bool GetJjMsInfo(const QString& name, ProjectSettingSpace::PricingModelInfo& out, const QString& mode);
    /// True and the first tax template of \a mode named \a name.
    bool GetJsMsInfo(const QString& name, ProjectSettingSpace::TaxTemplateInfo& out, const QString& mode);
    /// True, the template named \a name and the tax type of the list holding it.
    bool LocalProTaxTypeAndTaxTemplateInfo(const QString& name, ProjectSettingSpace::TaxTemplateInfo& outTemplate,
                                           int& outType, const QString& mode);
    /// The tax type of the first list holding a template named \a name; 3 when none.
    int GetProTaxType(const QString& name, const QString& mode);
    /// The tax type of the first list holding a template of pricing model \a model; 3 when none.
    int GetProTaxTypeByJjMs(const QString& model, const QString& mode);
    /// The pricing-model name of the template \a name; empty when none.
    QString GetPriceModelName(const QString& name, const QString& mode);
    /// The VAT adjustment text of the template \a name; empty when none.
    QString GetVATAdjustment(const QString& name, const QString& mode);
    /// The custom text of the template \a name; empty when none.
    QString GetNewProjectName(const QString& name, const QString& mode);
    /// The name of the first tax template whose pricing model equals \a model (trimmed); empty when none.
    QString GetLatelyGcLxMc(const QString& model, const QString& mode);
    /// The norm library ("QuotaLibrary") of \a model; empty when none.
    QString GetQuotaLibaryName(const QString& model, const QString& mode);
    /// The English name of the first definition whose Chinese name is \a name; empty when none.
    QString GetDBNameByLibName(const QString& name) const;
    /// True and the regulation record named \a name.
    bool GetWhContent(const QString& name, ProjectSettingSpace::WhContent& out) const;
    /// The default table-header template of \a model: "2024清单计价格式",
    /// "2020清单计价格式" or "定额计价格式".
    QString GetDefaultTableHeaderMbMc(const QString& model, const QString& mode);
    /// Chooses the default bill and norm libraries among the display definitions
    /// of program \a key; a library given and offered stays. Empty when none is offered.
    void CheckAndGetDefaultQdDeK(QString& billLib, QString& normLib, const QString& key) const;
    /// Matches libraries and a tax description to a pricing model and tax
    /// template of \a mode; false only when no model fits the libraries.
    bool MatchGcLxAndJjMs(const QString& mode, const QString& billLib, const QString& normLib, const QString& text,
                          QString& templateOut, QString& modelOut, bool fullCost);
    /// The new-project defaults of every mode read afresh from the system per-mode documents.
    QMap<QString, ProjectSettingSpace::CreateProTemplate> firstReadCreateProTemplate();
    /// Stores \a map under \a name, replacing the previous map when it differs.
    void SetServiceConfig(const QString& name, const ServiceMap& map);
    /// The entries stored under \a name and \a child; an empty list when either is missing.
    const QList<ProjectSettingSpace::SerContentInfo>& GetChildrenServiceInfo(const QString& name,
                                                                             const QString& child) const;
    /// True when a page of \a pages has the system page name \a name.
    static bool CheckSysPageExist(const QList<ProjectSettingSpace::ProFuncPageInfo>& pages, const QString& name);
    /// True when a page of \a pages has the system page name \a name and is in use.
    static bool CheckSysPageVisible(const QList<ProjectSettingSpace::ProFuncPageInfo>& pages, const QString& name);
    /// The files of application directory + \a dir whose names end with \a extension.
    static QStringList BatchProcessingFile(const QString& dir, const QString& extension);

    // ---- Decimals database ("UNITDECIMALS": tables "Decimals" and "DecimalsUser") ------
    /// Puts the database's decimals into "BasicSettings"."DecimalReferUnit" of
    /// \a doc (the user table's when it has rows, unless \a systemOnly) sorted by
    /// "xh"; when \a load, fills the user record from the whole section (or, with
    /// \a systemOnly, the decimals of the current record). False on a database error
    /// (a warning; the database is not created when missing): \a doc then keeps
    /// the list it holds and the record is loaded from it.
    bool GetBaseDecimalReferUnitDbData(bool systemOnly, QJsonObject& doc, bool load = true);
    /// Writes the decimals of \a basic into "Decimals" (\a system) or "DecimalsUser"
    /// in one transaction, every value bound: removed entries are deleted, entries
    /// with "xh" "-1" get the number after the largest present, changed ones are
    /// updated. False (rolled back, logged) on a database error, and false with
    /// nothing written when an entry fails CheckDecimalReferUnit or the database
    /// is not there.
    bool SaveBaseDecimalReferUnitDbData(bool system, ProjectSettingSpace::BasicSettingsInfo& basic);
    /// The largest number of decimals an entry may ask for (a double holds 15 significant digits).
    static constexpr int kMaxDecimals = 15;
    /// True when \a entry can be stored: a unit that is not blank and both
    /// counts whole numbers from 0 to kMaxDecimals; else false with the reason in \a why.
    static bool CheckDecimalReferUnit(const ProjectSettingSpace::DecimalReferUnitInfo& entry, QString* why = nullptr);
    /// Refreshes the decimals of the user (or system) and the system option documents from the database.
    void InitDecimalData();

    // ---- Norm-coefficient schemes ("MASTER": "xm_jfsz_zt", "xm_jfsz_zt_fwdy") ----------
    /// The schemes, read again first when \a reload.
    QList<ProjectSettingSpace::FaDataStruct>& getListDeztxsDbData(bool reload);
    /// Reads the schemes with their scope rows from the database.
    void initDeztxsFaData();
    /// The scope rows of scheme \a id.
    QList<ProjectSettingSpace::RowDataStruct> getDefwdyData(int id, DBM::clsDAC& dac);
    /// The readable text ("单价*1.05，人工*1.1") of a scheme's coefficients in the
    /// order unit price, labour, material, machinery, management fee, profit, composite fee.
    static QString BuildCoefficientText(const QStringList& values);
    /// The code text ("11*11A141.05") of the same coefficients.
    static QString BuildCoefficientCode(const QStringList& values);

    // ---- Colour pairs "text|background" -------------------------------------------------
    /// The background (type 0, default "#ffffff") or text (type 1, default "#000000") half of \a pair.
    static QString getColor(const QString& pair, int type);
    /// Replaces one half of \a pair by \a color.
    static void SetColor(QString& pair, int type, const QString& color);
    /// getColor() of member \a id of \a item.
    static QString GetItemColor(const ProjectSettingSpace::ColorSettingOfDisplayItem& item,
                                ProjectSettingSpace::ColorSettingMemberId id, int type);
    /// SetColor() on member \a id of \a item.
    static void SetItemColor(ProjectSettingSpace::ColorSettingOfDisplayItem& item,
                             ProjectSettingSpace::ColorSettingMemberId id, int type, const QString& color);
    /// getColor() of member \a id of the store's panel settings.
    QString getItemColor(ProjectSettingSpace::ColorSettingMemberId id, int type) const;

    // ---- Area template list and default-open templates --------------------------------
    /// Loads the area template list from the document at JLMoBanConfigFilePath; false when it cannot be read.
    bool LoadJiLinMoBanList();
    /// The area template list.
    const MoBanMap& getJiLinMoBanList() const;
    /// Replaces the area template list.
    void setJiLinMoBanList(const MoBanMap& map);
    /// Replaces the area template list by the groups of \a array ("jl_moban" shape).
    void replaceMoBanList(const QJsonArray& array);
    /// The names of the template projects (".modx") below application directory + TemplateProDir.
    QStringList LoadMoRenMoBan() const;
    /// The "MoRenDaKaiSZ" object built from \a map (slot number 1..12 as text, or a
    /// slot key, to template name), under the keys of the running edition.
    static QJsonObject setMorenMoBan(const QMap<QString, QString>& map);

signals:
    /// Emitted by EllipsisStateChanged().
    void SignalEllipsisStateChanged();
    /// Emitted by SetPanelSettings() with the new "ShowEllipsis" when it changes.
    void signalTextModeChaneged(bool showEllipsis);

public:
    // ==== JSON mappings of the records (static) =======================================

    // ---- BasicSettings (document and transfer form: the same keys) --------
    /// Fills \a info from the section of \a obj (or \a obj itself), by the reading rule above.
    static void LoadBasicSettingsInfo(const QJsonObject& obj, ProjectSettingSpace::BasicSettingsInfo& info);
    /// Writes \a info as its document section into \a obj, merged into what is there.
    static void SaveBasicSettingsInfo(QJsonObject& obj, const ProjectSettingSpace::BasicSettingsInfo& info);
    /// \a info as the section alone; also its transfer form.
    static QJsonObject SaveBasicSettingsInfoJsonObj(const ProjectSettingSpace::BasicSettingsInfo& info);
    /// Replaces the decimals list of \a info by "DecimalReferUnit" of the "BasicSettings" section of \a obj.
    static void LoadDecimalInfo(const QJsonObject& obj, ProjectSettingSpace::BasicSettingsInfo& info);

    // ---- PanelSettings and PriceSettings (the same keys in both forms) -----
    /// Fills \a info from the section of \a obj (or \a obj itself), by the reading rule above.
    static void LoadPanelSettings(const QJsonObject& obj, ProjectSettingSpace::PanelSettings& info);
    /// Writes \a info as its document section into \a obj, merged into what is there.
    static void SavePanelSettings(QJsonObject& obj, const ProjectSettingSpace::PanelSettings& info);
    /// \a info as the section alone; also its transfer form.
    static QJsonObject SavePanelSettingsJsonObj(const ProjectSettingSpace::PanelSettings& info);
    /// Fills \a info from the section of \a obj (or \a obj itself), by the reading rule above.
    static void LoadPriceSettingsInfo(const QJsonObject& obj, ProjectSettingSpace::PriceSettingsInfo& info);
    /// Writes \a info as its document section into \a obj, merged into what is there.
    static void SavePriceSettingsInfo(QJsonObject& obj, const ProjectSettingSpace::PriceSettingsInfo& info);
    /// \a info as the section alone; also its transfer form.
    static QJsonObject SavePriceSettingsInfoJsonObj(const ProjectSettingSpace::PriceSettingsInfo& info);

    // ---- SysSettings ---------------------------------------------------------
    /// Fills \a info from the document form ("SysSettings"); a sealed "Password" is opened with the user's key.
    static void ReadJsonSysSettingInfo(const QJsonObject& obj, ProjectSettingSpace::SysSettingInfo& info);
    /// Writes \a info as the "SysSettings" document section of \a obj, the password sealed.
    static void SaveSysSettingInfoToJson(QJsonObject& obj, const ProjectSettingSpace::SysSettingInfo& info);
    /// Fills \a info from the transfer form ("sysSettingInfo").
    static void LoadSysSettingInfo(const QJsonObject& obj, ProjectSettingSpace::SysSettingInfo& info);
    /// \a info in the transfer form.
    static QJsonObject SaveSysSettingInfoObj(const ProjectSettingSpace::SysSettingInfo& info);

    // ---- GlobalSettingsInfo (transfer form only) ---------------------------
    /// Fills \a info from the section of \a obj (or \a obj itself), by the reading rule above.
    static void LoadGlobalSettingsInfo(const QJsonObject& obj, ProjectSettingSpace::GlobalSettingsInfo& info);
    /// \a info as the section alone; also its transfer form.
    static QJsonObject SaveGlobalSettingsInfoObj(const ProjectSettingSpace::GlobalSettingsInfo& info);

    // ---- Pricing models --------------------------------------------------------
    /// Fills \a map from the document array "PricingModel" of \a doc (models by name; kept fields stay).
    static void LoadPricingModelInfo(const QJsonObject& doc, PricingModelMap& map);
    /// Writes \a map as the document array "PricingModel" of \a doc.
    static void SavePricingModelInfo(QJsonObject& doc, const PricingModelMap& map);
    /// The same as LoadPricingModelInfo().
    static void LoadJLPricingModelInfo(const QJsonObject& doc, PricingModelMap& map);
    /// Writes \a map as the document array "JLPricingModel" of \a doc.
    static void SaveJLPricingModelInfo(QJsonObject& doc, const PricingModelMap& map);
    /// Fills \a map from the transfer array "mapPricingModel".
    static void LoadMapPricingModel(const QJsonArray& arr, PricingModelMap& map);
    /// \a map as the transfer array "mapPricingModel".
    static QJsonArray SaveMapPricingModelObj(const PricingModelMap& map);

    // ---- Template configuration (the same keys in both forms) --------------
    /// Fills \a info from the section of \a obj (or \a obj itself), by the reading rule above.
    static void LoadTemplateConfigInfo(const QJsonObject& obj, ProjectSettingSpace::TemplateConfigInfo& info);
    /// Writes \a info as its document section into \a obj, merged into what is there.
    static void SaveTemplateConfigInfo(QJsonObject& obj, const ProjectSettingSpace::TemplateConfigInfo& info);
    /// \a info as the section alone; also its transfer form.
    static QJsonObject SaveTemplateConfigInfoObj(const ProjectSettingSpace::TemplateConfigInfo& info);

    // ---- Tax templates ---------------------------------------------------------
    /// Fills \a list from the document arrays "GeneralTaxTemplate", "SimpleTaxTemplate", "BusinessTaxTemplate" of \a
    /// doc (each kept).
    static void LoadProTaxTemplateInfo(const QJsonObject& doc, QList<ProjectSettingSpace::ProTaxTemplateInfo>& list);
    /// Writes \a list as the three document arrays of \a doc.
    static void SaveProTaxTemplateInfo(QJsonObject& doc, const QList<ProjectSettingSpace::ProTaxTemplateInfo>& list);
    /// Fills \a list from one document array of tax templates.
    static void LoadTaxTemplateInfoFromArr(const QJsonArray& arr, QList<ProjectSettingSpace::TaxTemplateInfo>& list);
    /// Fills \a list from the transfer array "listProTaxTemplateInfo".
    static void LoadProTaxTemplateInfoList(const QJsonArray& arr, QList<ProjectSettingSpace::ProTaxTemplateInfo>& list);
    /// \a list as the transfer array "listProTaxTemplateInfo".
    static QJsonArray SaveProTaxTemplateInfoListObj(const QList<ProjectSettingSpace::ProTaxTemplateInfo>& list);

    // ---- New-project defaults (the same keys in both forms) ----------------
    /// Fills \a info from the section of \a obj (or \a obj itself), by the reading rule above.
    static void LoadCreateProTemplate(const QJsonObject& obj, ProjectSettingSpace::CreateProTemplate& info);
    /// Writes \a info as its document section into \a obj, merged into what is there.
    static void SaveCreateProTemplate(QJsonObject& obj, const ProjectSettingSpace::CreateProTemplate& info);
    /// \a info as the section alone; also its transfer form.
    static QJsonObject SaveCreateProTemplateJsonObj(const ProjectSettingSpace::CreateProTemplate& info);

    // ---- Regulation documents --------------------------------------------------
    /// Fills \a map from the document array "WenHaoItems" of \a doc.
    static void LoadWHContent(const QJsonObject& doc, WhContentMap& map);
    /// Writes \a map as the document array "WenHaoItems" of \a doc.
    static void SaveWHContent(QJsonObject& doc, const WhContentMap& map);
    /// Fills \a map from the transfer array "mapWhContent".
    static void LoadMapWhContent(const QJsonArray& arr, WhContentMap& map);
    /// \a map as the transfer array "mapWhContent".
    static QJsonArray SaveMapWhContentObj(const WhContentMap& map);

    // ---- Works types and data definitions (transfer form) ------------------
    /// Appends the works types of the transfer array to \a list (the caller owns them).
    static void LoadListWorksType(const QJsonArray& arr, QList<PrjDBDef::WorksType*>& list);
    /// \a list as a transfer array.
    static QJsonArray SaveListWorksTypeObj(const QList<PrjDBDef::WorksType*>& list);
    /// Appends the definitions of the transfer array to \a list (the caller owns them).
    static void LoadListProjectDataDef(const QJsonArray& arr, QList<PrjDBDef::ProjectDataDef*>& list);
    /// \a list as a transfer array.
    static QJsonArray SaveListProjectDataDefObj(const QList<PrjDBDef::ProjectDataDef*>& list);

    // ---- Area template list and norm-coefficient schemes -------------------
    /// The area template list of "jl_moban" in \a obj.
    static MoBanMap LoadMoBanList(const QJsonObject& obj);
    /// \a map as {"jl_moban": [...]}.
    static QJsonObject SaveMoBanList(const MoBanMap& map);
    /// \a list as the transfer array "listDeztxsDbData".
    static QJsonArray LoadListDeztxsDbDataObj(const QList<ProjectSettingSpace::FaDataStruct>& list);
    /// Fills \a list from the transfer array "listDeztxsDbData".
    static void SaveListDeztxsDbData(const QJsonArray& arr, QList<ProjectSettingSpace::FaDataStruct>& list);

    // ---- Generic converters ----------------------------------------------------
    /// The members of \a obj as text.
    static QHash<QString, QString> jsonToHashStr(const QJsonObject& obj);
    /// \a hash as a flat object.
    static QJsonObject hashStrToJson(const QHash<QString, QString>& hash);
    /// The members of \a obj as text, ordered.
    static QMap<QString, QString> jsonToMapStr(const QJsonObject& obj);
    /// \a map as a flat object.
    static QJsonObject mapStrToJson(const QMap<QString, QString>& map);
    /// Pairs from an array of {"key", "value"} objects.
    static QList<ProjectSettingSpace::QuickMenuItemState> jsonToListPair(const QJsonArray& arr);
    /// \a list as an array of {"key", "value"} objects.
    static QJsonArray listPairToJson(const QList<ProjectSettingSpace::QuickMenuItemState>& list);
    /// A "CloudGcChecked" map from an object of arrays of flat objects.
    static ProjectSettingSpace::CloudGcCheckedMap jsonToMapY(const QJsonObject& obj);
    /// \a map as an object of arrays of flat objects.
    static QJsonObject mapYToJson(const ProjectSettingSpace::CloudGcCheckedMap& map);

    // ---- Composite unit-price templates ----------------------------------------
    /// \a list ordered in seven groups by template name ("2025", "2020", "其他", each
    /// without then with "机械台班", then the rest), keeping the order within a group.
    static QList<ProjectSettingSpace::PricingModelZhdjmbInfo>
    sortZhdjjsmbInfoList(const QList<ProjectSettingSpace::PricingModelZhdjmbInfo>& list);

    // ---- Field-value files -------------------------------------------------------
    /// Appends the records of the field-value file at \a path to \a list; the number appended (0 when the file does not
    /// exist).
    static int ReadContents(const QString& path, QList<FieldValueContent>& list);

private:
    ProjectSettingHelper();
    void construct();
    void clearDefinitions();
    QString modeKey(const QString& mode, const QString& mode2) const;
    QString appPath() const;
    QJsonObject readDoc(const QString& relativePath, bool* ok = nullptr);
    bool repairBackupDirectory(QJsonObject& doc, bool keepChoice, QString* sessionDir);
    QJsonObject settleUserOptionDocument(const si::DocumentRead& read, const si::DecimalsRead& decimals,
                                         bool* needsWrite, bool* discards);
    void normaliseCreateProjectDefault(QJsonObject& doc);
    void loadFieldValues(DBM::clsDAC* master);
    void readSchemes(DBM::clsDAC& master);
    const QList<PrjDBDef::ProjectDataDef*>& displayDefinitions() const;
    void loadWorksTypes();
    void takeBaseline();
    void saveUserDocuments(bool basicOnly);
    QJsonObject buildTransfer(const QList<int>& types, const QString& mode);

    static ProjectSettingHelper* s_pProjectSettingHelper;

    bool m_bOptionRead = false;
    bool m_bBcyRead = false;
    ProjectSettingSpace::GlobalSettingsInfo m_globalSettingsInfo;
    ProjectSettingSpace::SysSettingInfo m_sysSettingInfo;
    ProjectSettingSpace::BasicSettingsInfo m_basicSettingsInfo;
    ProjectSettingSpace::BasicSettingsInfo m_userBasicSettingsInfo;
    ProjectSettingSpace::PanelSettings m_panelSettings;
    ProjectSettingSpace::PriceSettingsInfo m_priceSettingsInfo;
    ProjectSettingSpace::CreateProTemplate m_createProTemplate;
    QMap<QString, ProjectSettingSpace::CreateProTemplate> m_mapCreateProTemplate;
    QMap<QString, QList<ProjectSettingSpace::ProTaxTemplateInfo>> m_mapProTaxTemplateInfo;
    QMap<QString, ProjectSettingSpace::TemplateConfigInfo> m_mapTemplateConfigInfo;
    QMap<QString, PricingModelMap> m_mapPricingModel;
    QList<PrjDBDef::ProjectDataDef*> m_listProjectDataDef;
    // Copies of the definitions, made at the first use (see displayDefinitions()).
    mutable QList<PrjDBDef::ProjectDataDef*> m_listProjectDataShow;
    mutable bool m_displayPending = false;
    QMap<QString, QList<PrjDBDef::WorksType*>> m_mapWorksType;
    WhContentMap m_mapWhContent;
    QList<ProjectSettingSpace::FaDataStruct> m_listDeztxsDbData;
    QList<FieldValueContent> m_fieldValues[3];
    MoBanMap m_jiLinMoBanList;
    QJsonObject m_sysOptionDoc;
    bool m_huLueA = false;
    bool m_huLueB = false;

    QStringList m_modes;
    QMap<QString, ServiceMap> m_serviceConfig;
    QJsonObject m_transferObj;
    QJsonObject m_userOptionDoc;
    QMap<QString, QJsonObject> m_sysBcyDocs;
    QMap<QString, QJsonObject> m_userBcyDocs;
    // What this process last read or wrote of the user documents, as it would
    // write it: a save writes only the keys that differ from it.
    QMap<QString, QJsonObject> m_baseline;
    QList<ProjectSettingSpace::DecimalReferUnitInfo> m_baselineDecimals;
    ProjectSettingSpace::SysSettingInfo m_baselineSys;
    bool m_passwordNeedsSealing = false;
    bool m_constructing = false;
    qint64 m_createdMs = 0;
};
