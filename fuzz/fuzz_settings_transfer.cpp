// A transfer object of the settings store as another process may hand it
// over, and option documents as they may lie on disk: every section is read
// with the store's readers; a record read from the transfer form must write
// back to a form that reads to the same record.
#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace ProjectSettingSpace;
using Helper = ProjectSettingHelper;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false\n*.debug=false"));
    // A remembered password is opened with a key of this run only.
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonObject obj =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size))).object();

    BasicSettingsInfo basic;
    Helper::LoadBasicSettingsInfo(obj.value("basicSettingsInfo").toObject(), basic);
    PanelSettings panel;
    Helper::LoadPanelSettings(obj.value("panelSettings").toObject(), panel);
    PriceSettingsInfo price;
    Helper::LoadPriceSettingsInfo(obj.value("priceSettingsInfo").toObject(), price);
    SysSettingInfo sys;
    Helper::LoadSysSettingInfo(obj.value("sysSettingInfo").toObject(), sys);
    SysSettingInfo sysDoc;
    Helper::ReadJsonSysSettingInfo(obj, sysDoc); // the document form, "Password" included
    GlobalSettingsInfo global;
    Helper::LoadGlobalSettingsInfo(obj.value("globalSettingsInfo").toObject(), global);
    Helper::PricingModelMap models;
    Helper::LoadMapPricingModel(obj.value("mapPricingModel").toArray(), models);
    Helper::LoadPricingModelInfo(obj, models);
    QList<ProTaxTemplateInfo> taxes;
    Helper::LoadProTaxTemplateInfoList(obj.value("listProTaxTemplateInfo").toArray(), taxes);
    Helper::LoadProTaxTemplateInfo(obj, taxes);
    CreateProTemplate tpl;
    Helper::LoadCreateProTemplate(obj.value("createProTemplate").toObject(), tpl);
    TemplateConfigInfo config;
    Helper::LoadTemplateConfigInfo(obj.value("templateConfigInfo").toObject(), config);
    Helper::WhContentMap wh;
    Helper::LoadMapWhContent(obj.value("mapWhContent").toArray(), wh);
    QList<FaDataStruct> schemes;
    Helper::SaveListDeztxsDbData(obj.value("listDeztxsDbData").toArray(), schemes);
    const Helper::MoBanMap moban = Helper::LoadMoBanList(obj.value("jiLinMoBanList").toObject());
    QJsonArray rows = obj.value("DecimalReferUnit").toArray();
    Helper::JsonObjectSort(rows);
    for (int i = 1; i < rows.size(); ++i) {
        if (rows.at(i - 1).toObject().value("xh").toVariant().toInt() >
            rows.at(i).toObject().value("xh").toVariant().toInt())
            abort(); // sorted by "xh"
    }
    if (!Helper::compareJson(obj, obj))
        abort();

    // Transfer form: what was read writes back to what reads the same.
    PriceSettingsInfo price2;
    Helper::LoadPriceSettingsInfo(Helper::SavePriceSettingsInfoJsonObj(price), price2);
    Helper::PricingModelMap models2;
    Helper::LoadMapPricingModel(Helper::SaveMapPricingModelObj(models), models2);
    QList<ProTaxTemplateInfo> taxes2;
    Helper::LoadProTaxTemplateInfoList(Helper::SaveProTaxTemplateInfoListObj(taxes), taxes2);
    Helper::WhContentMap wh2;
    Helper::LoadMapWhContent(Helper::SaveMapWhContentObj(wh), wh2);
    if (price2 != price || models2 != models || taxes2 != taxes || wh2 != wh)
        abort();
    (void)moban;
    return 0;
}
