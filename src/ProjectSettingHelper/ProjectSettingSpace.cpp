#include "ProjectSettingHelper/ProjectSettingSpace.h"

#include "ProjectSettingHelper/ProjectSettingFields_p.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettingSpace, "ProjectSettingHelper.ProjectSettingSpace")

namespace ProjectSettingSpace {

/*!
  6 when \a cpuArchitecture contains "64" (a 64-bit processor), else 2.
*/
int DefaultMaxOpenOrCreateProjects(const QString& cpuArchitecture)
{
    return cpuArchitecture.contains(QLatin1String("64")) ? 6 : 2;
}

/*!
  The keys of the twelve default-open slots for the edition whose "AreaVer"
  is \a areaVer ("SC" before "JL" when the value holds both); unused slots
  have empty keys.
*/
QStringList MoRenDaKaiSZKeys(const QString& areaVer)
{
    if (areaVer.contains(QLatin1String("SC")))
        return {QStringLiteral("GCFX"),     QStringLiteral("SGCFX"),     QStringLiteral("GCFG"),
                QStringLiteral("SGCFG"),    QStringLiteral("USERGCFX"),  QStringLiteral("USERSGCFX"),
                QStringLiteral("USERGCFG"), QStringLiteral("USERSGCFG"), QStringLiteral("GCFZ"),
                QStringLiteral("SGCFZ"),    QStringLiteral("USERGCFZ"),  QStringLiteral("USERSGCFZ")};
    if (areaVer.contains(QLatin1String("JL")))
        return {QStringLiteral("NQS"),
                QStringLiteral("SNQS"),
                QStringLiteral("GNQS"),
                QStringLiteral("SGNQS"),
                QStringLiteral("USERNQS"),
                QStringLiteral("USERSNQS"),
                QStringLiteral("USERGNQS"),
                QStringLiteral("USERSGNQS"),
                QString(),
                QString(),
                QString(),
                QString()};
    return {QStringLiteral("VEK"),
            QStringLiteral("SVEK"),
            QString(),
            QString(),
            QStringLiteral("USERVEK"),
            QStringLiteral("USERSVEK"),
            QString(),
            QString(),
            QString(),
            QString(),
            QString(),
            QString()};
}

// Field-by-field equality from the shared field lists.
#define PS_EQ(field, doc, xfer, flags) &&field == other.field
#define PS_DEFINE_EQ(Type, LIST)                                                                                       \
    bool Type::operator==(const Type& other) const                                                                     \
    {                                                                                                                  \
        return true LIST(PS_EQ);                                                                                       \
    }

PS_DEFINE_EQ(DecimalReferUnitInfo, PS_DECIMAL_REFER_UNIT_FIELDS)
PS_DEFINE_EQ(BasicSettingsInfo, PS_BASIC_SETTINGS_FIELDS)
PS_DEFINE_EQ(PanelSettings, PS_PANEL_SETTINGS_FIELDS)
PS_DEFINE_EQ(PriceSettingsInfo, PS_PRICE_SETTINGS_FIELDS)
PS_DEFINE_EQ(SysSettingInfo, PS_SYS_SETTING_FIELDS)
PS_DEFINE_EQ(GlobalSettingsInfo, PS_GLOBAL_SETTINGS_FIELDS)
PS_DEFINE_EQ(ProFuncPageInfo, PS_PRO_FUNC_PAGE_FIELDS)
PS_DEFINE_EQ(UPTemplateConfig, PS_UP_TEMPLATE_CONFIG_FIELDS)
PS_DEFINE_EQ(PricingModelZhdjmbInfo, PS_ZHDJMB_FIELDS)
PS_DEFINE_EQ(PricingModelInfo, PS_PRICING_MODEL_FIELDS)
PS_DEFINE_EQ(TemplateMbInfo, PS_TEMPLATE_MB_FIELDS)
PS_DEFINE_EQ(TemplateConfigInfo, PS_TEMPLATE_CONFIG_FIELDS)
PS_DEFINE_EQ(TaxTemplateInfo, PS_TAX_TEMPLATE_FIELDS)
PS_DEFINE_EQ(ProTaxTemplateInfo, PS_PRO_TAX_TEMPLATE_FIELDS)
PS_DEFINE_EQ(CreateProTemplateNode, PS_CREATE_NODE_FIELDS)
PS_DEFINE_EQ(CreateProTemplate, PS_CREATE_TEMPLATE_FIELDS)
PS_DEFINE_EQ(DeCsTzInfo, PS_DECSTZ_FIELDS)
PS_DEFINE_EQ(ZzsTzInfo, PS_ZZSTZ_FIELDS)
PS_DEFINE_EQ(ClCsInfo, PS_CLCS_FIELDS)
PS_DEFINE_EQ(WhContent, PS_WH_CONTENT_FIELDS)
PS_DEFINE_EQ(RowDataStruct, PS_ROW_DATA_FIELDS)
PS_DEFINE_EQ(FaDataStruct, PS_FA_DATA_FIELDS)
PS_DEFINE_EQ(SerContentInfo, PS_SER_CONTENT_FIELDS)
PS_DEFINE_EQ(JLTaxTemplateInfo, PS_JL_TAX_TEMPLATE_FIELDS)

#define PS_COLOR_EQ(field) &&field == other.field
bool ColorSettingOfDisplayItem::operator==(const ColorSettingOfDisplayItem& other) const
{
    return true PS_COLOR_FIELDS(PS_COLOR_EQ);
}

namespace {

using ColorMember = QString ColorSettingOfDisplayItem::*;

#define PS_COLOR_PTR(field) &ColorSettingOfDisplayItem::field,
const ColorMember kColorMembers[] = {PS_COLOR_FIELDS(PS_COLOR_PTR)};
#define PS_COLOR_NAME(field) #field,
const char* const kColorKeys[] = {PS_COLOR_FIELDS(PS_COLOR_NAME)};

static_assert(sizeof(kColorMembers) / sizeof(kColorMembers[0]) == CSM_Count, "one member per colour id");

bool validColorId(ColorSettingMemberId id)
{
    return id >= 0 && id < CSM_Count;
}

} // namespace

/*!
  The colour string at position \a id (0 "PriceList_SubItems_FirstLine" to 43
  "strSys_PriceList_OperateSysTipsMarkColor"). An invalid id writes a warning
  and gives a scratch string that belongs to no member.
*/
QString& ColorSettingOfDisplayItem::member(ColorSettingMemberId id)
{
    if (!validColorId(id)) {
        qCWarning(lcSettingSpace) << "invalid colour member id" << int(id);
        static thread_local QString scratch;
        scratch.clear();
        return scratch;
    }
    return this->*kColorMembers[id];
}

/*!
  The colour string at position \a id; an empty string for an invalid id.
*/
const QString& ColorSettingOfDisplayItem::member(ColorSettingMemberId id) const
{
    if (!validColorId(id)) {
        qCWarning(lcSettingSpace) << "invalid colour member id" << int(id);
        static const QString empty;
        return empty;
    }
    return this->*kColorMembers[id];
}

/*!
  The document (and transfer) key of the colour at position \a id, e.g.
  "PriceList_MarkColor7" for 33; empty text for an invalid id.
*/
QString ColorSettingOfDisplayItem::memberKey(ColorSettingMemberId id)
{
    if (!validColorId(id))
        return QString();
    return QString::fromLatin1(kColorKeys[id]);
}

} // namespace ProjectSettingSpace
