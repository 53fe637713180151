// JSON text from anywhere: QtJson's reader must fail cleanly on any input
// (no overflow however deep), and what it reads must write and read back.
#include "json/QtJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using QtJson::JsonParse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    bool ok = false;
    const QVariant value = JsonParse::parse(text, ok);
    if (!ok)
        return 0;

    // Everything the reader produces can be written.
    bool written = false;
    const QByteArray first = JsonParse::serialize(value, written, 0);
    if (!written || first.isNull())
        abort();
    if (JsonParse::serializeStr(JsonParse::clone(value)).toUtf8() != first)
        abort();

    // The writer's text reads back. Numbers written in exponent form without a
    // "." read back as text, so the text is stable from the second round on.
    const QVariant again = JsonParse::parse(QString::fromUtf8(first.constData(), first.size()), ok);
    if (!ok)
        abort();
    const QByteArray second = JsonParse::serialize(again, written, 0);
    if (!written)
        abort();
    const QByteArray third =
        JsonParse::serialize(JsonParse::parse(QString::fromUtf8(second.constData(), second.size()), ok), written, 0);
    if (!ok || !written || third != second)
        abort();
    return 0;
}
