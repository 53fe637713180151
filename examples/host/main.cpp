// sihost: a small host program of SharedInterface. It runs in an application
// directory (the folder it is in) and shows what the library gives a host:
// amounts, the option documents, the settings store, a library database, the
// log files, the background service, the batch service and a workbook.
// Exit code 0 when every step worked, 1 otherwise.

#include "HostSteps.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out.setCodec("UTF-8");

    struct Step
    {
        const char* name;
        bool (*run)(QTextStream&);
    };
    const Step steps[] = {
        {"amounts", host::showAmounts},
        {"option document", host::showOptionDocument},
        {"settings store", host::showSettingsStore},
        {"library database", host::showLibraryDatabase},
        {"log record", host::writeLogRecord},
        {"service command", host::sendServiceCommand},
        {"batch request", host::sendBatchRequest},
        {"workbook", host::exportWorkbook},
    };

    out << "application directory: " << QCoreApplication::applicationDirPath() << '\n';
    int failed = 0;
    for (const Step& step : steps) {
        const bool ok = step.run(out);
        out.flush();
        if (!ok) {
            std::fprintf(stderr, "sihost: %s failed\n", step.name);
            ++failed;
        }
    }
    out << (failed ? "sihost: some steps failed" : "sihost: done") << '\n';
    return failed ? 1 : 0;
}
