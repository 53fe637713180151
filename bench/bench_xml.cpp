// Parsexml XPath queries against the same queries in plain pugixml, on a
// generated document of about 10 MB (a price library: groups of items).
#include "BenchRatio.h"

#include "parsexml/parsexml.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace {

// With 200 groups of 400 items the document holds 80,000 items, coded C0 to C79999 in document
// order, so every code is unique.
constexpr int kGroups = 200;
constexpr int kItemsPerGroup = 400;

const QByteArray& documentBytes()
{
    // Built once, on first call, and shared by both parsers, so they read the same bytes.
    static const QByteArray bytes = [] {
        QByteArray xml;
        // The generated text is about 10 MB, so reserving 11 MB up front lets the appends run
        // without regrowing the buffer.
        xml.reserve(11 * 1024 * 1024);
        xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lib name=\"price library\" ver=\"3\">\n";
        int code = 0;
        for (int g = 0; g < kGroups; ++g) {
            xml += "\t<group id=\"" + QByteArray::number(g) + "\" title=\"" +
                   QString::fromUtf8("分部%1").arg(g).toUtf8() + "\">\n";
            for (int i = 0; i < kItemsPerGroup; ++i, ++code) {
                // Every code divisible by 7 is "labour" (C0, C7, C14 …) and the rest are
                // "material", so one item in seven is labour.
                xml += "\t\t<item code=\"C" + QByteArray::number(code) + "\" unit=\"m3\" kind=\"" +
                       (code % 7 == 0 ? "labour" : "material") + "\">";
                xml += "<name>" + QString::fromUtf8("材料名称%1").arg(code).toUtf8() + "</name>";
                // The price is derived from the code and always ends in .25, between 0.25 and
                // 999.25; code 7 gives 7*37 = 259, so "259.25".
                xml += "<price>" + QByteArray::number((code * 37) % 1000 + 0.25, 'f', 2) + "</price>";
                xml += "<spec>" + QString::fromUtf8("规格型号 %1×%2").arg(code % 50).arg(code % 13).toUtf8() +
                       "</spec></item>\n";
            }
            xml += "\t</group>\n";
        }
        xml += "</lib>\n";
        return xml;
    }();
    return bytes;
}

const Parsexml& parsexml()
{
    // The parsed document is created with new and never deleted, so it lives until the process
    // exits and no destructor runs at exit.
    static const Parsexml* xml = [] {
        auto* p = new Parsexml();
        p->loadString(QString::fromUtf8(documentBytes()));
        return p;
    }();
    return *xml;
}

const pugi::xml_document& plain()
{
    // Same lazy pattern as parsexml(): the first call parses the shared bytes and later calls
    // return the same document.
    static const pugi::xml_document* doc = [] {
        auto* d = new pugi::xml_document();
        d->load_buffer(documentBytes().constData(), size_t(documentBytes().size()));
        return d;
    }();
    return *doc;
}

// The queries: searches through the whole document as callers write them (a
// single item; a group's 400 items with all their attributes; element texts of
// a filtered set), and a direct path to one group's items, where the XPath
// engine has little to do and the cost is making Qt maps and strings of 400
// results (plain pugixml's std::string keeps short texts without allocating).
const char* const kFind = "//item[@code='C61234']";
// Group 137 holds codes C54800 to C55199, the 400 items whose attribute maps are built.
const char* const kGroupItems = "//group[@id='137']/item";
// Needs kind 'labour' (code divisible by 7) and a price above 990, meaning (code*37) % 1000 is at
// least 990.
const char* const kPrices = "//item[@kind='labour' and price > 990]/name";
const char* const kDirectItems = "/lib/group[@id='137']/item";

void BM_ParsexmlAttribute(benchmark::State& state)
{
    const Parsexml& xml = parsexml();
    const QString xpath = QString::fromLatin1(kFind);
    for (auto _ : state) {
        QStringList values;
        xml.queryAttribute(xpath, QStringLiteral("unit"), values);
        benchmark::DoNotOptimize(values);
    }
}

void BM_PugiAttribute(benchmark::State& state)
{
    const pugi::xml_document& doc = plain();
    for (auto _ : state) {
        std::vector<std::string> values;
        // The string overload of select_nodes compiles the XPath text again on each call, so every
        // iteration pays for parsing the query as well as running it.
        for (const pugi::xpath_node& n : doc.select_nodes(kFind))
            values.emplace_back(n.node().attribute("unit").value());
        benchmark::DoNotOptimize(values);
    }
}

// All attributes of every node xpath selects, one map per node.
void parsexmlAttributes(benchmark::State& state, const char* xpathText)
{
    const Parsexml& xml = parsexml();
    const QString xpath = QString::fromLatin1(xpathText);
    for (auto _ : state) {
        QList<QMap<QString, QString>> rows;
        xml.queryAttributes(xpath, rows);
        benchmark::DoNotOptimize(rows);
    }
}

void pugiAttributes(benchmark::State& state, const char* xpath)
{
    const pugi::xml_document& doc = plain();
    for (auto _ : state) {
        std::vector<std::map<std::string, std::string>> rows;
        for (const pugi::xpath_node& n : doc.select_nodes(xpath)) {
            std::map<std::string, std::string> row;
            // Attributes come in document order and go into a sorted map, so each row is keyed by
            // name, like the QMap rows from parsexmlAttributes.
            for (const pugi::xml_attribute& a : n.node().attributes())
                row.emplace(a.name(), a.value());
            rows.push_back(std::move(row));
        }
        benchmark::DoNotOptimize(rows);
    }
}

void BM_ParsexmlAttributes(benchmark::State& state)
{
    parsexmlAttributes(state, kGroupItems);
}

void BM_PugiAttributes(benchmark::State& state)
{
    pugiAttributes(state, kGroupItems);
}

void BM_ParsexmlElementText(benchmark::State& state)
{
    const Parsexml& xml = parsexml();
    const QString xpath = QString::fromLatin1(kPrices);
    for (auto _ : state) {
        QStringList texts;
        xml.queryElementText(xpath, texts);
        benchmark::DoNotOptimize(texts);
    }
}

void BM_PugiElementText(benchmark::State& state)
{
    const pugi::xml_document& doc = plain();
    for (auto _ : state) {
        std::vector<std::string> texts;
        for (const pugi::xpath_node& n : doc.select_nodes(kPrices))
            texts.emplace_back(n.node().text().get());
        benchmark::DoNotOptimize(texts);
    }
}

void BM_ParsexmlDirectAttributes(benchmark::State& state)
{
    parsexmlAttributes(state, kDirectItems);
}

void BM_PugiDirectAttributes(benchmark::State& state)
{
    pugiAttributes(state, kDirectItems);
}

} // namespace

// Unit only changes how times are reported; registration order is the order the benchmarks run.
BENCHMARK(BM_ParsexmlAttribute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiAttribute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsexmlAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsexmlElementText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiElementText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsexmlDirectAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiDirectAttributes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::printf("document: %d bytes\n", int(documentBytes().size()));
    // Build both documents before timing.
    QStringList check;
    // This first query builds both lazily parsed documents before any timing. Exactly one match is
    // expected because item codes are unique.
    if (!parsexml().queryAttribute(QString::fromLatin1(kFind), QStringLiteral("unit"), check) || check.size() != 1 ||
        plain().select_nodes(kFind).size() != 1) {
        std::printf("the documents did not load\n");
        return 1;
    }
    // Each row names a parsexml benchmark, its pugixml counterpart, and the number passed with
    // that pair to bench::runWithRatios.
    return bench::runWithRatios(argc, argv,
                                {{"BM_ParsexmlAttribute", "BM_PugiAttribute", 1.2},
                                 {"BM_ParsexmlAttributes", "BM_PugiAttributes", 1.2},
                                 {"BM_ParsexmlElementText", "BM_PugiElementText", 1.2},
                                 // Shown for what converting results to Qt types costs; no XPath work to compare.
                                 {"BM_ParsexmlDirectAttributes", "BM_PugiDirectAttributes", 3.0}});
}
