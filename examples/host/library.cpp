/*
 * Opens the MASTER library database through the DBOper registry, counts the rows of Programersys
 * and prints the first row's Name. The connection is handed back to the registry with Close on
 * both the failure path and the success path.
 */
#include "HostSteps.h"

#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"

#include <QVariant>

#include <cstdio>

namespace host {

bool showLibraryDatabase(QTextStream& out)
{
    DBOper* registry = DBOper::Instance();
    DBUtil* db = registry->MASTER();
    if (!db->IsOpen()) {
        std::fprintf(stderr, "sihost: cannot open %s\n", qPrintable(DBOper::AccessorPath(QStringLiteral("MASTER"))));
        registry->Close(db, false);
        return false;
    }
    const auto rows = db->Scans(QStringLiteral("SELECT Id, Name FROM Programersys ORDER BY Id"));
    out << "library database: MASTER, " << rows.size() << " project fields\n";
    if (!rows.isEmpty())
        out << "first project field: " << rows.first().value(QStringLiteral("Name")).toString() << '\n';
    registry->Close(db, false);
    return !rows.isEmpty();
}

} // namespace host
