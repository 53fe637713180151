#pragma once

#include "sharedinterface_export.h"

#include <QElapsedTimer>
#include <QString>

/**
 * A process-wide stopwatch and a memory report of the process.
 *
 * \code
 * ProgramTimer::StartTimer();
 * load();
 * qDebug() << ProgramTimer::ElapsedTimeSinceLast() << ProgramTimer::GetProcessMemmoryInfo();
 * \endcode
 */
class SHAREDINTERFACE_EXPORT ProgramTimer
{
public:
    static void StartTimer();
    static qint64 ElapsedTimeSinceLast();
    static QString GetProcessMemmoryInfo();

private:
    static QElapsedTimer m_sTimer;
};
