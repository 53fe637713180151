#include "processes/KalSharedMemory.h"

#include <QBuffer>
#include <QDataStream>
#include <QLoggingCategory>
#include <QSharedMemory>

#include <cstring>

Q_LOGGING_CATEGORY(lcKalShm, "processes.KalSharedMemory")

/*!
  The single table, created on first use. It is destroyed when the process
  exits normally, letting go of its segments: on Linux a System V segment
  that nobody detaches would outlive the process.
*/
KalSharedMemory* KalSharedMemory::Instance()
{
    static KalSharedMemory instance;
    return &instance;
}

KalSharedMemory::KalSharedMemory() = default;

/*!
  Detaches every attached segment and deletes it.
*/
KalSharedMemory::~KalSharedMemory()
{
    for (auto& entry : m_table) {
        if (entry.second->isAttached())
            entry.second->detach();
    }
}

/*!
  Looks \a key up and returns true; nothing else happens and \a value is not
  used (see the class description).
*/
bool KalSharedMemory::Lock(const QString& key, const QVariant& value)
{
    Q_UNUSED(value)
    (void)m_table.find(key);
    return true;
}

/*!
  Looks \a key up and returns true; nothing else happens.
*/
bool KalSharedMemory::UnLock(const QString& key)
{
    (void)m_table.find(key);
    return true;
}

// Adds a segment object for key (not yet created or attached) unless there
// is one. True when the key is in the table afterwards.
bool KalSharedMemory::insertSharedMemory(QString key)
{
    if (key.isEmpty())
        return false;
    if (m_table.find(key) == m_table.end())
        m_table.emplace(key, std::unique_ptr<QSharedMemory>(new QSharedMemory(key)));
    return true;
}

// Writes value into a segment of exactly its serialised size: the old
// segment is let go and a new one created. When another process still holds
// the old one, it is attached instead and as many bytes copied as it holds.
// False when the key is not in the table or no segment can be had.
bool KalSharedMemory::writeSharedMemory(QString key, QString value)
{
    QSharedMemory* memory = getSharedMemory(key);
    if (!memory)
        return false;
    if (memory->isAttached())
        memory->detach();

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out << value;
    const QByteArray& bytes = buffer.data();

    if (!memory->create(bytes.size(), QSharedMemory::ReadWrite)) {
        if (memory->error() != QSharedMemory::AlreadyExists || !memory->attach(QSharedMemory::ReadWrite)) {
            qCDebug(lcKalShm) << "cannot create segment" << key << memory->errorString();
            return false;
        }
    }
    if (!memory->lock()) {
        qCDebug(lcKalShm) << "cannot lock segment" << key << memory->errorString();
        return false;
    }
    std::memcpy(memory->data(), bytes.constData(), size_t(qMin<qint64>(memory->size(), bytes.size())));
    memory->unlock();
    return true;
}

// The value in the key's segment; empty text when the key is not in the
// table or its segment cannot be attached or read. A segment this process
// holds already is read in place and stays attached.
QString KalSharedMemory::readSharedMemory(QString key)
{
    QSharedMemory* memory = getSharedMemory(key);
    if (!memory)
        return QString();
    const bool attachedHere = !memory->isAttached();
    if (attachedHere && !memory->attach(QSharedMemory::ReadWrite))
        return QString();
    QString value;
    if (memory->lock()) {
        QByteArray bytes(static_cast<const char*>(memory->constData()), memory->size());
        memory->unlock();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        in >> value;
        if (in.status() != QDataStream::Ok)
            value.clear();
    }
    if (attachedHere)
        memory->detach();
    return value;
}

// The segment object of key, or null.
QSharedMemory* KalSharedMemory::getSharedMemory(QString key)
{
    const auto it = m_table.find(key);
    return it == m_table.end() ? nullptr : it->second.get();
}

// Detaches and deletes the key's segment object and removes the key; false
// when the key is not in the table.
bool KalSharedMemory::deleteSharedMemory(QString key)
{
    const auto it = m_table.find(key);
    if (it == m_table.end())
        return false;
    if (it->second->isAttached())
        it->second->detach();
    m_table.erase(it);
    return true;
}
