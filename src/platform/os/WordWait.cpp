/*
 * Blocks on a futex until a shared word changes or a time limit passes, and wakes every waiter on
 * a word.
 */
#include "platform/os/WordWait.h"

#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace os {

void waitWord(const uchar* address, quint32 expected, int timeoutMs)
{
    waitWordUs(address, expected, qint64(timeoutMs) * 1000);
}

void waitWordUs(const uchar* address, quint32 expected, qint64 timeoutUs)
{
    if (!address || timeoutUs <= 0)
        return;
    timespec limit;
    // The limit is relative: 1500000 µs gives 1 s and 500000000 ns.
    limit.tv_sec = time_t(timeoutUs / 1000000);
    limit.tv_nsec = long(timeoutUs % 1000000) * 1000L;
    ::syscall(SYS_futex, reinterpret_cast<const quint32*>(address), FUTEX_WAIT, expected, &limit, nullptr, 0);
}

void wakeWord(const uchar* address)
{
    if (!address)
        return;
    ::syscall(SYS_futex, reinterpret_cast<const quint32*>(address), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace os
