#pragma once

#include "project_definitions/ProjectDataDef.h"

#include <QList>

/**
 * A project database definition as the pricing screens use it. Adds no
 * fields to PrjDBDef::ProjectDataDef; its static helpers pick the bill and
 * norm databases out of a definitions list.
 */
class SHAREDINTERFACE_EXPORT ProjectData : public PrjDBDef::ProjectDataDef
{
    Q_OBJECT
public:
    /// An empty definition owned by parent.
    explicit ProjectData(QObject* parent = nullptr);
    ~ProjectData() override;

    /// The definitions of type 1 (bill databases) in \a defs, in order; the list keeps ownership.
    static QList<PrjDBDef::ProjectDataDef*> GetProjectQdKuInfo(const QList<PrjDBDef::ProjectDataDef*>& defs);
    /// The definitions of type 2 (norm databases) in \a defs, in order; the list keeps ownership.
    static QList<PrjDBDef::ProjectDataDef*> GetProjectDeKuInfo(const QList<PrjDBDef::ProjectDataDef*>& defs);
};
