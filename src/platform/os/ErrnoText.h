#pragma once
// The error text of a failed system call. Private to src/platform/os.

#include <QString>

#include <cerrno>
#include <cstring>

namespace os {

// "<what>: <the system's text for errno>", with errno read when called.
inline QString errnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace os
