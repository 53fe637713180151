// Field-value files as they may lie on disk: records are read until the data
// ends or a record is cut short, strings in UTF-8 or GBK. Every record read
// must write back and read again the same.
#include "project_definitions/FieldValueContent.h"

#include <QDataStream>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QDataStream stream(bytes);
    QList<FieldValueContent> records;
    while (!stream.atEnd()) {
        FieldValueContent record;
        record.SetContent(QStringLiteral("before"));
        const FieldValueContent before = record;
        if (!record.ReadFormStream(stream)) {
            if (record != before)
                abort(); // a record cut short changes nothing
            break;
        }
        records.append(record);
    }

    QByteArray written;
    QDataStream out(&written, QIODevice::WriteOnly);
    for (const FieldValueContent& r : records) {
        if (!r.WritetoStream(out))
            abort(); // text read from a file never holds a zero character
    }
    QDataStream in(written);
    for (const FieldValueContent& r : records) {
        FieldValueContent back;
        if (!back.ReadFormStream(in) || back != r)
            abort();
    }
    if (!in.atEnd())
        abort();
    // The decoding helpers take any bytes.
    (void)FieldValueContent::GetCorrectGBK(bytes);
    return 0;
}
