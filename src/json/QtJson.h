#pragma once
// The QtJson namespace: JSON text to and from QVariant, and fluent builders.

#include "json/BuilderJsonArray.h"
#include "json/BuilderJsonObject.h"
#include "json/JsonParse.h"

namespace QtJson {

// A new, empty object builder on the heap (see BuilderJsonObject).
SHAREDINTERFACE_EXPORT BuilderJsonObject* objectBuilder();
// A new object builder on the heap holding a copy of map.
SHAREDINTERFACE_EXPORT BuilderJsonObject* objectBuilder2(QMap<QString, QVariant>& map);
// A new, empty array builder on the heap (see BuilderJsonArray).
SHAREDINTERFACE_EXPORT BuilderJsonArray* arrayBuilder();
// A new array builder on the heap holding a copy of list.
SHAREDINTERFACE_EXPORT BuilderJsonArray* arrayBuilder2(QList<QVariant>& list);

} // namespace QtJson
