#pragma once
// The logging category of the OS layer ("kal.os"). Private to src/platform/os.

#include <QLoggingCategory>

namespace os {
Q_DECLARE_LOGGING_CATEGORY(lcOs)
} // namespace os
