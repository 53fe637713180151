#pragma once
// The layout of a service slot (docs/platform.md, "Service slots") and the
// readers of what another process left in one. Everything read is bounded by
// the slot: texts by their field, the payload length by the payload area.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstring>

namespace svcslot {

constexpr qint64 SlotSize = 0xA00094;
constexpr qint64 IdOffset = 0, KeyOffset = 64, LengthOffset = 128, PayloadOffset = 132;
constexpr qint64 StateOffset = 0xA00084, KindOffset = 0xA00088, CallbackOffset = 0xA0008C;
constexpr int MaxPayload = 0xA00000;
constexpr quint32 StateFree = 0, StateReply = 1, StateWriting = 2, StateAsync = 4, StateSync = 5, StateNotify = 8,
                  StateCallback = 9;

// A NUL-terminated text of at most max bytes at offset.
inline QByteArray text(const uchar* slot, qint64 offset, int max)
{
    const char* p = reinterpret_cast<const char*>(slot + offset);
    return QByteArray(p, int(qstrnlen(p, uint(max))));
}

// The client identifier at offset 0 (its 32 characters).
inline QByteArray id(const uchar* slot)
{
    return text(slot, IdOffset, 32);
}

// The message key at offset 64.
inline QByteArray key(const uchar* slot)
{
    return text(slot, KeyOffset, 64);
}

inline qint32 word(const uchar* slot, qint64 offset)
{
    qint32 v;
    std::memcpy(&v, slot + offset, 4);
    return v;
}

inline void setWord(uchar* slot, qint64 offset, qint32 v)
{
    std::memcpy(slot + offset, &v, 4);
}

// The payload, its length bounded to 0..MaxPayload.
inline QByteArray payload(const uchar* slot)
{
    const int n = qBound(0, word(slot, LengthOffset), MaxPayload);
    return QByteArray(reinterpret_cast<const char*>(slot + PayloadOffset), n);
}

// A reply as doGotMsg hands it on: the bytes parsed as an object (empty when
// they are not one) with "cmd" set to the request's command.
inline QJsonObject replyObject(const QByteArray& bytes, const QString& cmd)
{
    QJsonObject o = QJsonDocument::fromJson(bytes).object();
    o.insert(QStringLiteral("cmd"), cmd);
    return o;
}

} // namespace svcslot
