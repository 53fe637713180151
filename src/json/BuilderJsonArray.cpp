#include "json/BuilderJsonArray.h"

#include "json/BuilderJsonObject.h"
#include "json/HandOverQueue_p.h"

namespace QtJson {

QQueue<BuilderJsonArray*> BuilderJsonArray::created_list;

void BuilderJsonArray::handOver(BuilderJsonArray* builder)
{
    detail::HandOverQueue<BuilderJsonArray>::handOver(created_list, builder);
}

void BuilderJsonArray::releaseHandedOver()
{
    detail::HandOverQueue<BuilderJsonArray>::release(created_list);
}

// The value child holds, or JSON null for a null child; child is handed over.
QVariant BuilderJsonArray::adopt(BuilderJsonArray* child)
{
    if (!child)
        return QVariant();
    const QVariant held(child->m_array);
    handOver(child);
    return held;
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
    m_array.append(adopt(child));
    return this;
}

/*!
  Appends the object that \a child holds and hands \a child over (it is freed
  later). A null \a child appends JSON null. Returns this builder.
*/
BuilderJsonArray* BuilderJsonArray::add(BuilderJsonObject* child)
{
    m_array.append(BuilderJsonObject::adopt(child));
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
