#pragma once
// State shared by DBOper and SQLDBPool: the registry of held connections and
// the pool of connection names. Internal to the library.

#include <QHash>
#include <QMap>
#include <QRecursiveMutex>
#include <QString>

#include <map>
#include <memory>

class DBUtil;

namespace DBM {

struct DBRegistryState
{
    // Guards everything below; taken by every DBOper and SQLDBPool entry
    // (recursive: the entries call one another).
    QRecursiveMutex mutex;
    // Connection name -> held object (owned here).
    std::map<QString, std::unique_ptr<DBUtil>> registry;
    // Resolved path -> (connection name -> held).
    QMap<QString, QMap<QString, bool>> pool;
    // Connection name -> resolved path.
    QHash<QString, QString> nameToPath;
};

// The one state of the process.
DBRegistryState& dbRegistry();

} // namespace DBM
