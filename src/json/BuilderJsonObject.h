#pragma once

#include "sharedinterface_export.h"

#include <QMap>
#include <QQueue>
#include <QString>
#include <QVariant>

namespace QtJson {

class BuilderJsonArray;

/**
 * A fluent builder of one JSON object (a QVariantMap).
 *
 * Builders come from QtJson::objectBuilder() on the heap and are not deleted
 * by the caller: passing one as a child to set() or add(), or calling
 * create() on it, hands it over. Handed-over builders are freed when the next
 * builder of the same class is default-constructed or constructed from a map,
 * so they stay usable until then. A builder is handed over once; one that does
 * not live on the heap is never handed over.
 *
 * \code
 * QVariantMap m = QtJson::objectBuilder()
 *                     ->set("name", "a")
 *                     ->set("items", QtJson::arrayBuilder()->add(1)->add(2))
 *                     ->create();
 * \endcode
 */
class SHAREDINTERFACE_EXPORT BuilderJsonObject
{
public:
    // An empty object; frees the handed-over object builders.
    BuilderJsonObject();
    // An object holding a copy of map; frees the handed-over object builders.
    explicit BuilderJsonObject(QMap<QString, QVariant>& map);
    /// @{
    /// Copy and move take the held map only and free nothing.
    BuilderJsonObject(const BuilderJsonObject& other);
    BuilderJsonObject(BuilderJsonObject&& other) noexcept;
    ~BuilderJsonObject();
    BuilderJsonObject& operator=(const BuilderJsonObject& other);
    BuilderJsonObject& operator=(BuilderJsonObject&& other) noexcept;
    /// @}

    // Sets key to value (replacing an earlier value); returns this.
    BuilderJsonObject* set(const QString& key, const QVariant& value);
    // Sets key to the object held by child and hands child over; a null
    // child sets JSON null. Returns this.
    BuilderJsonObject* set(const QString& key, BuilderJsonObject* child);
    // Sets key to the array held by child and hands child over; a null child
    // sets JSON null. Returns this.
    BuilderJsonObject* set(const QString& key, BuilderJsonArray* child);
    // Hands this builder over and returns a copy of the object it holds.
    QMap<QString, QVariant> create();

private:
    friend class BuilderJsonArray;
    static void handOver(BuilderJsonObject* builder);
    static void releaseHandedOver();
    static QVariant adopt(BuilderJsonObject* child);

    QMap<QString, QVariant> m_object;
    static QQueue<BuilderJsonObject*> created_list;
};

} // namespace QtJson
