#include "json/BuilderJsonObject.h"

#include "json/BuilderJsonArray.h"
#include "json/HandOverQueue_p.h"

namespace QtJson {

QQueue<BuilderJsonObject*> BuilderJsonObject::created_list;

void BuilderJsonObject::handOver(BuilderJsonObject* builder)
{
    detail::HandOverQueue<BuilderJsonObject>::handOver(created_list, builder);
}

void BuilderJsonObject::releaseHandedOver()
{
    detail::HandOverQueue<BuilderJsonObject>::release(created_list);
}

// The value child holds, or JSON null for a null child; child is handed over.
QVariant BuilderJsonObject::adopt(BuilderJsonObject* child)
{
    if (!child)
        return QVariant();
    const QVariant held(child->m_object);
    handOver(child);
    return held;
}

/*!
  An empty object builder. Frees every object builder handed over so far.
*/
BuilderJsonObject::BuilderJsonObject()
{
    releaseHandedOver();
}

/*!
  A builder holding a copy of \a map. Frees every object builder handed over
  so far.
*/
BuilderJsonObject::BuilderJsonObject(QMap<QString, QVariant>& map)
    : BuilderJsonObject()
{
    m_object = map;
}

BuilderJsonObject::BuilderJsonObject(const BuilderJsonObject& other)
    : m_object(other.m_object)
{
}

BuilderJsonObject::BuilderJsonObject(BuilderJsonObject&& other) noexcept
    : m_object(std::move(other.m_object))
{
}

BuilderJsonObject::~BuilderJsonObject() = default;

BuilderJsonObject& BuilderJsonObject::operator=(const BuilderJsonObject& other) = default;

BuilderJsonObject& BuilderJsonObject::operator=(BuilderJsonObject&& other) noexcept
{
    m_object = std::move(other.m_object);
    return *this;
}

/*!
  Sets \a key to \a value, replacing an earlier value. Returns this builder.
*/
BuilderJsonObject* BuilderJsonObject::set(const QString& key, const QVariant& value)
{
    m_object.insert(key, value);
    return this;
}

/*!
  Sets \a key to the object that \a child holds and hands \a child over (it
  is freed later). A null \a child sets JSON null. Returns this builder.
*/
BuilderJsonObject* BuilderJsonObject::set(const QString& key, BuilderJsonObject* child)
{
    m_object.insert(key, adopt(child));
    return this;
}

/*!
  Sets \a key to the array that \a child holds and hands \a child over (it is
  freed later). A null \a child sets JSON null. Returns this builder.
*/
BuilderJsonObject* BuilderJsonObject::set(const QString& key, BuilderJsonArray* child)
{
    m_object.insert(key, BuilderJsonArray::adopt(child));
    return this;
}

/*!
  Returns a copy of the object held and hands this builder over: it stays
  valid until the next object builder is constructed.
*/
QMap<QString, QVariant> BuilderJsonObject::create()
{
    QMap<QString, QVariant> result = m_object;
    handOver(this);
    return result;
}

} // namespace QtJson
