#include "platform/os/WordWait.h"

#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace os {

void waitWord(const uchar* address, quint32 expected, int timeoutMs)
{
    if (!address || timeoutMs <= 0)
        return;
    timespec limit;
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_nsec = long(timeoutMs % 1000) * 1000000L;
    ::syscall(SYS_futex, reinterpret_cast<const quint32*>(address), FUTEX_WAIT, expected, &limit, nullptr, 0);
}

void wakeWord(const uchar* address)
{
    if (!address)
        return;
    ::syscall(SYS_futex, reinterpret_cast<const quint32*>(address), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace os
