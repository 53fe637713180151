/*
 * Loads a bill of quantities from a JSON project file and turns each item into display values
 * rounded by the current mode's basic settings. load checks every item before it touches the
 * object, so a failed load leaves path, name and items as they were. rowOf rounds the quantity
 * with quantityDecimals of the item's unit, and makes the amount from the already rounded quantity
 * and price.
 */
#include "BillProject.h"

#include "JsonAccess/JsonAccessEx.h"
#include "ProjectSettingHelper/ProjectSettingHelper.h"
#include "SharedInterface/SharedInterface.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

bool BillProject::load(const QString& file, QString& error)
{
    QJsonObject root;
    if (!JsonAccessEx::GetFileObject(file, root)) {
        error = QStringLiteral("无法读取工程文件 %1").arg(file);
        return false;
    }
    QList<BillItem> read;
    const QJsonArray rows = root.value(QStringLiteral("items")).toArray();
    for (const QJsonValue& v : rows) {
        const QJsonObject o = v.toObject();
        BillItem item;
        item.code = o.value(QStringLiteral("code")).toString();
        item.name = o.value(QStringLiteral("name")).toString();
        item.unit = o.value(QStringLiteral("unit")).toString();
        item.quantity = o.value(QStringLiteral("quantity")).toDouble();
        item.price = o.value(QStringLiteral("price")).toDouble();
        // Code and unit are required; a missing name, quantity or price gives empty text or 0. One
        // bad item rejects the whole file.
        if (item.code.isEmpty() || item.unit.isEmpty()) {
            error = QStringLiteral("工程文件 %1 的清单项缺少编码或单位").arg(file);
            return false;
        }
        read.append(item);
    }
    // An items value that is absent, not an array or empty ends here.
    if (read.isEmpty()) {
        error = QStringLiteral("工程文件 %1 没有清单").arg(file);
        return false;
    }
    path = QFileInfo(file).absoluteFilePath();
    // The document's name is used when it is a string; otherwise the file name without its last
    // suffix is used, e.g. office.v2.gcfj gives office.v2.
    name = root.value(QStringLiteral("name")).toString(QFileInfo(file).completeBaseName());
    items = read;
    return true;
}

int BillProject::quantityDecimals(const QString& unit)
{
    // The current product mode's record: the user's when the user has an
    // option document of their own.
    const ProjectSettingSpace::BasicSettingsInfo basic =
        ProjectSettingHelper::GetProjectSettingHelper()->getCurModeBasicSettings();
    for (const ProjectSettingSpace::DecimalReferUnitInfo& d : basic.DecimalReferUnit) {
        bool ok = false;
        // An entry whose QdDecimals is not an integer is skipped. The first matching entry wins.
        const int n = d.QdDecimals.toInt(&ok);
        if (d.unit == unit && ok)
            return n;
    }
    return basic.EngineeringAmountPREC;
}

BillRow BillProject::rowOf(const BillItem& item)
{
    const ProjectSettingSpace::BasicSettingsInfo basic =
        ProjectSettingHelper::GetProjectSettingHelper()->getCurModeBasicSettings();
    const int qd = quantityDecimals(item.unit);
    BillRow row;
    // Rounding goes through the service library (zTranKal.dll) beside the
    // program, as everywhere in the application.
    row.quantity = SharedInterface::Round(item.quantity, qd);
    row.quantityText = SharedInterface::Round(item.quantity, qd, basic.EngineeringAmountPREC_Fill0);
    row.price = SharedInterface::Round(item.price, basic.UnitPricePREC);
    row.priceText = SharedInterface::Round(item.price, basic.UnitPricePREC, basic.UnitPricePREC_Fill0);
    // The amount uses the rounded values. For example, 1200.5 at price 3.456 with 2 price decimals
    // becomes 1200.5 × 3.46 = 4153.73 before rounding to PricePREC. The text always keeps trailing
    // zeros.
    row.amount = SharedInterface::Round(row.quantity * row.price, basic.PricePREC);
    row.amountText = SharedInterface::Round(row.quantity * row.price, basic.PricePREC, true);
    return row;
}
