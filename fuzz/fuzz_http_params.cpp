// Query strings and addresses from outside (a URL handed to the builder, a
// service table file): parsing must cope with any text, and no value can add
// or change a parameter once encoded: the encoded bytes read back as the
// same parameters.
#include "HttpUtil/zHttpUtil.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QList<QByteArray> pieces(const QByteArray& encoded)
{
    QList<QByteArray> list = encoded.split('&');
    if (list.isEmpty() || !list.last().isEmpty())
        abort(); // every piece is followed by "&"
    list.removeLast();
    for (const QByteArray& p : list)
        if (p.count('=') != 1 || p.startsWith('='))
            abort(); // exactly one key and one value
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("HttpUtil.*=false"));
    zHttpUtil::mToken = QStringLiteral("tok+en=");
    zHttpUtil::mProID = QStringLiteral("P 1");
    zHttpUtil::mVer = QStringLiteral("1.0");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));

    zHttpUtil* first = zHttpUtil::Instance();
    first->Param(text);
    const QByteArray encoded = first->orgParam();
    const QList<QByteArray> a = pieces(encoded);

    // Read back, the encoded bytes give the same parameters.
    zHttpUtil* second = zHttpUtil::Instance();
    second->Param(QString::fromLatin1(encoded));
    if (pieces(second->orgParam()) != a)
        abort();
    first->PutNode();
    second->PutNode();

    // Any address: parsed and composed without harm.
    zHttpUtil* o = zHttpUtil::Def(text)->Get();
    const QString url = o->URL();
    if (url.endsWith(QLatin1Char('&')))
        abort();
    o->PutNode();

    (void)zHttpUtil::SetDefData(text);
    zHttpUtil::Free();
    return 0;
}
