#pragma once
// The check shared by the fuzz targets of the definition and works-type
// readers of both file generations.

#include "project_definitions/BoDecryption.h"
#include "project_definitions/KalDecryption.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/WorksType.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>

namespace fuzzxmdf {

// Reads content with reader (of either generation) as definitions and as
// works types. A read that succeeds holds at least one definition (exactly
// one when oneDefinition), and what it holds writes in the current generation
// and reads back the same; a read that fails hands out nothing. Aborts
// otherwise.
inline void checkReadsBack(BoDecryption& reader, const QByteArray& content, bool oneDefinition)
{
    KalDecryption& kal = *KalDecryption::getInstance();
    QList<PrjDBDef::ProjectDataDef*> defs;
    if (reader.DataDefInfoFromBytes(content, defs)) {
        if (defs.isEmpty() || (oneDefinition && defs.size() != 1))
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
    if (reader.WorksTypeFromBytes(content, works)) {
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

} // namespace fuzzxmdf
