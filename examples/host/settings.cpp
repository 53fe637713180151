/*
 * Asks the settings store singleton about one pricing model under mode Qxys, prints its default
 * table header, then prints the bill and norm libraries the store offers for Qxzcb.
 */
#include "HostSteps.h"

#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include <cstdio>

namespace host {

bool showSettingsStore(QTextStream& out)
{
    // The store loads the installation's option documents and data
    // definitions once, on first use, and answers lookups from memory.
    ProjectSettingHelper* store = ProjectSettingHelper::GetProjectSettingHelper();
    // A null singleton ends the step before any lookup.
    if (!store) {
        std::fprintf(stderr, "sihost: the settings store could not be loaded\n");
        return false;
    }
    const QString model = QStringLiteral("24清单计价(2020定额)一般计税");
    const QString mode = QStringLiteral("Qxys");
    ProjectSettingSpace::PricingModelInfo info;
    if (!store->GetJjMsInfo(model, info, mode)) {
        std::fprintf(stderr, "sihost: the store has no pricing model %s\n", qPrintable(model));
        return false;
    }
    out << "pricing model: " << model << '\n';
    out << "default table header: " << store->GetDefaultTableHeaderMbMc(model, mode) << '\n';
    QString bill;
    QString norm;
    store->CheckAndGetDefaultQdDeK(bill, norm, QStringLiteral("Qxzcb"));
    out << "libraries offered to Qxzcb: " << bill << ", " << norm << '\n';
    // Success needs a non-empty bill library. The header and norm are printed but not checked.
    return !bill.isEmpty();
}

} // namespace host
