#include "SharedInterface/ProgramTimer.h"

#include "platform/os/ProcessMemory.h"

#include <QLocale>

QElapsedTimer ProgramTimer::m_sTimer;

/*!
  Starts (or restarts) the stopwatch.
*/
void ProgramTimer::StartTimer()
{
    m_sTimer.start();
}

/*!
  The milliseconds since the previous start, restarting the stopwatch. 0 when
  it was never started (it starts now).
*/
qint64 ProgramTimer::ElapsedTimeSinceLast()
{
    if (!m_sTimer.isValid()) {
        m_sTimer.start();
        return 0;
    }
    return m_sTimer.restart();
}

/*!
  "内存使用: 当前使用内存<current>M，使用内存高峰<peak>M": the working set of
  this process now and at its peak, in MiB, in the shortest form ("12.5").
  Both figures are 0 when the system does not tell them.
*/
QString ProgramTimer::GetProcessMemmoryInfo()
{
    os::ProcessMemory memory;
    os::processMemory(memory);
    const auto mib = [](qint64 bytes) {
        return QString::number(double(bytes) / 1048576.0, 'g', QLocale::FloatingPointShortest);
    };
    return QStringLiteral("内存使用: 当前使用内存%1M，使用内存高峰%2M")
        .arg(mib(memory.currentBytes), mib(memory.peakBytes));
}
