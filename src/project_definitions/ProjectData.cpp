#include "project_definitions/ProjectData.h"

ProjectData::ProjectData(QObject* parent)
    : PrjDBDef::ProjectDataDef(parent)
{
}

ProjectData::~ProjectData() = default;

namespace {

QList<PrjDBDef::ProjectDataDef*> ofType(const QList<PrjDBDef::ProjectDataDef*>& defs, int type)
{
    QList<PrjDBDef::ProjectDataDef*> result;
    for (PrjDBDef::ProjectDataDef* def : defs) {
        if (def && def->mDbType == type)
            result.append(def);
    }
    return result;
}

} // namespace

/*!
  The bill databases ("XM", type 1) among \a defs, as pointers into that list.
*/
QList<PrjDBDef::ProjectDataDef*> ProjectData::GetProjectQdKuInfo(const QList<PrjDBDef::ProjectDataDef*>& defs)
{
    return ofType(defs, PrjDBDef::ProjectDataDef::DbXm);
}

/*!
  The norm databases ("DE", type 2) among \a defs, as pointers into that list.
*/
QList<PrjDBDef::ProjectDataDef*> ProjectData::GetProjectDeKuInfo(const QList<PrjDBDef::ProjectDataDef*>& defs)
{
    return ofType(defs, PrjDBDef::ProjectDataDef::DbDe);
}
