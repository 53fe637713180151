#pragma once

#include <QtGlobal>

namespace os {

// Memory figures of this process, in bytes: the resident set now (the working
// set) and its peak since the process started. Both 0 when the system does
// not tell.
struct ProcessMemory
{
    qint64 currentBytes = 0;
    qint64 peakBytes = 0;
};

// Reads VmRSS and VmHWM of /proc/self/status; false (and zeros) when they
// cannot be read.
bool processMemory(ProcessMemory& memory);

} // namespace os
