#pragma once

#include "sharedinterface_export.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class IdleChecker;
class QObject;
class SystemHelperPrivate;

/**
 * Whether the program is busy, whether the user is active, and when an
 * automatic backup is due.
 *
 * Code that must not be interrupted marks itself busy (BusyKeeper,
 * markAsBusy/markAsIdle) or vetoes interruptions (AutoSysMark,
 * markVeto/markUse); the counters change atomically from any thread. While
 * either counter is above 0 the backup signal of the idle checker is held
 * back. The helper, its timers and its idle checker live on the thread that
 * first called instance() (the main thread); it is deleted when the
 * application object is, logging "Close spend time:".
 *
 * \code
 * QObject::connect(SystemHelper::instance()->idleChecker(), &IdleChecker::doAppIdle, backup);
 * SystemHelper::instance()->idleChecker()->start();
 * {
 *     BusyKeeper busy(QStringLiteral("save"));
 *     save();                                   // no backup starts meanwhile
 * }
 * \endcode
 *
 * Controls recorded with addUiCtrlRecord go to the file
 * "<application directory>/log/UiCtrlRecord_<program name>.dat" (see UiCtrlRecordFile).
 */
class SHAREDINTERFACE_EXPORT SystemHelper
{
public:
    /// The process-wide helper, created on first use (make the first call on the main thread).
    static SystemHelper* instance();
    /// The helper if it was created and not yet deleted; null otherwise (creates nothing).
    static SystemHelper* existing();

    /// Adds 1 to the busy counter. \a who is not used.
    void markAsBusy(const QString& who);
    /**
     * Subtracts 1 from the busy counter. \a who is only named in a warning:
     * the counter never goes below 0, so an idle mark without a busy mark
     * before it changes nothing and is warned about.
     */
    void markAsIdle(const QString& who);
    /// True while the busy counter is above 0.
    bool isBusy() const;
    /// Adds 1 to the veto counter.
    void markVeto(const QString& who);
    /// Subtracts 1 from the veto counter; never below 0 (an unbalanced call is warned about).
    void markUse(const QString& who);
    /// True while the veto counter is above 0.
    bool isVetoed() const;
    /// When the busy counter is 0 and the paused flag is set, clears the pending flag.
    void markInvoked();
    /// Records \a ctrl (a widget or other object) and connects its buttons' clicks; null is ignored.
    void addUiCtrlRecord(QObject* ctrl);

    /// The idle checker (not started until its start() is called).
    IdleChecker* idleChecker() const;
    /// The private part.
    SystemHelperPrivate* d() const { return m_d.get(); }
    /// The id of the thread that created the helper (null before).
    static void* creatorThreadId();

    /// Logs "Close spend time:" with the elapsed milliseconds and ends the private part.
    ~SystemHelper();

private:
    SystemHelper();
    SystemHelper(const SystemHelper&) = delete;
    SystemHelper& operator=(const SystemHelper&) = delete;

    QList<QObject*> m_list; // kept empty: every control goes to the private part
    std::unique_ptr<SystemHelperPrivate> m_d;
    static std::atomic<void*> s_threadId;
};

/**
 * Marks the program busy for its lifetime: adds 1 to the busy counter when
 * made and subtracts it when destroyed, provided SystemHelper existed when it
 * was made (it never creates the helper).
 */
class SHAREDINTERFACE_EXPORT BusyKeeper
{
public:
    /// Marks busy; \a name says who (kept, not used).
    explicit BusyKeeper(const QString& name);
    /// Ends the mark made by the constructor.
    ~BusyKeeper();
    BusyKeeper(const BusyKeeper&) = delete;
    BusyKeeper& operator=(const BusyKeeper&) = delete;

private:
    struct Record
    {
        SystemHelper* helper; // the helper whose counter was raised, or null
        QString name;
    };
    std::unique_ptr<Record> m_record;
};

/**
 * Vetoes interruptions for its lifetime: adds 1 to the veto counter when made
 * and subtracts 1 when destroyed (creating SystemHelper when needed).
 */
class SHAREDINTERFACE_EXPORT AutoSysMark
{
public:
    /// Adds 1 to the veto counter.
    AutoSysMark();
    /// Subtracts 1 from the veto counter; never below 0 (an unbalanced call is warned about).
    ~AutoSysMark();
    AutoSysMark(const AutoSysMark&) = delete;
    AutoSysMark& operator=(const AutoSysMark&) = delete;
};
