#pragma once
// Replies and argument rules shared by the two reference services: the
// in-process service of zTranKal.dll and the background service ZIRovorad.exe.
// Both answer the same commands (docs/standins.md).

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace svc {

// The largest payload a service slot carries: 10,485,760 bytes.
constexpr int MaxPayload = 0xA00000;

// {"code": code, "data": data} in compact form; undefined data is null.
inline QByteArray reply(int code, const QJsonValue& data)
{
    const QJsonValue d = data.isUndefined() ? QJsonValue(QJsonValue::Null) : data;
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("data"), d}})
        .toJson(QJsonDocument::Compact);
}

// An integer argument clamped to lo..hi; fallback when it is not a number.
inline int boundedInt(const QJsonValue& v, int fallback, int lo, int hi)
{
    const double d = v.isDouble() ? v.toDouble() : double(fallback);
    return d < lo ? lo : (d > hi ? hi : int(d));
}

// The reply of the "payload" command: {"code":0,"data":"aaa…"} of exactly
// bytes bytes. Sizes below the smallest such reply (20 bytes) or above
// MaxPayload get {"code":1,…} saying why.
inline QByteArray sizedReply(const QJsonValue& bytesArg)
{
    static const QByteArray head = "{\"code\":0,\"data\":\"";
    static const QByteArray tail = "\"}";
    const double want = bytesArg.toDouble(-1);
    const int smallest = head.size() + tail.size();
    if (!bytesArg.isDouble() || want < smallest || want > MaxPayload)
        return reply(1, QStringLiteral("bytes must be a number from %1 to %2").arg(smallest).arg(MaxPayload));
    QByteArray r;
    r.reserve(int(want));
    r += head;
    r += QByteArray(int(want) - smallest, 'a');
    r += tail;
    return r;
}

} // namespace svc
