// pricer: a small desktop host of SharedInterface, the main window of the
// pricing application in miniature. It runs in an application directory (the
// folder it is in), e.g. one written by `sitool sample-install`, with the
// service library, the reference services and the companion programs beside
// it. A project file given as argument is opened at start.

#include "ControlMap.h"
#include "PricerWindow.h"

#include "Communication/Communication.h"
#include "SystemHelper/SystemHelper.h"
#include "logging/LogManagement.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pricer"));
    // The version loads the service library and reads the log switches.
    LogManagement::SetVer(QStringLiteral("pricer1.0"));
    // Made first on the main thread: its timers and idle checker live there.
    SystemHelper::instance();

    PricerWindow window;
    Communication::GetInstance()->SetMainWindow(&window);
    ControlMap map;
    window.resize(1100, 640);
    window.show();
    const QStringList args = app.arguments();
    if (args.size() > 1)
        QTimer::singleShot(0, &window, [&window, &args] { window.openProjectFile(args.at(1)); });
    const int rc = app.exec();
    std::printf("pricer: closed\n");
    return rc;
}
