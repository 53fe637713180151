/*
 * Reads the option document at OptionConfigFilePath under the application path and prints a few of
 * its basic settings as ProjectSettingHelper parses them.
 */
#include "HostSteps.h"

#include "JsonAccess/JsonAccessEx.h"
#include "ProjectSettingHelper/ProjectSettingHelper.h"
#include "SharedInterface/SharedInterface.h"
#include "platform/zudera.h"

#include <cstdio>

namespace host {

bool showOptionDocument(QTextStream& out)
{
    const QString path = SharedInterface::GetAppPath() + QString::fromUtf8(OptionConfigFilePath);
    QJsonObject document;
    // Only a missing or unparsable file fails the step. The parsed values are printed but not
    // checked, so any values read count as success.
    if (!JsonAccessEx::GetFileObject(path, document)) {
        std::fprintf(stderr, "sihost: cannot read the option document %s\n", qPrintable(path));
        return false;
    }
    ProjectSettingSpace::BasicSettingsInfo basic;
    ProjectSettingHelper::LoadBasicSettingsInfo(document, basic);
    out << "option document: " << QString::fromUtf8(OptionConfigFilePath).mid(1) << '\n';
    out << "backup interval (minutes): " << basic.TimeInterval << '\n';
    out << "unit price decimals: " << basic.UnitPricePREC << '\n';
    out << "decimal rules: " << basic.DecimalReferUnit.size() << '\n';
    return true;
}

} // namespace host
