// Current-generation definition (".xmdf") and works-type files as they may
// lie on disk: the outer unscrambling, the JSON and the unscrambling of each
// value must cope with any bytes, and whatever is read must write back and
// read again the same.
//
// The first byte chooses how the rest is used:
//   0  the bytes of a file, as they are;
//   1  two bytes of a one-time key, then JSON text that the harness scrambles
//      as a whole (so the JSON reader sees arbitrary text);
//   2  JSON text whose string values (at the top, and in objects of arrays)
//      the harness scrambles before scrambling the whole.
#include "FuzzXmdfCommon.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QJsonObject scrambleValues(const QJsonObject& obj, const KalDecryption& kal, int depth)
{
    QJsonObject out;
    for (auto it = obj.constBegin(); it != obj.constEnd(); ++it) {
        if (it->isString()) {
            out.insert(it.key(), kal.Cl_EncryptBytes(it->toString().toUtf8(), 77));
        } else if (it->isArray() && depth == 0) {
            QJsonArray arr;
            for (const QJsonValue& e : it->toArray())
                arr.append(e.isObject() ? QJsonValue(scrambleValues(e.toObject(), kal, depth + 1)) : e);
            out.insert(it.key(), arr);
        } else {
            out.insert(it.key(), it.value());
        }
    }
    return out;
}

// A current-generation file holds one definition.
void checkDefinitions(KalDecryption& kal, const QByteArray& content)
{
    fuzzxmdf::checkReadsBack(kal, content, true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    KalDecryption& kal = *KalDecryption::getInstance();
    const QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    switch (data[0] % 3) {
    case 0: {
        checkDefinitions(kal, rest);
        // A string that unscrambles scrambles back to itself under its own key.
        const QString text = QString::fromLatin1(rest.constData(), rest.size());
        bool ok = false;
        const QByteArray plain = kal.Cl_DecryptBytes(text, &ok);
        if (ok) {
            const int key = text.left(5).toInt() ^ kal.scrambleParameters().fixedKey;
            if (kal.Cl_EncryptBytes(plain, key) != text)
                abort();
        }
        break;
    }
    case 1: {
        if (rest.size() < 2)
            return 0;
        const int key = (quint8(rest.at(0)) << 8) | quint8(rest.at(1));
        const QByteArray json = rest.mid(2);
        const QString scrambled = kal.Cl_EncryptBytes(json, key);
        bool ok = false;
        if (kal.Cl_DecryptBytes(scrambled, &ok) != json || !ok)
            abort();
        checkDefinitions(kal, scrambled.toLatin1());
        break;
    }
    default: {
        const QJsonDocument doc = QJsonDocument::fromJson(rest);
        QByteArray json;
        if (doc.isObject()) {
            json = QJsonDocument(scrambleValues(doc.object(), kal, 0)).toJson(QJsonDocument::Compact);
        } else if (doc.isArray()) {
            QJsonArray arr;
            for (const QJsonValue& e : doc.array())
                arr.append(e.isObject() ? QJsonValue(scrambleValues(e.toObject(), kal, 1)) : e);
            json = QJsonDocument(arr).toJson(QJsonDocument::Compact);
        } else {
            return 0;
        }
        checkDefinitions(kal, kal.Cl_EncryptBytes(json, 4242).toLatin1());
        break;
    }
    }
    return 0;
}
