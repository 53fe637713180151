// Construction of the settings store on the sample installation against
// QJsonDocument parsing the same documents (read from disk and parsed, nothing
// else), the anchor. The store also reads two databases, the data definitions
// and the works types, and repairs and compares the documents; the target is 2.4x.
#include "BenchRatio.h"

#include "SampleInstallation.h"

#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QStringList g_documents;

void BM_StoreConstruction(benchmark::State& state)
{
    for (auto _ : state) {
        auto store = ProjectSettingHelper::NewUnsharedInstance();
        benchmark::DoNotOptimize(store.get());
    }
}
BENCHMARK(BM_StoreConstruction)->Unit(benchmark::kMillisecond);

void BM_QJsonDocumentParse(benchmark::State& state)
{
    for (auto _ : state) {
        int keys = 0;
        for (const QString& path : qAsConst(g_documents)) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                keys += QJsonDocument::fromJson(f.readAll()).object().size();
        }
        benchmark::DoNotOptimize(keys);
    }
}
BENCHMARK(BM_QJsonDocumentParse)->Unit(benchmark::kMillisecond);

} // namespace

// The benchmark runs as a copy of itself in a temporary folder holding the
// sample installation (the folder of the program is its application
// directory), so nothing is written where it was started.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    const bool help = args.contains(QStringLiteral("--help"));
    if (!help && qEnvironmentVariableIsEmpty("BENCH_SETTINGS_COPY")) {
        QTemporaryDir dir;
        if (!dir.isValid()) {
            std::fprintf(stderr, "cannot make a temporary folder: %s\n", qPrintable(dir.errorString()));
            return 1;
        }
        const QString self = QCoreApplication::applicationFilePath();
        const QString copy = dir.path() + QStringLiteral("/bench_settings");
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/zTranKal.dll"),
                    dir.path() + QStringLiteral("/zTranKal.dll"));
        sitool::SampleInstallation install(dir.path());
        if (!QFile::copy(self, copy) || !install.write()) {
            std::fprintf(stderr, "cannot write the sample installation into %s: %s\n", qPrintable(dir.path()),
                         qPrintable(install.error()));
            return 1;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BENCH_SETTINGS_COPY"), QStringLiteral("1"));
        // The remembered-password key of this run stays in the temporary folder too.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
        child.setProcessEnvironment(env);
        child.start(copy, args.mid(1));
        if (!child.waitForStarted(30000) || !child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
            std::fprintf(stderr, "the benchmark in %s did not run to its end\n", qPrintable(dir.path()));
            return 1;
        }
        return child.exitCode();
    }
    const QString dir = QCoreApplication::applicationDirPath();
    QDirIterator it(dir + QStringLiteral("/cfg"), {QStringLiteral("*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        g_documents.append(it.next());
    if (!help)
        std::printf("%d documents\n", int(g_documents.size()));
    return bench::runWithRatios(argc, argv, {{"BM_StoreConstruction", "BM_QJsonDocumentParse", 2.4}});
}
