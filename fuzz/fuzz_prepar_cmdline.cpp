// Command lines read from the process table decide which process is the batch
// service of an installation: any line and folder are judged without fault,
// and a line written for a program in a folder is always judged to be in it.
#include "HttpUtil/Prepar.h"
#include "platform/os/Process.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const int cut = text.indexOf(QLatin1Char('\n'));
    const QString path = cut < 0 ? text : text.left(cut);
    const QString line = cut < 0 ? QString() : text.mid(cut + 1);

    // Arbitrary lines: at most the one process is kept, the same way twice.
    QList<tasklist> list{tasklist{"vuradorar.exe", "1", line}};
    Prepar::filterTask(&list, path);
    QList<tasklist> again{tasklist{"vuradorar.exe", "1", line}};
    Prepar::filterTask(&again, path);
    if (list.size() > 1 || list.size() != again.size())
        abort();
    if (path.isEmpty() && !list.isEmpty())
        abort();

    // A line made as the process table writes it, for a program directly in
    // path, is kept (a folder that ends in a separator names its parent's
    // child differently, so it is left out).
    if (path.isEmpty() || path.contains(QChar(0)) || path.endsWith(QLatin1Char('/')) ||
        path.endsWith(QLatin1Char('\\')))
        return 0;
    const QString written =
        os::joinCommandLine({path + QStringLiteral("/vuradorar.exe"), QStringLiteral("zAze"), line});
    QList<tasklist> own{tasklist{"vuradorar.exe", "1", written}};
    Prepar::filterTask(&own, path);
    if (own.size() != 1)
        abort();
    return 0;
}
