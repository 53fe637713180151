#pragma once

#include "platform/os/RuntimeDir.h"

namespace os {

// A mutex shared by every process of the user, named like a kernel object.
// It is an exclusive flock on R/mutex/<name>; each NamedMutex has its own open
// file description, so two objects in one process exclude each other too.
// Unlock, close or the death of the holder releases it.
//
// One object is used by one thread at a time: it records whether it holds the
// mutex, not which thread does. Locking an object that holds the mutex
// already succeeds at once, and one unlock releases it.
class NamedMutex
{
public:
    NamedMutex() = default;
    explicit NamedMutex(const QString& name) { open(name); }
    ~NamedMutex() { close(); }
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Opens (creating when needed, mode 0600) the mutex file; false on failure.
    bool open(const QString& name);
    bool isOpen() const { return m_fd >= 0; }
    // Waits at most timeoutMs milliseconds (-1 = forever) for the mutex;
    // true when this object now holds it.
    bool lock(int timeoutMs = -1);
    // Takes the mutex only when it is free right now.
    bool tryLock() { return lock(0); }
    void unlock();
    void close();
    bool isLocked() const { return m_locked; }
    QString fileName() const { return m_path; }
    // Why the last open or lock failed ("" after success or a plain time-out).
    QString errorString() const { return m_error; }

private:
    int m_fd = -1;
    bool m_locked = false;
    QString m_path;
    QString m_error;
};

} // namespace os
