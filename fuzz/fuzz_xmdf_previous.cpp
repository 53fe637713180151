// Previous-generation definition and works-type files: streams of 16-bit
// units holding scrambled GBK strings, whose lines follow a fixed layout.
// Whatever is read must be what the current generation writes and reads back.
//
// The first byte chooses how the rest is used:
//   0  the bytes of a file, as they are;
//   1  lines of text separated by "\n", which the harness scrambles and writes
//      as a previous-generation stream (so the layout reader sees any lines).
#include "FuzzXmdfCommon.h"

#include <QDataStream>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// What the previous generation reads from content, it may read as several
// definitions.
void check(const QByteArray& content)
{
    fuzzxmdf::checkReadsBack(*BoDecryption::getInstance(), content, false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if (data[0] % 2 == 0) {
        check(rest);
        return 0;
    }
    BoDecryption& bo = *BoDecryption::getInstance();
    QByteArray stream;
    QDataStream out(&stream, QIODevice::WriteOnly);
    int key = 1;
    for (const QByteArray& line : rest.split('\n')) {
        // Lines as an older program kept them: GBK text when it is not UTF-8.
        if (!bo.WriteString(out, bo.Cl_EncryptBytes(line, key++)))
            abort(); // scrambled text is digits only
    }
    check(stream);
    return 0;
}
