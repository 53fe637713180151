// A second program of the installation that changes one section of the user
// settings and saves, ROUNDS times: "panel" sets the panel's
// "FloatingPosition", "price" the price settings' "ExpansionMethod", to the
// round number. Exit code 0 when every round ran.
#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const bool panel = args.at(1) == QLatin1String("panel");
    const int rounds = args.at(2).toInt();
    ProjectSettingHelper* s = ProjectSettingHelper::GetProjectSettingHelper();
    for (int i = 1; i <= rounds; ++i) {
        if (panel) {
            ProjectSettingSpace::PanelSettings p = s->GetPanelSettings();
            p.FloatingPosition = i;
            s->SetPanelSettings(p);
        } else {
            ProjectSettingSpace::PriceSettingsInfo p = s->GetPriceSettingsInfo();
            p.ExpansionMethod = i;
            s->SetPriceSettingsInfo(p);
        }
        s->SaveUserSetting();
    }
    return 0;
}
