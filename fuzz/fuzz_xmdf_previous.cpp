// Previous-generation definition and works-type files: streams of 16-bit
// units holding scrambled GBK strings, whose lines follow a fixed layout.
// Whatever is read must be what the current generation writes and reads back.
//
// The first byte chooses how the rest is used:
//   0  the bytes of a file, as they are;
//   1  lines of text separated by "\n", which the harness scrambles and writes
//      as a previous-generation stream (so the layout reader sees any lines).
#include "project_definitions/BoDecryption.h"
#include "project_definitions/KalDecryption.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/WorksType.h"

#include <QDataStream>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const QByteArray& content)
{
    BoDecryption& bo = *BoDecryption::getInstance();
    KalDecryption& kal = *KalDecryption::getInstance();
    QList<PrjDBDef::ProjectDataDef*> defs;
    if (bo.DataDefInfoFromBytes(content, defs)) {
        if (defs.isEmpty())
            abort();
        for (const PrjDBDef::ProjectDataDef* def : qAsConst(defs)) {
            QList<PrjDBDef::ProjectDataDef*> twin;
            if (!kal.DataDefInfoFromBytes(kal.DataDefInfoToBytes(*def), twin) || twin.size() != 1 ||
                !twin.first()->sameAs(*def))
                abort();
            qDeleteAll(twin);
        }
    } else if (!defs.isEmpty()) {
        abort();
    }
    qDeleteAll(defs);

    QList<PrjDBDef::WorksType*> works;
    if (bo.WorksTypeFromBytes(content, works)) {
        QList<PrjDBDef::WorksType*> twin;
        if (!kal.WorksTypeFromBytes(kal.WorksTypeToBytes(works), twin) || twin.size() != works.size())
            abort();
        for (int i = 0; i < works.size(); ++i) {
            if (!twin.at(i)->sameAs(*works.at(i)))
                abort();
        }
        qDeleteAll(twin);
    } else if (!works.isEmpty()) {
        abort();
    }
    qDeleteAll(works);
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
