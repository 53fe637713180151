#pragma once

#include "sharedinterface_export.h"

#include <QString>
#include <QVariant>

#include <map>
#include <memory>

class QSharedMemory;

/**
 * A process-wide table of named Qt shared-memory segments, each holding one
 * text value written with QDataStream, readable by every process that knows
 * the key. Cross-process exclusion during each read and write is the
 * segment's own lock.
 *
 * Lock() and UnLock() are kept as they have always behaved: they look the key
 * up and return true, and change nothing. They do not lock, and they do not
 * publish the value: turning them into writers would create kernel objects
 * for callers that never expected any, and on Linux a System V segment whose
 * process dies is not removed until the machine restarts. Code that needs a
 * lock across processes uses the transaction lock of the service library
 * (TranMiUtilAction::SignalLock) or a named mutex.
 *
 * The table is meant for one thread (the main thread).
 *
 * \code
 * KalSharedMemory::Instance()->Lock("project", 1);   // true, no effect
 * \endcode
 */
class SHAREDINTERFACE_EXPORT KalSharedMemory
{
public:
    static KalSharedMemory* Instance();

    bool Lock(const QString& key, const QVariant& value);
    bool UnLock(const QString& key);

    ~KalSharedMemory();

private:
    KalSharedMemory();
    KalSharedMemory(const KalSharedMemory&) = delete;
    KalSharedMemory& operator=(const KalSharedMemory&) = delete;

    bool insertSharedMemory(QString key);
    bool writeSharedMemory(QString key, QString value);
    QString readSharedMemory(QString key);
    QSharedMemory* getSharedMemory(QString key);
    bool deleteSharedMemory(QString key);

    std::map<QString, std::unique_ptr<QSharedMemory>> m_table;

    friend struct KalSharedMemoryTest; // the tests reach the private members
};
