// What another process leaves in a service slot: the fuzz input is laid over
// the slot's header (identifier, key, payload length), its payload and its
// trailing words, and read the way the service client reads a reply or a
// notification. Every read must stay inside the slot.
#include "HttpUtil/ServiceSlot_p.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uchar> slot(static_cast<size_t>(svcslot::SlotSize));
    static QByteArray lastPayload;
    // The header, then the trailing words, then the payload area.
    const size_t header = std::min<size_t>(size, svcslot::PayloadOffset);
    std::memset(slot.data(), 0, svcslot::PayloadOffset);
    std::memcpy(slot.data(), data, header);
    size_t rest = size - header;
    const size_t tail = std::min<size_t>(rest, 16);
    std::memcpy(slot.data() + svcslot::StateOffset, data + header, tail);
    rest -= tail;
    std::memcpy(slot.data() + svcslot::PayloadOffset, data + header + tail,
                std::min<size_t>(rest, svcslot::MaxPayload));

    const QByteArray id = svcslot::id(slot.data());
    const QByteArray key = svcslot::key(slot.data());
    const QByteArray bytes = svcslot::payload(slot.data());
    if (id.size() > 32 || key.size() > 64 || bytes.size() > svcslot::MaxPayload)
        __builtin_trap();
    const QJsonObject o = svcslot::replyObject(bytes, QString::fromLatin1(key));
    if (o.value(QStringLiteral("cmd")).toString() != QString::fromLatin1(key))
        __builtin_trap();
    (void)svcslot::word(slot.data(), svcslot::KindOffset);
    lastPayload = bytes;
    return 0;
}
