// QtJson::JsonParse against Qt's own path to the same QVariant, on a settings
// document of about 1 MB, with RapidJSON parsing the same bytes as the floor.
#include "BenchRatio.h"

#include "json/QtJson.h"

#include <QJsonDocument>
#include <QString>
#include <QVariant>

#include <rapidjson/document.h>

namespace {

// A settings document shaped like the application's option files: pricing
// models per product mode, tax templates with rates, display settings and
// column layouts, with Chinese and ASCII text, integers, decimals and flags.
QVariantMap makeSettings()
{
    // The document holds 4 modes of 60 models, each with 12 tax entries (4 × 60 × 12 = 2880 tax
    // maps), plus 200 display columns; together they make the bytes the benchmarks parse.
    QVariantMap root;
    const QStringList modes{"Qxys", "Qxjs", "Qxzcb", "Qxqgc"};
    for (const QString& mode : modes) {
        QVariantList models;
        for (int m = 0; m < 60; ++m) {
            QVariantMap model;
            model.insert("Id", m + 1);
            model.insert("Name", QString::fromUtf8("计价模式%1-一般计税法").arg(m));
            // The code is zero-padded to four digits, so mode "Qxys" with m = 7 gives "Qxys-0007".
            model.insert("Code", QStringLiteral("%1-%2").arg(mode).arg(m, 4, 10, QLatin1Char('0')));
            model.insert("Enabled", m % 3 != 0);
            model.insert("Decimals", m % 5);
            // This yields fractional values such as 0.09 + 59 × 0.0025 = 0.2375 for the last
            // model, so number parsing covers decimals as well as integers.
            model.insert("Rate", 0.09 + m * 0.0025);
            QVariantList taxes;
            for (int t = 0; t < 12; ++t) {
                QVariantMap tax;
                tax.insert("FeeCode", QStringLiteral("F%1").arg(t, 3, 10, QLatin1Char('0')));
                tax.insert("FeeName", QString::fromUtf8("规费/税金项目 %1").arg(t));
                tax.insert("Base", QString::fromUtf8("分部分项工程费+措施项目费"));
                tax.insert("Percent", 3.48 + t * 0.125);
                tax.insert("Sort", t);
                tax.insert("Print", t % 2 == 0);
                taxes.append(tax);
            }
            model.insert("TaxTemplate", taxes);
            models.append(model);
        }
        root.insert(mode, QVariantMap{{"PricingModels", models}, {"Default", 1}});
    }
    QVariantMap display;
    for (int c = 0; c < 200; ++c) {
        // Zero padding keeps the map's sorted key order equal to the numeric order, Column000 to
        // Column199; each caption holds quote characters that the JSON text must escape.
        display.insert(QStringLiteral("Column%1").arg(c, 3, 10, QLatin1Char('0')),
                       QVariantMap{{"Width", 80 + c},
                                   {"Visible", c % 4 != 0},
                                   {"Caption", QString::fromUtf8("列标题\"%1\"").arg(c)},
                                   {"Align", "left"}});
    }
    root.insert("Display", display);
    root.insert("BasicSettings", QVariantMap{{"MoRenDaKaiSZ", QVariantMap{{"GCFX", "1"}, {"GCFG", "0"}}},
                                             {"Version", "2024.3.1"},
                                             {"BackupMinutes", 15}});
    return root;
}

const QVariantMap& settings()
{
    // A function-local static is built once, on first use, so building the document never falls
    // inside a timed loop.
    static const QVariantMap v = makeSettings();
    return v;
}

const QByteArray& settingsBytes()
{
    // The bytes are indented, so every parse benchmark also skips whitespace.
    static const QByteArray bytes = QJsonDocument::fromVariant(settings()).toJson(QJsonDocument::Indented);
    return bytes;
}

const QString& settingsText()
{
    // Decoding happens once here, so BM_QtJsonParse times parsing alone; BM_QtJsonParseFromBytes
    // adds the UTF-8 decode to each iteration.
    static const QString text = QString::fromUtf8(settingsBytes());
    return text;
}

void BM_QtJsonParse(benchmark::State& state)
{
    const QString& text = settingsText();
    for (auto _ : state) {
        bool ok = false;
        // DoNotOptimize keeps the compiler from dropping the parse whose result is otherwise
        // unused.
        QVariant v = QtJson::JsonParse::parse(text, ok);
        benchmark::DoNotOptimize(v);
        // On failure the benchmark is reported as an error, so its time cannot pass as a fast
        // parse.
        if (!ok)
            state.SkipWithError("parse failed");
    }
    // Throughput counts UTF-8 bytes rather than QString characters, so it compares directly with
    // the byte-based parse benchmarks.
    state.SetBytesProcessed(int64_t(state.iterations()) * settingsBytes().size());
}

// The same, starting from the file's bytes as Qt's path does.
void BM_QtJsonParseFromBytes(benchmark::State& state)
{
    const QByteArray& bytes = settingsBytes();
    for (auto _ : state) {
        bool ok = false;
        QVariant v = QtJson::JsonParse::parse(QString::fromUtf8(bytes), ok);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_QJsonDocumentParse(benchmark::State& state)
{
    const QByteArray& bytes = settingsBytes();
    for (auto _ : state) {
        // Qt's path has two timed steps: parsing into a QJsonDocument, then converting it to a
        // QVariant.
        QVariant v = QJsonDocument::fromJson(bytes).toVariant();
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_RapidJsonParse(benchmark::State& state)
{
    const QByteArray& bytes = settingsBytes();
    for (auto _ : state) {
        rapidjson::Document d;
        // A fresh Document each iteration puts its allocation inside the timing; IsObject reads
        // the result so the parse cannot be elided.
        d.Parse(bytes.constData(), size_t(bytes.size()));
        benchmark::DoNotOptimize(d.IsObject());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_QtJsonSerialize(benchmark::State& state)
{
    // The map is wrapped in a QVariant once, outside the loop, so only serializing is timed.
    const QVariant v = settings();
    for (auto _ : state) {
        QByteArray text = QtJson::JsonParse::serialize(v);
        benchmark::DoNotOptimize(text);
    }
}

void BM_QJsonDocumentSerialize(benchmark::State& state)
{
    const QVariant v = settings();
    for (auto _ : state) {
        // Compact output differs in size from the indented input, which is why no bytes-processed
        // figure is set here.
        QByteArray text = QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

BENCHMARK(BM_QtJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtJsonParseFromBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonDocumentParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtJsonSerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonDocumentSerialize)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // This first call builds the document and its bytes before any benchmark starts.
    std::printf("settings document: %d bytes\n", int(settingsBytes().size()));
    // Each entry names a benchmark and the one it is compared against; the QtJson parse is
    // compared both with Qt's path and with RapidJSON.
    return bench::runWithRatios(argc, argv,
                                {{"BM_QtJsonParse", "BM_QJsonDocumentParse", 1.0},
                                 {"BM_QtJsonParseFromBytes", "BM_QJsonDocumentParse", 1.0},
                                 {"BM_QtJsonSerialize", "BM_QJsonDocumentSerialize", 1.0},
                                 {"BM_QtJsonParse", "BM_RapidJsonParse", 10.0}});
}
