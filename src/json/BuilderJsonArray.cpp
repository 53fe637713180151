#include "json/BuilderJsonArray.h"

#include "json/BuilderJsonObject.h"

#include <QMutex>

namespace QtJson {

QQueue<BuilderJsonArray*> BuilderJsonArray::created_list;

namespace {
// The queue is process-wide; the lock keeps it whole when builders are used
// on several threads.
QMutex& arrayQueueLock()
{
    static QMutex lock;
    return lock;
}
} // namespace

void BuilderJsonArray::handOver(BuilderJsonArray* builder)
{
    QMutexLocker locker(&arrayQueueLock());
    if (!created_list.contains(builder)) // a second hand-over must not free it twice
        created_list.enqueue(builder);
}

void BuilderJsonArray::releaseHandedOver()
{
    QQueue<BuilderJsonArray*> released;
    {
        QMutexLocker locker(&arrayQueueLock());
        released.swap(created_list);
    }
    while (!released.isEmpty())
        delete released.dequeue();
}

/*!
  An empty array builder. Frees every array builder handed over so far.
*/
BuilderJsonArray::BuilderJsonArray()
{
    releaseHandedOver();
}

/*!
  A builder holding a copy of \a list. Frees every array builder handed over
  so far.
*/
BuilderJsonArray::BuilderJsonArray(QList<QVariant>& list)
    : BuilderJsonArray()
{
    m_array = list;
}

BuilderJsonArray::BuilderJsonArray(const BuilderJsonArray& other)
    : m_array(other.m_array)
{
}

BuilderJsonArray::BuilderJsonArray(BuilderJsonArray&& other) noexcept
    : m_array(std::move(other.m_array))
{
}

BuilderJsonArray::~BuilderJsonArray() = default;

BuilderJsonArray& BuilderJsonArray::operator=(const BuilderJsonArray& other) = default;

BuilderJsonArray& BuilderJsonArray::operator=(BuilderJsonArray&& other) noexcept
{
    m_array = std::move(other.m_array);
    return *this;
}

/*!
  Appends \a value. Returns this builder.
*/
BuilderJsonArray* BuilderJsonArray::add(const QVariant& value)
{
    m_array.append(value);
    return this;
}

/*!
  Appends the array that \a child holds and hands \a child over (it is freed
  later). A null \a child appends JSON null. Returns this builder.
*/
BuilderJsonArray* BuilderJsonArray::add(BuilderJsonArray* child)
{
    if (!child) {
        m_array.append(QVariant());
        return this;
    }
    m_array.append(QVariant(child->m_array));
    handOver(child);
    return this;
}

/*!
  Appends the object that \a child holds and hands \a child over (it is freed
  later). A null \a child appends JSON null. Returns this builder.
*/
BuilderJsonArray* BuilderJsonArray::add(BuilderJsonObject* child)
{
    if (!child) {
        m_array.append(QVariant());
        return this;
    }
    m_array.append(QVariant(child->m_object));
    BuilderJsonObject::handOver(child);
    return this;
}

/*!
  Returns a copy of the array held and hands this builder over: it stays
  valid until the next array builder is constructed.
*/
QList<QVariant> BuilderJsonArray::create()
{
    QList<QVariant> result = m_array;
    handOver(this);
    return result;
}

} // namespace QtJson
