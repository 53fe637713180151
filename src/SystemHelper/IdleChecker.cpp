/*
 * Drives two coarse Qt timers on one object: a 1-second tick that decides whether an automatic
 * backup is due, and a tick of configurable period that samples the pointer position. start()
 * records the clock time, the pointer position and both timer ids, and timerEvent() routes each
 * tick by comparing its id with the stored ids. The backup check reads the setting again on every
 * tick, from an injected reader or the settings store, and it measures time on an injected clock
 * or the steady clock. setSuspended() gates only the backup check, so the mouse check keeps
 * running.
 */
#include "SystemHelper/IdleChecker.h"

#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimerEvent>

#include <chrono>

Q_LOGGING_CATEGORY(lcIdle, "SystemHelper.IdleChecker")

namespace {
// The period of the backup check.
constexpr qint64 TickMs = 1000;
} // namespace

IdleChecker::IdleChecker(QObject* parent)
    : QObject(parent)
{
}

IdleChecker::~IdleChecker()
{
    // Kills the timers while the object is still whole. A timer id of 0 means the timer is not
    // running.
    stop();
}

IdleChecker::BackupSetting IdleChecker::storeBackupSetting()
{
    const ProjectSettingSpace::BasicSettingsInfo basic =
        ProjectSettingHelper::GetProjectSettingHelper()->getCurModeBasicSettings();
    BackupSetting s;
    s.on = basic.AutoBackups;
    s.minutes = basic.TimeInterval;
    return s;
}

void IdleChecker::setBackupSettingReader(BackupSettingReader reader)
{
    m_reader = std::move(reader);
}

void IdleChecker::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 IdleChecker::now() const
{
    // An injected clock wins. Otherwise steady_clock is used, which does not move back when the
    // wall clock is changed.
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void IdleChecker::setMousePeriod(int ms)
{
    // Clamped, so that 0 or a negative period becomes 10 ms.
    m_mousePeriod = qMax(10, ms);
}

void IdleChecker::setSuspended(bool suspended)
{
    m_suspended = suspended;
}

void IdleChecker::start()
{
    // Stopping first makes start() a restart: no old timer keeps firing, and the interval counts
    // from now.
    stop();
    m_lastBackup = now();
    m_lastMousePos = QCursor::pos();
    m_lastMouseMove.start();
    m_mouseIdle = false;
    m_backupTimer = startTimer(TickMs, Qt::CoarseTimer);
    m_mouseTimer = startTimer(m_mousePeriod, Qt::CoarseTimer);
}

void IdleChecker::stop()
{
    if (m_backupTimer)
        killTimer(m_backupTimer);
    if (m_mouseTimer)
        killTimer(m_mouseTimer);
    m_backupTimer = m_mouseTimer = 0;
}

qint64 IdleChecker::backupIntervalSeconds() const
{
    const BackupSetting s = m_reader ? m_reader() : storeBackupSetting();
    if (!s.on)
        return 0;
    if (QFileInfo::exists(QDir::currentPath() + QStringLiteral("/autoBack.txt")))
        return 20;
    // For example, 30 minutes gives 1,800 s. Zero or negative minutes give 0, and checkBackup()
    // never signals on 0.
    return s.minutes > 0 ? qint64(s.minutes) * 60 : 0;
}

void IdleChecker::timerEvent(QTimerEvent* event)
{
    // Any id that is neither stored id goes to the base class.
    if (event->timerId() == m_backupTimer)
        checkBackup();
    else if (event->timerId() == m_mouseTimer)
        checkMouse();
    else
        QObject::timerEvent(event);
}

void IdleChecker::checkBackup()
{
    if (m_suspended)
        return;
    const qint64 interval = backupIntervalSeconds();
    if (interval <= 0)
        return;
    // The checks come about once a second, a little early or late: the one
    // nearest the due time signals, and the next interval counts from it.
    const qint64 t = now();
    // With a 20 s interval (20,000 ms), a tick 19,600 ms after the last signal passes (19,600 +
    // 500 ≥ 20,000). A tick at 19,400 ms does not pass (19,900 < 20,000).
    if (t - m_lastBackup + TickMs / 2 >= interval * 1000) {
        m_lastBackup = t;
        qCDebug(lcIdle) << "backup due after" << interval << "s";
        emit doAppIdle(true);
    }
}

void IdleChecker::checkMouse()
{
    const QPoint pos = QCursor::pos();
    // Only a change between two samples counts as activity, so a pointer that moves and returns to
    // the same spot within one period reads as idle.
    if (pos != m_lastMousePos) {
        m_lastMousePos = pos;
        m_lastMouseMove.restart();
        m_mouseIdle = false;
        emit doMouseIdle(false);
    } else {
        // true is emitted on every still tick, not only on the change, so receivers see it
        // repeatedly.
        m_mouseIdle = true;
        emit doMouseIdle(true);
    }
}
