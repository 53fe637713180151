// Hexadecimal byte texts typed by users or read from files: any text gives
// bytes without fault, and bytes survive a round trip through their text.
#include "SharedInterface/SharedInterface.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    QByteArray bytes = SharedInterface::HexStringToByteArray(text);
    // At most one byte for each white-space separated token.
    if (bytes.size() > text.simplified().count(QLatin1Char(' ')) + 1)
        abort();
    const QString hex = SharedInterface::ByteArrayToHexString(bytes);
    if (hex.size() != 3 * bytes.size())
        abort();
    if (SharedInterface::HexStringToByteArray(hex) != bytes)
        abort();
    // The raw input read as bytes also round-trips.
    QByteArray raw(reinterpret_cast<const char*>(data), int(size));
    if (SharedInterface::HexStringToByteArray(SharedInterface::ByteArrayToHexString(raw)) != raw)
        abort();
    return 0;
}
