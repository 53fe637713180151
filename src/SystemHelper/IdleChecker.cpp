#include "SystemHelper/IdleChecker.h"

#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimerEvent>

Q_LOGGING_CATEGORY(lcIdle, "SystemHelper.IdleChecker")

IdleChecker::IdleChecker(QObject* parent)
    : QObject(parent)
{
}

IdleChecker::~IdleChecker()
{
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

void IdleChecker::setMousePeriod(int ms)
{
    m_mousePeriod = qMax(10, ms);
}

void IdleChecker::setSuspended(bool suspended)
{
    m_suspended = suspended;
}

void IdleChecker::start()
{
    stop();
    m_lastBackup.start();
    m_lastMousePos = QCursor::pos();
    m_lastMouseMove.start();
    m_mouseIdle = false;
    m_backupTimer = startTimer(1000, Qt::CoarseTimer);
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

int IdleChecker::backupIntervalSeconds() const
{
    const BackupSetting s = m_reader ? m_reader() : storeBackupSetting();
    if (!s.on)
        return 0;
    if (QFileInfo::exists(QDir::currentPath() + QStringLiteral("/autoBack.txt")))
        return 20;
    return s.minutes > 0 ? s.minutes * 60 : 0;
}

void IdleChecker::timerEvent(QTimerEvent* event)
{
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
    const int interval = backupIntervalSeconds();
    if (interval <= 0)
        return;
    if (m_lastBackup.elapsed() / 1000 > interval) {
        m_lastBackup.restart();
        qCDebug(lcIdle) << "backup due after" << interval << "s";
        emit doAppIdle(true);
    }
}

void IdleChecker::checkMouse()
{
    const QPoint pos = QCursor::pos();
    if (pos != m_lastMousePos) {
        m_lastMousePos = pos;
        m_lastMouseMove.restart();
        m_mouseIdle = false;
        emit doMouseIdle(false);
    } else {
        m_mouseIdle = true;
        emit doMouseIdle(true);
    }
}
