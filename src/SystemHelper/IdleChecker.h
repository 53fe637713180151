#pragma once

#include "sharedinterface_export.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

#include <functional>

/**
 * Watches the backup interval and the mouse pointer and signals when a
 * backup is due and whether the pointer rests.
 *
 * Once start()ed on a thread with an event loop:
 * - every second (a coarse timer) it reads the backup setting; when backup
 *   is on and not suspended and the interval has passed since the last
 *   backup signal (or since start()), it emits doAppIdle(true). The check
 *   whose tick lies nearest the due time signals (up to half a second
 *   early), so a 20-second interval gives a signal every 20 ticks, not 21
 *   or 22 as a comparison in whole seconds on a drifting timer would;
 * - every mousePeriod() milliseconds it reads the pointer position and emits
 *   doMouseIdle(false) when it moved since the last check, doMouseIdle(true)
 *   when it did not.
 *
 * \code
 * IdleChecker* checker = new IdleChecker(parent);
 * QObject::connect(checker, &IdleChecker::doAppIdle, backupNow);
 * checker->start();
 * \endcode
 */
class SHAREDINTERFACE_EXPORT IdleChecker : public QObject
{
    Q_OBJECT

public:
    /// The automatic-backup setting of the current product mode.
    struct BackupSetting
    {
        bool on = false; ///< "AutoBackups"
        int minutes = 0; ///< "TimeInterval", the interval in minutes
    };
    /// Supplies the backup setting; called on every backup check.
    using BackupSettingReader = std::function<BackupSetting()>;
    /// A monotonic clock in milliseconds.
    using Clock = std::function<qint64()>;

    /// A checker that reads the backup setting from the settings store (storeBackupSetting()).
    explicit IdleChecker(QObject* parent = nullptr);
    ~IdleChecker() override;

    /// Starts (or restarts) both timers on the current thread and takes the pointer position.
    void start();
    /// Stops both timers.
    void stop();

    /// Holds back the backup signal while \a suspended is true; the mouse check goes on.
    void setSuspended(bool suspended);
    /// Whether the backup signal is held back.
    bool isSuspended() const { return m_suspended; }

    /// Sets the period of the mouse check in milliseconds (1,000 by default; at least 10). Takes effect at start().
    void setMousePeriod(int ms);
    /// The period of the mouse check in milliseconds.
    int mousePeriod() const { return m_mousePeriod; }

    /// Replaces where the backup setting comes from (an empty function restores the store).
    void setBackupSettingReader(BackupSettingReader reader);
    /**
     * Replaces the clock the backup check measures the interval with (an
     * empty function restores the steady clock). Set it before start().
     */
    void setClock(Clock clock);

    /**
     * The backup interval in seconds now: 0 when backup is off; 20 when the
     * file "autoBack.txt" exists in the current directory; else minutes × 60
     * (0 for an interval that is not above 0, which never signals), counted
     * in 64 bits so that no number of minutes overflows.
     */
    qint64 backupIntervalSeconds() const;
    /**
     * The backup check the 1-second timer runs: emits doAppIdle(true) when
     * backup is on, the checker is not suspended and the interval has passed
     * (within half a second) since the last signal or start().
     */
    void checkBackup();
    /// True when the last mouse check found the pointer where it was.
    bool isMouseIdle() const { return m_mouseIdle; }

    /// The backup setting of the current product mode, as the settings store holds it.
    static BackupSetting storeBackupSetting();

signals:
    /// A backup is due (\a idle is true).
    void doAppIdle(bool idle);
    /// The result of a mouse check: true when the pointer did not move since the last check.
    void doMouseIdle(bool idle);

protected:
    /// Runs the backup check or the mouse check for their timers.
    void timerEvent(QTimerEvent* event) override;

private:
    void checkMouse();
    qint64 now() const;

    qint64 m_lastBackup = 0; // clock time of the last backup signal (or start())
    int m_backupTimer = 0;   // the 1,000-ms coarse timer
    bool m_suspended = false;
    int m_mouseTimer = 0;
    int m_mousePeriod = 1000;
    QPoint m_lastMousePos;
    QElapsedTimer m_lastMouseMove;
    bool m_mouseIdle = false;
    BackupSettingReader m_reader;
    Clock m_clock;
};
