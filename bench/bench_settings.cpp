// Construction of the settings store on the sample installation against
// QJsonDocument parsing the same documents (read from disk and parsed, nothing
// else). The store also reads two databases, the data definitions and the
// works types, and repairs and compares the documents; the target is 3x.
#include "BenchRatio.h"

#include "SampleInstallation.h"

#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The remembered-password key of this run stays in a folder of its own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // The sample installation lives in the benchmark's application directory.
    const QString dir = QCoreApplication::applicationDirPath();
    for (const char* sub : {"cfg", "DATABASE", "GCSZ", "Template", "QXYSBACK"})
        QDir(dir + QLatin1Char('/') + QLatin1String(sub)).removeRecursively();
    sitool::SampleInstallation install(dir);
    if (!install.write()) {
        std::fprintf(stderr, "cannot write the sample installation: %s\n", qPrintable(install.error()));
        return 1;
    }
    QDirIterator it(dir + QStringLiteral("/cfg"), {QStringLiteral("*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        g_documents.append(it.next());
    std::printf("%d documents\n", int(g_documents.size()));
    return bench::runWithRatios(argc, argv, {{"BM_StoreConstruction", "BM_QJsonDocumentParse", 3.0}});
}
