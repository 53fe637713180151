#pragma once

#include "sharedinterface_export.h"

#include <QList>
#include <QQueue>
#include <QVariant>

namespace QtJson {

class BuilderJsonObject;

/**
 * A fluent builder of one JSON array (a QVariantList), handed over and freed
 * as BuilderJsonObject describes: builders come from QtJson::arrayBuilder()
 * and are freed when the next array builder is default-constructed or
 * constructed from a list.
 *
 * \code
 * QVariantList l = QtJson::arrayBuilder()->add(1)->add("two")->create();
 * \endcode
 */
class SHAREDINTERFACE_EXPORT BuilderJsonArray
{
public:
    // An empty array; frees the handed-over array builders.
    BuilderJsonArray();
    // An array holding a copy of list; frees the handed-over array builders.
    explicit BuilderJsonArray(QList<QVariant>& list);
    /// @{
    /// Copy and move take the held list only and free nothing.
    BuilderJsonArray(const BuilderJsonArray& other);
    BuilderJsonArray(BuilderJsonArray&& other) noexcept;
    ~BuilderJsonArray();
    BuilderJsonArray& operator=(const BuilderJsonArray& other);
    BuilderJsonArray& operator=(BuilderJsonArray&& other) noexcept;
    /// @}

    // Appends value; returns this.
    BuilderJsonArray* add(const QVariant& value);
    // Appends the array held by child and hands child over; a null child
    // appends JSON null. Returns this.
    BuilderJsonArray* add(BuilderJsonArray* child);
    // Appends the object held by child and hands child over; a null child
    // appends JSON null. Returns this.
    BuilderJsonArray* add(BuilderJsonObject* child);
    // Hands this builder over and returns a copy of the array it holds.
    QList<QVariant> create();

private:
    friend class BuilderJsonObject;
    static void handOver(BuilderJsonArray* builder);
    static void releaseHandedOver();
    static QVariant adopt(BuilderJsonArray* child);

    QList<QVariant> m_array;
    static QQueue<BuilderJsonArray*> created_list;
};

} // namespace QtJson
