#include "platform/os/SingleInstanceMutex.h"

#include <cerrno>

namespace os {

/*
 * Creates the mutex name and takes it. Returns 0 when this object now holds
 * it, ErrorAlreadyExists (183) when another holder has it (another live
 * process, or another object of this one), and EIO (5) when the mutex cannot
 * be made or taken for another reason; errorString() then says why.
 */
int SingleInstanceMutex::acquire(const QString& name)
{
    release();
    m_error.clear();
    if (!m_mutex.open(name)) {
        m_error = m_mutex.errorString();
        return EIO;
    }
    if (m_mutex.tryLock())
        return 0;
    if (!m_mutex.errorString().isEmpty()) {
        m_error = m_mutex.errorString();
        m_mutex.close();
        return EIO;
    }
    m_error = QStringLiteral("the mutex %1 exists already").arg(name);
    m_mutex.close();
    return ErrorAlreadyExists;
}

void SingleInstanceMutex::release()
{
    m_mutex.close();
}

} // namespace os
