#pragma once
// Waiting for a 32-bit word of shared memory to change, and waking those who
// wait for it: a futex on the word's address (FUTEX_WAIT / FUTEX_WAKE without
// the private flag, so that processes mapping the same file meet;
// WaitOnAddress / WakeByAddressAll within a process on Windows). Peers that
// never wake anybody exist: every wait is bounded, and the waiter looks at the
// word again when it returns, whatever the reason.

#include <QtGlobal>

namespace os {

// Sleeps while the word at address still holds expected (the value as
// loadWord reads it), at most timeoutMs milliseconds (0: do not sleep).
// Returns at once when the word already differs. A return says nothing: the
// caller reads the word again (it may have been woken, timed out, or woken
// spuriously).
void waitWord(const uchar* address, quint32 expected, int timeoutMs);

// The same with a limit in microseconds, for waits shorter than a millisecond.
void waitWordUs(const uchar* address, quint32 expected, qint64 timeoutUs);

// Wakes every thread of every process that waits on the word at address.
// Cheap when nobody waits (one system call).
void wakeWord(const uchar* address);

} // namespace os
