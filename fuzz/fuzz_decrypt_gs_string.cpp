// Length-prefixed lists read from files and other processes: the decoder must
// cope with any text, and what it decodes must encode back to the same items.
#include "SharedInterface/SharedInterface.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// One digit k, k digits of the length, the item; "0" for an empty item.
QString encode(const QStringList& items)
{
    QString out;
    for (const QString& item : items) {
        if (item.isEmpty()) {
            out += QLatin1Char('0');
            continue;
        }
        const QString length = QString::number(item.size());
        out += QString::number(length.size()) + length + item;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    QStringList items{QStringLiteral("stale")};
    const bool ok = SharedInterface::DecrtyptGsString(text, items);
    if (!ok) {
        if (!items.isEmpty())
            abort(); // a failed decode leaves no half list
        return 0;
    }
    int total = 0;
    for (const QString& item : qAsConst(items))
        total += item.size();
    if (total > text.size())
        abort();
    QStringList again;
    if (!SharedInterface::DecrtyptGsString(encode(items), again) || again != items)
        abort();
    return 0;
}
