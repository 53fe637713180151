#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include "ProjectSettingHelper/OptionDocuments_p.h"
#include "ProjectSettingHelper/PasswordVault_p.h"
#include "ProjectSettingHelper/ProjectSettingFields_p.h"
#include "platform/VevMain.h"
#include "project_definitions/BoDecryption.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/WorksType.h"

#include <QDataStream>
#include <QFile>
#include <QLoggingCategory>

#include <type_traits>

Q_LOGGING_CATEGORY(lcSettingHelper, "ProjectSettingHelper.ProjectSettingHelper")

using namespace ProjectSettingSpace;

namespace {

using namespace ProjectSettingFields;

// Extra flag of the UPTemplateConfig fields that two-key lists leave out.
constexpr int EXTRA = 32;

enum Form { Doc, Xfer };

const char kMarkColor7Default[] = "#000000|#e33f1c";

// ---- Text maps and name/flag pairs, whatever the container --------------------

// The members of \a obj as text: strings as they are, numbers and booleans in
// their usual text form, arrays and objects as empty text.
template <class Map> Map textMapFromJson(const QJsonObject& obj)
{
    Map map;
    for (auto it = obj.constBegin(); it != obj.constEnd(); ++it)
        map.insert(it.key(), it->isString() ? it->toString() : it->toVariant().toString());
    return map;
}

template <class Map> QJsonObject textMapToJson(const Map& map)
{
    QJsonObject obj;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        obj.insert(it.key(), it.value());
    return obj;
}

// Pairs from an array of objects holding the name under \a nameKey and the
// flag under \a flagKey; other elements give an empty name and false.
QList<QuickMenuItemState> pairsFromJson(const QJsonArray& arr, const QString& nameKey, const QString& flagKey)
{
    QList<QuickMenuItemState> list;
    for (const QJsonValue& e : arr) {
        const QJsonObject o = e.toObject();
        list.append({o.value(nameKey).toString(), o.value(flagKey).toBool()});
    }
    return list;
}

QJsonArray pairsToJson(const QList<QuickMenuItemState>& list, const QString& nameKey, const QString& flagKey)
{
    QJsonArray arr;
    for (const QuickMenuItemState& item : list) {
        QJsonObject o;
        o.insert(nameKey, item.first);
        o.insert(flagKey, item.second);
        arr.append(o);
    }
    return arr;
}

// ---- Records: readers and writers, declared first so the templates below
// ---- find them whatever the order of definition.
#define PS_DECLARE_RECORD_IO(Type)                                                                                     \
    void readRecord(const QJsonObject& o, Type& r, Form f);                                                            \
    void writeRecord(QJsonObject& o, const Type& r, Form f, int listFlags);

PS_DECLARE_RECORD_IO(DecimalReferUnitInfo)
PS_DECLARE_RECORD_IO(ProFuncPageInfo)
PS_DECLARE_RECORD_IO(UPTemplateConfig)
PS_DECLARE_RECORD_IO(PricingModelZhdjmbInfo)
PS_DECLARE_RECORD_IO(PricingModelInfo)
PS_DECLARE_RECORD_IO(TemplateMbInfo)
PS_DECLARE_RECORD_IO(TemplateConfigInfo)
PS_DECLARE_RECORD_IO(TaxTemplateInfo)
PS_DECLARE_RECORD_IO(ProTaxTemplateInfo)
PS_DECLARE_RECORD_IO(CreateProTemplateNode)
PS_DECLARE_RECORD_IO(CreateProTemplate)
PS_DECLARE_RECORD_IO(DeCsTzInfo)
PS_DECLARE_RECORD_IO(ZzsTzInfo)
PS_DECLARE_RECORD_IO(ClCsInfo)
PS_DECLARE_RECORD_IO(WhContent)
PS_DECLARE_RECORD_IO(RowDataStruct)
PS_DECLARE_RECORD_IO(FaDataStruct)
PS_DECLARE_RECORD_IO(JLTaxTemplateInfo)
PS_DECLARE_RECORD_IO(PriceSettingsInfo)
PS_DECLARE_RECORD_IO(GlobalSettingsInfo)

// ---- Value conversions by type -------------------------------------------

void fromJson(const QJsonValue& v, bool& out, Form)
{
    out = v.toBool();
}
void fromJson(const QJsonValue& v, int& out, Form)
{
    out = v.toInt();
}
void fromJson(const QJsonValue& v, double& out, Form)
{
    out = v.toDouble();
}
void fromJson(const QJsonValue& v, QString& out, Form)
{
    out = v.toString();
}
void fromJson(const QJsonValue& v, QJsonValue& out, Form)
{
    out = v;
}
void fromJson(const QJsonValue& v, QStringList& out, Form)
{
    out.clear();
    const QJsonArray arr = v.toArray();
    for (const QJsonValue& e : arr)
        out.append(e.toString());
}
void fromJson(const QJsonValue& v, QMap<int, int>& out, Form)
{
    out.clear();
    const QJsonObject obj = v.toObject();
    for (auto it = obj.constBegin(); it != obj.constEnd(); ++it) {
        bool ok = false;
        const int key = it.key().toInt(&ok);
        if (ok)
            out.insert(key, it.value().toInt());
    }
}
void fromJson(const QJsonValue& v, QHash<QString, QString>& out, Form)
{
    out = ProjectSettingHelper::jsonToHashStr(v.toObject());
}
void fromJson(const QJsonValue& v, CloudGcCheckedMap& out, Form)
{
    out = ProjectSettingHelper::jsonToMapY(v.toObject());
}
template <class T> void fromJson(const QJsonValue& v, QList<T>& out, Form f)
{
    QList<T> result;
    const QJsonArray arr = v.toArray();
    result.reserve(arr.size());
    for (const QJsonValue& e : arr) {
        // Read in place: no copy of the new record.
        result.append(T());
        readRecord(e.toObject(), result.last(), f);
    }
    out = result;
}
template <class T, typename = std::enable_if_t<std::is_class<T>::value>>
void fromJson(const QJsonValue& v, T& out, Form f)
{
    readRecord(v.toObject(), out, f);
}

QJsonValue toJson(bool v, Form, int)
{
    return v;
}
QJsonValue toJson(int v, Form, int)
{
    return v;
}
QJsonValue toJson(double v, Form, int)
{
    return v;
}
QJsonValue toJson(const QString& v, Form, int)
{
    return v;
}
QJsonValue toJson(const QJsonValue& v, Form, int)
{
    return v;
}
QJsonValue toJson(const QStringList& v, Form, int)
{
    return QJsonArray::fromStringList(v);
}
QJsonValue toJson(const QMap<int, int>& v, Form, int)
{
    QJsonObject obj;
    for (auto it = v.constBegin(); it != v.constEnd(); ++it)
        obj.insert(QString::number(it.key()), it.value());
    return obj;
}
QJsonValue toJson(const QHash<QString, QString>& v, Form, int)
{
    return ProjectSettingHelper::hashStrToJson(v);
}
QJsonValue toJson(const CloudGcCheckedMap& v, Form, int)
{
    return ProjectSettingHelper::mapYToJson(v);
}
template <class T> QJsonValue toJson(const QList<T>& v, Form f, int flags)
{
    QJsonArray arr;
    for (const T& item : v) {
        QJsonObject o;
        writeRecord(o, item, f, flags);
        arr.append(o);
    }
    return arr;
}
template <class T, typename = std::enable_if_t<std::is_class<T>::value>>
QJsonValue toJson(const T& v, Form f, int flags)
{
    QJsonObject o;
    writeRecord(o, v, f, flags);
    return o;
}

// ---- The JSON type each field type is read from ----------------------------------

QJsonValue::Type expectedType(const bool&)
{
    return QJsonValue::Bool;
}
QJsonValue::Type expectedType(const int&)
{
    return QJsonValue::Double;
}
QJsonValue::Type expectedType(const double&)
{
    return QJsonValue::Double;
}
QJsonValue::Type expectedType(const QString&)
{
    return QJsonValue::String;
}
// Any value is taken as it is.
QJsonValue::Type expectedType(const QJsonValue&)
{
    return QJsonValue::Undefined;
}
QJsonValue::Type expectedType(const QStringList&)
{
    return QJsonValue::Array;
}
template <class T> QJsonValue::Type expectedType(const QList<T>&)
{
    return QJsonValue::Array;
}
template <class T, typename = std::enable_if_t<std::is_class<T>::value>> QJsonValue::Type expectedType(const T&)
{
    return QJsonValue::Object;
}

// The reading rule stands (a value of another type reads as 0, false or
// empty), but it is not silent.
void warnMistyped(const char* key, QJsonValue::Type held, QJsonValue::Type wanted)
{
    qCWarning(lcSettingHelper).noquote() << QStringLiteral("the setting \"%1\" holds %2 where %3 is expected; it "
                                                           "reads as 0, false or empty")
                                                .arg(QLatin1String(key), QLatin1String(si::jsonTypeName(held)),
                                                     QLatin1String(si::jsonTypeName(wanted)));
}

// ---- One field of a record ---------------------------------------------------

// The key of a field with \a Flags in the form \a f; null when the field has
// no key there or is handled by hand in that form.
template <int Flags> const char* fieldKey(const char* docKey, const char* xferKey, Form f)
{
    if ((f == Doc && (Flags & SPD) != 0) || (f == Xfer && (Flags & SPT) != 0))
        return nullptr;
    return f == Doc ? docKey : xferKey;
}

// Fields handled by hand in both forms may have types without a JSON
// conversion, so their conversions are not even instantiated.
template <int Flags, class T>
void readField([[maybe_unused]] const QJsonObject& o, const char* docKey, const char* xferKey,
               [[maybe_unused]] T& field, Form f)
{
    const char* key = fieldKey<Flags>(docKey, xferKey, f);
    if constexpr ((Flags & SP) != SP) {
        if (!key)
            return;
        const auto it = o.constFind(QLatin1String(key));
        const bool kept = f == Doc ? (Flags & KD) != 0 : (Flags & KT) != 0;
        if (it == o.constEnd()) {
            if (!kept)
                fromJson(QJsonValue(QJsonValue::Undefined), field, f);
            return;
        }
        const QJsonValue value = it.value();
        const QJsonValue::Type wanted = expectedType(field);
        if (wanted != QJsonValue::Undefined && value.type() != wanted && !value.isNull())
            warnMistyped(key, value.type(), wanted);
        fromJson(value, field, f);
    }
}

template <int Flags, class T>
void writeField([[maybe_unused]] QJsonObject& o, const char* docKey, const char* xferKey,
                [[maybe_unused]] const T& field, Form f, [[maybe_unused]] int listFlags)
{
    const char* key = fieldKey<Flags>(docKey, xferKey, f);
    if constexpr ((Flags & SP) != SP) {
        if (!key || ((Flags & EXTRA) != 0 && (listFlags & TWO) != 0))
            return;
        o.insert(QLatin1String(key), toJson(field, f, Flags));
    }
}

#define PS_READ(field, doc, xfer, flags) readField<(flags)>(o, doc, xfer, r.field, f);
#define PS_WRITE(field, doc, xfer, flags) writeField<(flags)>(o, doc, xfer, r.field, f, listFlags);
// Ends with a declaration so that each use takes a semicolon.
#define PS_DEFINE_RECORD_IO(Type, LIST)                                                                                \
    void readRecord(const QJsonObject& o, Type& r, Form f)                                                             \
    {                                                                                                                  \
        LIST(PS_READ)                                                                                                  \
    }                                                                                                                  \
    void writeRecord(QJsonObject& o, const Type& r, Form f, int listFlags)                                             \
    {                                                                                                                  \
        Q_UNUSED(listFlags)                                                                                            \
        LIST(PS_WRITE)                                                                                                 \
    }                                                                                                                  \
    static_assert(true, "")

// UPTemplateConfig marks its last three fields with TWO in the shared list;
// here that means "left out of two-key lists".
#define PS_UPT_READ(field, doc, xfer, flags) readField<((flags) & ~TWO)>(o, doc, xfer, r.field, f);
constexpr int uptWriteFlags(int flags)
{
    return (flags & TWO) != 0 ? EXTRA : 0;
}
#define PS_UPT_WRITE(field, doc, xfer, flags) writeField<uptWriteFlags(flags)>(o, doc, xfer, r.field, f, listFlags);
void readRecord(const QJsonObject& o, UPTemplateConfig& r, Form f)
{
    PS_UP_TEMPLATE_CONFIG_FIELDS(PS_UPT_READ)
}
void writeRecord(QJsonObject& o, const UPTemplateConfig& r, Form f,
                 int listFlags){PS_UP_TEMPLATE_CONFIG_FIELDS(PS_UPT_WRITE)}

PS_DEFINE_RECORD_IO(DecimalReferUnitInfo, PS_DECIMAL_REFER_UNIT_FIELDS);
PS_DEFINE_RECORD_IO(ProFuncPageInfo, PS_PRO_FUNC_PAGE_FIELDS);
PS_DEFINE_RECORD_IO(PricingModelZhdjmbInfo, PS_ZHDJMB_FIELDS);
PS_DEFINE_RECORD_IO(TemplateMbInfo, PS_TEMPLATE_MB_FIELDS);
PS_DEFINE_RECORD_IO(TemplateConfigInfo, PS_TEMPLATE_CONFIG_FIELDS);
PS_DEFINE_RECORD_IO(TaxTemplateInfo, PS_TAX_TEMPLATE_FIELDS);
PS_DEFINE_RECORD_IO(ProTaxTemplateInfo, PS_PRO_TAX_TEMPLATE_FIELDS);
PS_DEFINE_RECORD_IO(CreateProTemplateNode, PS_CREATE_NODE_FIELDS);
PS_DEFINE_RECORD_IO(CreateProTemplate, PS_CREATE_TEMPLATE_FIELDS);
PS_DEFINE_RECORD_IO(DeCsTzInfo, PS_DECSTZ_FIELDS);
PS_DEFINE_RECORD_IO(ZzsTzInfo, PS_ZZSTZ_FIELDS);
PS_DEFINE_RECORD_IO(ClCsInfo, PS_CLCS_FIELDS);
PS_DEFINE_RECORD_IO(WhContent, PS_WH_CONTENT_FIELDS);
PS_DEFINE_RECORD_IO(RowDataStruct, PS_ROW_DATA_FIELDS);
PS_DEFINE_RECORD_IO(FaDataStruct, PS_FA_DATA_FIELDS);
PS_DEFINE_RECORD_IO(JLTaxTemplateInfo, PS_JL_TAX_TEMPLATE_FIELDS);
PS_DEFINE_RECORD_IO(PriceSettingsInfo, PS_PRICE_SETTINGS_FIELDS);
PS_DEFINE_RECORD_IO(GlobalSettingsInfo, PS_GLOBAL_SETTINGS_FIELDS);

void readRecord(const QJsonObject& o, PricingModelInfo& r, Form f)
{
    PS_PRICING_MODEL_FIELDS(PS_READ)
    r.zhdjjsmbInfo = ProjectSettingHelper::sortZhdjjsmbInfoList(r.zhdjjsmbInfo);
}
void writeRecord(QJsonObject& o, const PricingModelInfo& r, Form f, int listFlags)
{
    Q_UNUSED(listFlags)
    PS_PRICING_MODEL_FIELDS(PS_WRITE)
}

// ---- Sections -------------------------------------------------------------------

// The section under \a key when \a obj holds it as an object, else \a obj itself.
QJsonObject sectionOf(const QJsonObject& obj, const QString& key)
{
    const auto it = obj.constFind(key);
    if (it != obj.constEnd() && it->isObject())
        return it->toObject();
    return obj;
}

// Writes \a section under \a key of \a obj, merged into an object already there.
template <class Fill> void mergeSection(QJsonObject& obj, const QString& key, Fill fill)
{
    QJsonObject section = obj.value(key).toObject();
    fill(section);
    obj.insert(key, section);
}

// Writes the record \a r in the document form under \a key of \a obj, merged.
template <class T> void saveSection(QJsonObject& obj, const QString& key, const T& r)
{
    mergeSection(obj, key, [&r](QJsonObject& s) { writeRecord(s, r, Doc, 0); });
}

QString areaVer()
{
    return VevMain::GetInstance()->GetAreaConfigValue(QStringLiteral("AreaVer"));
}

void readBasic(const QJsonObject& s, BasicSettingsInfo& r)
{
    const Form f = Doc;
    const QJsonObject& o = s;
    PS_BASIC_SETTINGS_FIELDS(PS_READ)
    const QJsonObject slotObj = s.value(QStringLiteral("MoRenDaKaiSZ")).toObject();
    const QStringList keys = MoRenDaKaiSZKeys(areaVer());
    for (int i = 0; i < keys.size() && i < int(r.MoRenDaKaiSZ.size()); ++i) {
        if (!keys.at(i).isEmpty())
            r.MoRenDaKaiSZ[size_t(i)] = slotObj.value(keys.at(i)).toString();
    }
    // The architecture does not change while the process runs (and asking costs a system call).
    static const int maxOpen = DefaultMaxOpenOrCreateProjects();
    r.MaxOpenOrCreateProjects = maxOpen;
}

void writeBasic(QJsonObject& o, const BasicSettingsInfo& r)
{
    const Form f = Doc;
    const int listFlags = 0;
    PS_BASIC_SETTINGS_FIELDS(PS_WRITE)
    QJsonObject slotObj = o.value(QStringLiteral("MoRenDaKaiSZ")).toObject();
    const QStringList keys = MoRenDaKaiSZKeys(areaVer());
    for (int i = 0; i < keys.size() && i < int(r.MoRenDaKaiSZ.size()); ++i) {
        if (!keys.at(i).isEmpty())
            slotObj.insert(keys.at(i), r.MoRenDaKaiSZ[size_t(i)]);
    }
    o.insert(QStringLiteral("MoRenDaKaiSZ"), slotObj);
}

void readPanel(const QJsonObject& o, PanelSettings& r)
{
    const Form f = Doc;
    PS_PANEL_SETTINGS_FIELDS(PS_READ)
    for (int id = 0; id < CSM_Count; ++id) {
        const ColorSettingMemberId mid = ColorSettingMemberId(id);
        const QString key = ColorSettingOfDisplayItem::memberKey(mid);
        const auto it = o.constFind(key);
        if (it != o.constEnd())
            r.colorSetting.member(mid) = it->toString();
        else if (mid == CSM_PriceList_MarkColor7)
            r.colorSetting.member(mid) = QLatin1String(kMarkColor7Default);
        else
            r.colorSetting.member(mid).clear();
    }
}

void writePanel(QJsonObject& o, const PanelSettings& r)
{
    const Form f = Doc;
    const int listFlags = 0;
    PS_PANEL_SETTINGS_FIELDS(PS_WRITE)
    for (int id = 0; id < CSM_Count; ++id) {
        const ColorSettingMemberId mid = ColorSettingMemberId(id);
        o.insert(ColorSettingOfDisplayItem::memberKey(mid), r.colorSetting.member(mid));
    }
}

void readSys(const QJsonObject& o, SysSettingInfo& r, Form f)
{
    PS_SYS_SETTING_FIELDS(PS_READ)
    if (f == Doc) {
        // Sealed with the user's key; the older scrambled and clear forms still read.
        r.password = si::PasswordVault::open(o.value(QStringLiteral("Password")).toString());
        r.listQuickMenuItemsState = pairsFromJson(o.value(QStringLiteral("QuickMenuItems")).toArray(),
                                                  QStringLiteral("MenuName"), QStringLiteral("Visible"));
    } else {
        r.listQuickMenuItemsState =
            ProjectSettingHelper::jsonToListPair(o.value(QStringLiteral("listQuickMenuItemsState")).toArray());
    }
}

void writeSys(QJsonObject& o, const SysSettingInfo& r, Form f)
{
    const int listFlags = 0;
    PS_SYS_SETTING_FIELDS(PS_WRITE)
    if (f == Doc) {
        QString stored;
        if (r.savePassword && !r.password.isEmpty())
            stored = si::PasswordVault::seal(r.password);
        o.insert(QStringLiteral("Password"), stored);
        o.insert(QStringLiteral("QuickMenuItems"),
                 pairsToJson(r.listQuickMenuItemsState, QStringLiteral("MenuName"), QStringLiteral("Visible")));
    } else {
        o.insert(QStringLiteral("listQuickMenuItemsState"),
                 ProjectSettingHelper::listPairToJson(r.listQuickMenuItemsState));
    }
}

// ---- Keyed lists -----------------------------------------------------------------

// The member that keys a record in its map, and its document and transfer keys.
template <class Record> struct NameKey
{
    QString Record::*member;
    const char* docKey;
    const char* xferKey;
};

const NameKey<PricingModelInfo> kModelName{&PricingModelInfo::strModeName, "ModeName", "strModeName"};
const NameKey<WhContent> kWhName{&WhContent::strCode, "WhMc", "strCode"};

// Replaces \a map by the records of \a arr, keyed by \a name. A record
// already in \a map under the same name is the start of its entry, so its
// kept fields survive when their keys are missing. Elements that are not
// objects are skipped.
template <class Record>
void loadKeyed(const QJsonArray& arr, QMap<QString, Record>& map, Form f, const NameKey<Record>& name)
{
    QMap<QString, Record> result;
    const QString nameKey = QLatin1String(f == Doc ? name.docKey : name.xferKey);
    for (const QJsonValue& e : arr) {
        if (!e.isObject())
            continue;
        const QJsonObject o = e.toObject();
        const QString key = o.value(nameKey).toString();
        Record record = result.contains(key) ? result.value(key) : map.value(key);
        readRecord(o, record, f);
        result.insert(record.*name.member, record);
    }
    map = result;
}

// The records of \a map as an array, in name order.
template <class Record> QJsonArray saveKeyed(const QMap<QString, Record>& map, Form f)
{
    return toJson(map.values(), f, 0).toArray();
}

// ---- Lists that own their elements -----------------------------------------------

// Replaces \a list, deleting its old elements, by new elements read from
// the objects of \a arr; other elements are skipped.
template <class T> void loadOwned(const QJsonArray& arr, QList<T*>& list)
{
    qDeleteAll(list);
    list.clear();
    for (const QJsonValue& e : arr) {
        if (!e.isObject())
            continue;
        auto* item = new T;
        item->fromJson(e.toObject());
        list.append(item);
    }
}

// \a list as an array of objects; null elements are left out.
template <class T> QJsonArray saveOwned(const QList<T*>& list)
{
    QJsonArray arr;
    for (const T* item : list) {
        if (!item)
            continue;
        QJsonObject o;
        item->toJson(o);
        arr.append(o);
    }
    return arr;
}

const char* const kTaxArrays[3] = {"GeneralTaxTemplate", "SimpleTaxTemplate", "BusinessTaxTemplate"};

} // namespace

// ---- BasicSettings ----------------------------------------------------------

/*!
  Fills \a info from the "BasicSettings" section of \a obj (or from \a obj
  itself when it holds no such object), "DecimalReferUnit" and the slotObj of
  "MoRenDaKaiSZ" included: the slotObj' keys follow the running edition's
  "AreaVer" (MoRenDaKaiSZKeys()). "MaxOpenOrCreateProjects" is then set from
  the processor architecture whatever the section held. Kept fields stay
  when their keys are missing; all others are overwritten.
*/
void ProjectSettingHelper::LoadBasicSettingsInfo(const QJsonObject& obj, BasicSettingsInfo& info)
{
    readBasic(sectionOf(obj, QStringLiteral("BasicSettings")), info);
}

/*!
  Writes \a info as the "BasicSettings" section of \a obj, merged into the
  section already there (keys this record does not know stay). The slotObj of
  "MoRenDaKaiSZ" go under the keys of the running edition.
*/
void ProjectSettingHelper::SaveBasicSettingsInfo(QJsonObject& obj, const BasicSettingsInfo& info)
{
    mergeSection(obj, QStringLiteral("BasicSettings"), [&info](QJsonObject& s) { writeBasic(s, info); });
}

/*!
  \a info as the flat "BasicSettings" object, without the wrapper; this is
  also its transfer form ("basicSettingsInfo", "userBasicSettingsInfo").
*/
QJsonObject ProjectSettingHelper::SaveBasicSettingsInfoJsonObj(const BasicSettingsInfo& info)
{
    QJsonObject s;
    writeBasic(s, info);
    return s;
}

/*!
  Replaces the decimals list of \a info by "DecimalReferUnit" of the
  "BasicSettings" section of \a obj (or of \a obj itself); other fields stay.
  A missing key gives an empty list.
*/
void ProjectSettingHelper::LoadDecimalInfo(const QJsonObject& obj, BasicSettingsInfo& info)
{
    const QJsonObject s = sectionOf(obj, QStringLiteral("BasicSettings"));
    fromJson(s.value(QStringLiteral("DecimalReferUnit")), info.DecimalReferUnit, Doc);
}

// ---- PanelSettings and PriceSettings -----------------------------------------

/*!
  Fills \a info from the "PanelSettings" section of \a obj (or from \a obj).
  A missing "PriceList_MarkColor7" gives "#000000|#e33f1c"; other missing
  colours give empty text.
*/
void ProjectSettingHelper::LoadPanelSettings(const QJsonObject& obj, PanelSettings& info)
{
    readPanel(sectionOf(obj, QStringLiteral("PanelSettings")), info);
}

/*!
  Writes \a info as the "PanelSettings" section of \a obj, merged.
*/
void ProjectSettingHelper::SavePanelSettings(QJsonObject& obj, const PanelSettings& info)
{
    mergeSection(obj, QStringLiteral("PanelSettings"), [&info](QJsonObject& s) { writePanel(s, info); });
}

/*!
  \a info as the flat "PanelSettings" object; also its transfer form.
*/
QJsonObject ProjectSettingHelper::SavePanelSettingsJsonObj(const PanelSettings& info)
{
    QJsonObject s;
    writePanel(s, info);
    return s;
}

/*!
  Fills \a info from the "PriceSettings" section of \a obj (or from \a obj).
*/
void ProjectSettingHelper::LoadPriceSettingsInfo(const QJsonObject& obj, PriceSettingsInfo& info)
{
    readRecord(sectionOf(obj, QStringLiteral("PriceSettings")), info, Doc);
}

/*!
  Writes \a info as the "PriceSettings" section of \a obj, merged.
*/
void ProjectSettingHelper::SavePriceSettingsInfo(QJsonObject& obj, const PriceSettingsInfo& info)
{
    saveSection(obj, QStringLiteral("PriceSettings"), info);
}

/*!
  \a info as the flat "PriceSettings" object; also its transfer form.
*/
QJsonObject ProjectSettingHelper::SavePriceSettingsInfoJsonObj(const PriceSettingsInfo& info)
{
    return toJson(info, Doc, 0).toObject();
}

// ---- SysSettings --------------------------------------------------------------

/*!
  Fills \a info from the document form: the "SysSettings" section of \a obj
  (or \a obj itself), keys "BlockXMListSelected" ... "QuickMenuItems".
  Fields without a document key ("bQueryGRXMUseZj", "bSyncGlj") stay. A
  sealed "Password" (written by SaveSysSettingInfoToJson) is opened with the
  user's key; one that does not open gives empty text with a warning. The
  older forms (clear text, "enc:" scrambled) still read.
*/
void ProjectSettingHelper::ReadJsonSysSettingInfo(const QJsonObject& obj, SysSettingInfo& info)
{
    readSys(sectionOf(obj, QStringLiteral("SysSettings")), info, Doc);
}

/*!
  Writes \a info in the document form as the "SysSettings" section of \a obj,
  merged. The password is never written in clear: "Password" holds it sealed
  with the user's key (see the key file of the store) when "SavePassword" is
  set, and empty text otherwise.
*/
void ProjectSettingHelper::SaveSysSettingInfoToJson(QJsonObject& obj, const SysSettingInfo& info)
{
    mergeSection(obj, QStringLiteral("SysSettings"), [&info](QJsonObject& s) { writeSys(s, info, Doc); });
}

/*!
  Fills \a info from its transfer form \a obj ("bBlockXmAndDe" ...
  "listQuickMenuItemsState" as {"key", "value"} objects).
*/
void ProjectSettingHelper::LoadSysSettingInfo(const QJsonObject& obj, SysSettingInfo& info)
{
    readSys(obj, info, Xfer);
}

/*!
  \a info in the transfer form.
*/
QJsonObject ProjectSettingHelper::SaveSysSettingInfoObj(const SysSettingInfo& info)
{
    QJsonObject o;
    writeSys(o, info, Xfer);
    return o;
}

// ---- GlobalSettingsInfo -------------------------------------------------------

/*!
  Fills \a info from its transfer form \a obj. "pTabIndex" keys that are not
  decimal integers are skipped.
*/
void ProjectSettingHelper::LoadGlobalSettingsInfo(const QJsonObject& obj, GlobalSettingsInfo& info)
{
    readRecord(obj, info, Xfer);
}

/*!
  \a info in the transfer form.
*/
QJsonObject ProjectSettingHelper::SaveGlobalSettingsInfoObj(const GlobalSettingsInfo& info)
{
    return toJson(info, Xfer, 0).toObject();
}

// ---- Pricing models --------------------------------------------------------------

/*!
  Replaces \a map by the models of the array "PricingModel" of \a doc, keyed
  by "ModeName". A model already in \a map under the same name is the start
  of its entry, so its kept fields survive when their keys are missing.
  Elements that are not objects are skipped; a missing array empties \a map.
  Each model's composite-price templates are put in the order of
  sortZhdjjsmbInfoList().
*/
void ProjectSettingHelper::LoadPricingModelInfo(const QJsonObject& doc, PricingModelMap& map)
{
    loadKeyed(doc.value(QStringLiteral("PricingModel")).toArray(), map, Doc, kModelName);
}

/*!
  Writes \a map as the array "PricingModel" of \a doc, in name order.
*/
void ProjectSettingHelper::SavePricingModelInfo(QJsonObject& doc, const PricingModelMap& map)
{
    doc.insert(QStringLiteral("PricingModel"), saveKeyed(map, Doc));
}

/*!
  The same as LoadPricingModelInfo (it reads "PricingModel" too).
*/
void ProjectSettingHelper::LoadJLPricingModelInfo(const QJsonObject& doc, PricingModelMap& map)
{
    LoadPricingModelInfo(doc, map);
}

/*!
  Writes \a map as the array "JLPricingModel" of \a doc, in the document form.
*/
void ProjectSettingHelper::SaveJLPricingModelInfo(QJsonObject& doc, const PricingModelMap& map)
{
    doc.insert(QStringLiteral("JLPricingModel"), saveKeyed(map, Doc));
}

/*!
  Replaces \a map by the models of the transfer array \a arr
  ("mapPricingModel" of one mode), keyed by "strModeName"; as
  LoadPricingModelInfo.
*/
void ProjectSettingHelper::LoadMapPricingModel(const QJsonArray& arr, PricingModelMap& map)
{
    loadKeyed(arr, map, Xfer, kModelName);
}

/*!
  \a map as a transfer array, in name order.
*/
QJsonArray ProjectSettingHelper::SaveMapPricingModelObj(const PricingModelMap& map)
{
    return saveKeyed(map, Xfer);
}

// ---- Template configuration --------------------------------------------------

/*!
  Fills \a info from the "templateConfigInfo" section of \a obj (or \a obj).
*/
void ProjectSettingHelper::LoadTemplateConfigInfo(const QJsonObject& obj, TemplateConfigInfo& info)
{
    readRecord(sectionOf(obj, QStringLiteral("templateConfigInfo")), info, Doc);
}

/*!
  Writes \a info as the "templateConfigInfo" section of \a obj, merged. The
  lists "mDwgclxList", "mZylxList" and "zcbAwfhgListTemplateInfo" hold only
  "UnitEngType" and "ExpenseSumTemp" of each entry.
*/
void ProjectSettingHelper::SaveTemplateConfigInfo(QJsonObject& obj, const TemplateConfigInfo& info)
{
    saveSection(obj, QStringLiteral("templateConfigInfo"), info);
}

/*!
  \a info as the flat "templateConfigInfo" object; also its transfer form.
*/
QJsonObject ProjectSettingHelper::SaveTemplateConfigInfoObj(const TemplateConfigInfo& info)
{
    return toJson(info, Doc, 0).toObject();
}

// ---- Tax templates ---------------------------------------------------------------

/*!
  Fills \a list from the document arrays "GeneralTaxTemplate" (type 0),
  "SimpleTaxTemplate" (1) and "BusinessTaxTemplate" (2) of \a doc. The list
  holds one entry per type, in that order (missing entries are added); an
  array that is missing leaves its entry's templates as they were. Entries
  of other types follow unchanged.
*/
void ProjectSettingHelper::LoadProTaxTemplateInfo(const QJsonObject& doc, QList<ProTaxTemplateInfo>& list)
{
    QList<ProTaxTemplateInfo> result;
    for (int type = PTT_General; type <= PTT_Business; ++type) {
        ProTaxTemplateInfo entry;
        entry.eProTaxType = type;
        for (const ProTaxTemplateInfo& old : qAsConst(list)) {
            if (old.eProTaxType == type) {
                entry = old;
                break;
            }
        }
        const auto it = doc.constFind(QLatin1String(kTaxArrays[type]));
        if (it != doc.constEnd())
            LoadTaxTemplateInfoFromArr(it->toArray(), entry.listTaxTmeplateInfo);
        result.append(entry);
    }
    for (const ProTaxTemplateInfo& old : qAsConst(list)) {
        if (old.eProTaxType < PTT_General || old.eProTaxType > PTT_Business)
            result.append(old);
    }
    list = result;
}

/*!
  Writes each entry of \a list whose type is 0, 1 or 2 as its document array
  of \a doc; arrays of types the list lacks are left as they are.
*/
void ProjectSettingHelper::SaveProTaxTemplateInfo(QJsonObject& doc, const QList<ProTaxTemplateInfo>& list)
{
    for (const ProTaxTemplateInfo& entry : list) {
        if (entry.eProTaxType < PTT_General || entry.eProTaxType > PTT_Business)
            continue;
        doc.insert(QLatin1String(kTaxArrays[entry.eProTaxType]), toJson(entry.listTaxTmeplateInfo, Doc, 0));
    }
}

/*!
  Replaces \a list by the templates of the document array \a arr.
*/
void ProjectSettingHelper::LoadTaxTemplateInfoFromArr(const QJsonArray& arr, QList<TaxTemplateInfo>& list)
{
    fromJson(arr, list, Doc);
}

/*!
  Replaces \a list by the transfer array \a arr ("listProTaxTemplateInfo").
*/
void ProjectSettingHelper::LoadProTaxTemplateInfoList(const QJsonArray& arr, QList<ProTaxTemplateInfo>& list)
{
    fromJson(arr, list, Xfer);
}

/*!
  \a list as the transfer array "listProTaxTemplateInfo".
*/
QJsonArray ProjectSettingHelper::SaveProTaxTemplateInfoListObj(const QList<ProTaxTemplateInfo>& list)
{
    return toJson(list, Xfer, 0).toArray();
}

// ---- New-project defaults ------------------------------------------------------

/*!
  Fills \a info from the "CreateProjectDefault" section of \a obj (or \a obj).
*/
void ProjectSettingHelper::LoadCreateProTemplate(const QJsonObject& obj, CreateProTemplate& info)
{
    readRecord(sectionOf(obj, QStringLiteral("CreateProjectDefault")), info, Doc);
}

/*!
  Writes \a info as the "CreateProjectDefault" section of \a obj, merged.
*/
void ProjectSettingHelper::SaveCreateProTemplate(QJsonObject& obj, const CreateProTemplate& info)
{
    saveSection(obj, QStringLiteral("CreateProjectDefault"), info);
}

/*!
  \a info as the flat "CreateProjectDefault" object; also its transfer form
  ("createProTemplate").
*/
QJsonObject ProjectSettingHelper::SaveCreateProTemplateJsonObj(const CreateProTemplate& info)
{
    return toJson(info, Doc, 0).toObject();
}

// ---- Regulation documents --------------------------------------------------------

/*!
  Replaces \a map by the regulation documents of the array "WenHaoItems" of
  \a doc, keyed by "WhMc". "DeCsTz", "ZzsTz" and "ClCs" are each read only
  when present; otherwise an entry of the same name already in \a map keeps
  its values.
*/
void ProjectSettingHelper::LoadWHContent(const QJsonObject& doc, WhContentMap& map)
{
    loadKeyed(doc.value(QStringLiteral("WenHaoItems")).toArray(), map, Doc, kWhName);
}

/*!
  Writes \a map as the array "WenHaoItems" of \a doc, in name order.
*/
void ProjectSettingHelper::SaveWHContent(QJsonObject& doc, const WhContentMap& map)
{
    doc.insert(QStringLiteral("WenHaoItems"), saveKeyed(map, Doc));
}

/*!
  Replaces \a map by the transfer array \a arr ("mapWhContent"), keyed by "strCode".
*/
void ProjectSettingHelper::LoadMapWhContent(const QJsonArray& arr, WhContentMap& map)
{
    loadKeyed(arr, map, Xfer, kWhName);
}

/*!
  \a map as the transfer array "mapWhContent".
*/
QJsonArray ProjectSettingHelper::SaveMapWhContentObj(const WhContentMap& map)
{
    return saveKeyed(map, Xfer);
}

// ---- Works types and data definitions ------------------------------------------

/*!
  Replaces \a list by the works types of the transfer array \a arr. The
  list owns its elements: the old ones are deleted.
*/
void ProjectSettingHelper::LoadListWorksType(const QJsonArray& arr, QList<PrjDBDef::WorksType*>& list)
{
    loadOwned(arr, list);
}

/*!
  \a list as a transfer array of works types.
*/
QJsonArray ProjectSettingHelper::SaveListWorksTypeObj(const QList<PrjDBDef::WorksType*>& list)
{
    return saveOwned(list);
}

/*!
  Replaces \a list by the definitions of the transfer array \a arr. The list
  owns its elements: the old ones are deleted.
*/
void ProjectSettingHelper::LoadListProjectDataDef(const QJsonArray& arr, QList<PrjDBDef::ProjectDataDef*>& list)
{
    loadOwned(arr, list);
}

/*!
  \a list as a transfer array of definitions.
*/
QJsonArray ProjectSettingHelper::SaveListProjectDataDefObj(const QList<PrjDBDef::ProjectDataDef*>& list)
{
    return saveOwned(list);
}

// ---- Area template list and schemes -------------------------------------------

/*!
  The area template list of \a obj: "jl_moban", an array of groups
  {"jl_moban_name", "list": [{"moBanName", "path", "yiJu", "shuoMing"}]},
  as a map from group name to templates. Empty when the array is missing.
*/
ProjectSettingHelper::MoBanMap ProjectSettingHelper::LoadMoBanList(const QJsonObject& obj)
{
    MoBanMap map;
    const QJsonArray groups = obj.value(QStringLiteral("jl_moban")).toArray();
    for (const QJsonValue& g : groups) {
        const QJsonObject group = g.toObject();
        QList<JLTaxTemplateInfo> templates;
        fromJson(group.value(QStringLiteral("list")), templates, Doc);
        map.insert(group.value(QStringLiteral("jl_moban_name")).toString(), templates);
    }
    return map;
}

/*!
  \a map as {"jl_moban": [...]}, the shape LoadMoBanList reads.
*/
QJsonObject ProjectSettingHelper::SaveMoBanList(const MoBanMap& map)
{
    QJsonArray groups;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QJsonObject group;
        group.insert(QStringLiteral("jl_moban_name"), it.key());
        group.insert(QStringLiteral("list"), toJson(it.value(), Doc, 0));
        groups.append(group);
    }
    QJsonObject obj;
    obj.insert(QStringLiteral("jl_moban"), groups);
    return obj;
}

/*!
  The scheme list \a list as the transfer array "listDeztxsDbData".
*/
QJsonArray ProjectSettingHelper::LoadListDeztxsDbDataObj(const QList<FaDataStruct>& list)
{
    return toJson(list, Xfer, 0).toArray();
}

/*!
  Replaces \a list by the schemes of the transfer array \a arr.
*/
void ProjectSettingHelper::SaveListDeztxsDbData(const QJsonArray& arr, QList<FaDataStruct>& list)
{
    fromJson(arr, list, Xfer);
}

// ---- Generic converters ------------------------------------------------------------

/*!
  The members of \a obj as text: strings as they are, numbers and booleans
  in their usual text form, arrays and objects as empty text.
*/
QHash<QString, QString> ProjectSettingHelper::jsonToHashStr(const QJsonObject& obj)
{
    return textMapFromJson<QHash<QString, QString>>(obj);
}

QJsonObject ProjectSettingHelper::hashStrToJson(const QHash<QString, QString>& hash)
{
    return textMapToJson(hash);
}

/*!
  The members of \a obj as text, as jsonToHashStr, in an ordered map.
*/
QMap<QString, QString> ProjectSettingHelper::jsonToMapStr(const QJsonObject& obj)
{
    return textMapFromJson<QMap<QString, QString>>(obj);
}

QJsonObject ProjectSettingHelper::mapStrToJson(const QMap<QString, QString>& map)
{
    return textMapToJson(map);
}

/*!
  Pairs from an array of {"key": text, "value": bool}; other elements give
  an empty name and false.
*/
QList<QuickMenuItemState> ProjectSettingHelper::jsonToListPair(const QJsonArray& arr)
{
    return pairsFromJson(arr, QStringLiteral("key"), QStringLiteral("value"));
}

QJsonArray ProjectSettingHelper::listPairToJson(const QList<QuickMenuItemState>& list)
{
    return pairsToJson(list, QStringLiteral("key"), QStringLiteral("value"));
}

/*!
  A map from each member of \a obj to its array of flat objects, each object
  one map of text to value. Members that are not arrays give empty lists.
*/
CloudGcCheckedMap ProjectSettingHelper::jsonToMapY(const QJsonObject& obj)
{
    CloudGcCheckedMap map;
    for (auto it = obj.constBegin(); it != obj.constEnd(); ++it) {
        QList<QVariantMap> rows;
        const QJsonArray arr = it->toArray();
        for (const QJsonValue& e : arr)
            rows.append(e.toObject().toVariantMap());
        map.insert(it.key(), rows);
    }
    return map;
}

QJsonObject ProjectSettingHelper::mapYToJson(const CloudGcCheckedMap& map)
{
    QJsonObject obj;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        QJsonArray arr;
        for (const QVariantMap& row : it.value())
            arr.append(QJsonObject::fromVariantMap(row));
        obj.insert(it.key(), arr);
    }
    return obj;
}

// ---- Composite unit-price templates ------------------------------------------------

/*!
  \a list reordered by template name into seven groups, keeping the order
  within each group: names starting with "2025" without "机械台班", then
  with it; the same two for "2020"; the same two for "其他"; then the rest.
*/
QList<PricingModelZhdjmbInfo> ProjectSettingHelper::sortZhdjjsmbInfoList(const QList<PricingModelZhdjmbInfo>& list)
{
    static const QString prefixes[3] = {QStringLiteral("2025"), QStringLiteral("2020"), QStringLiteral("其他")};
    static const QString machine = QStringLiteral("机械台班");
    QList<PricingModelZhdjmbInfo> groups[7];
    for (const PricingModelZhdjmbInfo& item : list) {
        int group = 6;
        for (int p = 0; p < 3; ++p) {
            if (item.mb.startsWith(prefixes[p])) {
                group = 2 * p + (item.mb.contains(machine) ? 1 : 0);
                break;
            }
        }
        groups[group].append(item);
    }
    QList<PricingModelZhdjmbInfo> sorted;
    for (const auto& g : groups)
        sorted.append(g);
    return sorted;
}

// ---- Field-value files ---------------------------------------------------------

/*!
  Reads the field-value file at \a path and appends its records to \a list;
  returns how many were appended. 0 when the file does not exist or cannot
  be opened. A record cut short ends the reading: the records before it
  stay, and a warning names the file.
*/
int ProjectSettingHelper::ReadContents(const QString& path, QList<FieldValueContent>& list)
{
    QFile file(path);
    if (!file.exists())
        return 0;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSettingHelper) << "cannot open field value file" << path << file.errorString();
        return 0;
    }
    QDataStream stream(&file);
    int count = 0;
    while (!stream.atEnd()) {
        FieldValueContent record;
        if (!record.ReadFormStream(stream)) {
            qCWarning(lcSettingHelper) << "field value file" << path << "ends inside record" << count + 1;
            break;
        }
        list.append(record);
        ++count;
    }
    return count;
}
