// Stand-in for the service library: the transaction lock service.
//
// A key names one lock shared by every thread and process of the user. Each
// handle owns its own named mutex (its own open file description), so two
// handles exclude each other even inside one process, and the death of the
// holding process releases its lock.
//
// The mutex of key K is named "zTranKal.signal." followed by the hexadecimal
// SHA-1 of the UTF-8 bytes of K, so any key (a database path with non-ASCII
// characters, a very long text) gives a distinct, valid name.
#include "zTranKal.h"

#include "ZtkCommon.h"

#include "platform/os/NamedMutex.h"

#include <QCryptographicHash>

#include <map>
#include <memory>
#include <mutex>

namespace {

struct Handles
{
    std::mutex mutex;
    // Handles carry a non-zero high word on purpose: a caller that passes the
    // two words of a handle in the wrong order finds nothing.
    uint64_t next = (uint64_t(0x5A17) << 32) + 1;
    std::map<uint64_t, std::shared_ptr<os::NamedMutex>> open;
};

Handles& handles()
{
    static Handles h;
    return h;
}

std::shared_ptr<os::NamedMutex> find(uint32_t low, uint32_t high)
{
    const uint64_t id = (uint64_t(high) << 32) | low;
    Handles& h = handles();
    std::lock_guard<std::mutex> lock(h.mutex);
    const auto it = h.open.find(id);
    return it == h.open.end() ? nullptr : it->second;
}

} // namespace

extern "C" {

/* A handle on the lock named key, not yet held; 0 when the key is empty or
 * the lock cannot be opened. */
uint64_t SignalLock(const char* key, ptrdiff_t keyLen)
{
    const QByteArray k = ztk::bytesArg(key, keyLen);
    if (k.isEmpty())
        return 0;
    const QString name = QStringLiteral("zTranKal.signal.") +
                         QString::fromLatin1(QCryptographicHash::hash(k, QCryptographicHash::Sha1).toHex());
    auto mutex = std::make_shared<os::NamedMutex>(name);
    if (!mutex->isOpen())
        return 0;
    Handles& h = handles();
    std::lock_guard<std::mutex> lock(h.mutex);
    const uint64_t id = h.next++;
    h.open.emplace(id, std::move(mutex));
    return id;
}

/* Takes the lock of the handle, waiting as long as another handle holds it.
 * Unknown handles are ignored. */
void SignalStart(uint32_t handleLow, uint32_t handleHigh)
{
    if (auto mutex = find(handleLow, handleHigh))
        mutex->lock(-1);
}

/* Releases the lock of the handle (when held) and forgets the handle. */
void SignalClose(uint32_t handleLow, uint32_t handleHigh)
{
    std::shared_ptr<os::NamedMutex> mutex;
    {
        const uint64_t id = (uint64_t(handleHigh) << 32) | handleLow;
        Handles& h = handles();
        std::lock_guard<std::mutex> lock(h.mutex);
        const auto it = h.open.find(id);
        if (it == h.open.end())
            return;
        mutex = std::move(it->second);
        h.open.erase(it);
    }
    mutex->unlock();
}

} // extern "C"
