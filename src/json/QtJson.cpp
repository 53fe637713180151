#include "json/QtJson.h"

namespace QtJson {

/*!
  A new, empty object builder on the heap; constructing it frees the object
  builders handed over so far. Hand it over (set(), add(), create()) instead
  of deleting it.
*/
BuilderJsonObject* objectBuilder()
{
    return new BuilderJsonObject();
}

/*!
  A new object builder on the heap holding a copy of \a map.
*/
BuilderJsonObject* objectBuilder2(QMap<QString, QVariant>& map)
{
    return new BuilderJsonObject(map);
}

/*!
  A new, empty array builder on the heap; constructing it frees the array
  builders handed over so far.
*/
BuilderJsonArray* arrayBuilder()
{
    return new BuilderJsonArray();
}

/*!
  A new array builder on the heap holding a copy of \a list.
*/
BuilderJsonArray* arrayBuilder2(QList<QVariant>& list)
{
    return new BuilderJsonArray(list);
}

} // namespace QtJson
