// The control record file opened from arbitrary bytes: the input's first
// bytes become the header and the start of the offset list, the rest the
// start of the text area. Opening must either accept a file whose every line
// reads back or replace it, and appending afterwards must stay in bounds.
#include "SystemHelper/UiCtrlRecordFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path =
        QDir::tempPath() + QStringLiteral("/fuzz_uictrl_record_%1.dat").arg(QString::number(qint64(::getpid())));
    const int headAndList = 64 + 4096;
    QByteArray file(int(UiCtrlRecordFile::FileSize), '\0');
    const int head = int(qMin<size_t>(size, size_t(headAndList)));
    std::memcpy(file.data(), data, size_t(head));
    const int rest = int(qMin<size_t>(size - size_t(head), 65536));
    std::memcpy(file.data() + UiCtrlRecordFile::HeaderSize + UiCtrlRecordFile::OffsetListSize, data + head,
                size_t(rest));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(file);
    }
    UiCtrlRecordFile record;
    if (!record.open(path))
        std::abort(); // a file we may open is always usable
    const QStringList lines = record.lines();
    if (lines.size() != record.count())
        std::abort();
    for (const QString& line : lines) {
        if (line.size() < 33 || line.at(32) != QLatin1Char('\t'))
            std::abort();
    }
    record.append(QStringLiteral("fuzz/control"));
    record.close();
    QFile::remove(path);
    return 0;
}
