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

// The processor time that process pid (all its threads) has used so far, in
// nanoseconds (the sum of /proc/<pid>/task/*/schedstat; the threads that
// have ended are not counted). -1 when it cannot be read.
qint64 processCpuNs(qint64 pid);

} // namespace os
