#pragma once

#include "platform/os/NamedMutex.h"

namespace os {

// The answer of SingleInstanceMutex::acquire when another holder has the mutex.
constexpr int ErrorAlreadyExists = 183;

// The named mutex that keeps one instance of a program running: the first
// process takes it and keeps it for its life; the next one learns that it
// exists already. It is the named mutex of that name (R/mutex/<name>), taken
// at creation, and is released by release, destruction or the holder's death.
class SingleInstanceMutex
{
public:
    SingleInstanceMutex() = default;
    SingleInstanceMutex(const SingleInstanceMutex&) = delete;
    SingleInstanceMutex& operator=(const SingleInstanceMutex&) = delete;

    int acquire(const QString& name);
    void release();
    bool isHeld() const { return m_mutex.isLocked(); }
    QString errorString() const { return m_error; }

private:
    NamedMutex m_mutex;
    QString m_error;
};

} // namespace os
