// INI files from anywhere: IniFileReader and IniParser must read any bytes,
// their lookups must agree with what they list, and what IniParser writes
// must read back the same from the second round on.
#include "IniParser/IniFileReader.h"
#include "IniParser/IniParser.h"

#include "FuzzTempDir.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Every run puts its files in the directory fuzztmp::dir gives for this name, and the fixed file
// names used below are truncated and rewritten on each run.
QTemporaryDir& dir()
{
    return fuzztmp::dir(QStringLiteral("fuzz_ini"));
}

// Succeeds only when the file opens and the whole input lands in it; a short write counts as
// failure, so the harness aborts rather than parse a partial file.
bool writeBytes(const QString& path, const char* data, size_t size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data, qint64(size)) == qint64(size);
}

// Keeps only each section's values map, keyed by section name, so two parsers are compared on
// sections, keys and values alone.
QMap<QString, QMap<QString, QString>> flatten(const IniParser& ini)
{
    QMap<QString, QMap<QString, QString>> m;
    const QMap<QString, SubNode> sections = ini.getResultMap();
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        m.insert(it.key(), it->values);
    return m;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = dir().filePath(QStringLiteral("in.ini"));
    if (!writeBytes(path, reinterpret_cast<const char*>(data), size))
        abort();

    const IniFileReader reader(path);
    const QStringList sections = reader.GetSections();
    // A name listed twice makes the set smaller than the list.
    if (QSet<QString>(sections.cbegin(), sections.cend()).size() != sections.size())
        abort(); // repeated sections are merged
    for (const QString& s : sections) {
        const QVector<IniFileReader::KeyValue>* pairs = reader.GetSection(s);
        const QStringList keys = reader.GetKeys(s);
        // Each listed section must resolve and hold one key per pair; a null pointer or a count
        // mismatch aborts.
        if (!pairs || pairs->size() != keys.size())
            abort();
        for (const IniFileReader::KeyValue& kv : *pairs) {
            QString value;
            if (!reader.TryGetValue(s, kv.first, value))
                abort();
            if (kv.first != kv.first.trimmed() || kv.second != kv.second.trimmed())
                abort();
        }
    }

    IniParser first;
    // ReadINI and WriteINI report success as 1, and any input bytes must be accepted.
    if (first.ReadINI(path) != 1)
        abort();
    const QString out1 = dir().filePath(QStringLiteral("out1.ini"));
    const QString out2 = dir().filePath(QStringLiteral("out2.ini"));
    if (first.WriteINI(out1) != 1)
        abort();
    IniParser second;
    if (second.ReadINI(out1) != 1 || second.WriteINI(out2) != 1)
        abort();
    IniParser third;
    // The first write only has to read back; equality starts with out1 against out2, since the
    // first parse may normalise the raw input.
    if (third.ReadINI(out2) != 1 || flatten(third) != flatten(second))
        abort();
    return 0;
}
