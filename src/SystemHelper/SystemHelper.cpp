/*
 * Keeps one process-wide SystemHelper that counts busy and veto marks. It hands its idle checker,
 * control recording and counters to a SystemHelperPrivate made in its constructor. instance()
 * creates the helper under a lock and registers its deletion with the application; existing() only
 * looks, so guards that end after deletion touch nothing. Decrements go through a loop that stops
 * at zero, so unbalanced ends are warned about instead of driving the counters negative. The
 * private part reads the same counters on its timer to suspend backups.
 */
#include "SystemHelper/SystemHelper.h"

#include "SharedInterface/ProgramTimer.h"
#include "SharedInterface/SharedInterface.h"
#include "SystemHelper/IdleChecker.h"
#include "SystemHelper/SystemHelperPrivate.h"
#include "logging/LogManagement.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <mutex>

// Set by the constructor, so it names the thread that created the single helper.
std::atomic<void*> SystemHelper::s_threadId{nullptr};

namespace {

Q_LOGGING_CATEGORY(lcHelper, "SystemHelper.SystemHelper")

std::atomic<SystemHelper*> s_pSystemHelper{nullptr};
std::mutex s_createLock;

void deleteSystemHelper()
{
    // exchange clears the pointer before the delete runs, so existing() returns null once teardown
    // has begun.
    delete s_pSystemHelper.exchange(nullptr);
}

// Subtracts 1 from counter unless it is 0 already: a mark ended twice must
// not take it below 0, where the next mark would no longer count. False for
// such an unbalanced end.
bool decrementToZero(std::atomic<int>& counter)
{
    int now = counter.load();
    // On failure compare_exchange_weak reloads now, so the loop retries with the current value.
    // For example, when two ends race on 1, one makes the counter 0 and the other then sees 0 and
    // returns false.
    while (now > 0) {
        if (counter.compare_exchange_weak(now, now - 1))
            return true;
    }
    return false;
}

QString recordFilePath()
{
    QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // The fallback keeps the file name from becoming "UiCtrlRecord_.dat".
    if (program.isEmpty())
        program = QStringLiteral("program");
    return SharedInterface::AppDirPath(QStringLiteral("log/UiCtrlRecord_%1.dat").arg(program));
}

} // namespace

SystemHelper* SystemHelper::instance()
{
    if (SystemHelper* h = s_pSystemHelper.load())
        return h;
    std::lock_guard<std::mutex> lock(s_createLock);
    // Checked again under the lock, so two threads that both saw null cannot both create a helper.
    if (SystemHelper* h = s_pSystemHelper.load())
        return h;
    auto* h = new SystemHelper();
    s_pSystemHelper.store(h);
    // Without an application object no post routine is registered, so the helper is not deleted
    // this way.
    if (QCoreApplication::instance())
        qAddPostRoutine(deleteSystemHelper);
    return h;
}

SystemHelper* SystemHelper::existing()
{
    return s_pSystemHelper.load();
}

void* SystemHelper::creatorThreadId()
{
    return s_threadId.load();
}

SystemHelper::SystemHelper()
    : m_d(new SystemHelperPrivate(recordFilePath()))
{
    s_threadId.store(QThread::currentThreadId());
}

SystemHelper::~SystemHelper()
{
    LogManagement::logRecord(0, "SystemHelper\\SystemHelper",
                             "Close spend time:", ProgramTimer::ElapsedTimeSinceLast());
    m_d.reset();
}

void SystemHelper::markAsBusy(const QString&)
{
    ++m_d->busy;
}

void SystemHelper::markAsIdle(const QString& who)
{
    if (!decrementToZero(m_d->busy))
        qCWarning(lcHelper) << "markAsIdle without a matching markAsBusy" << who << "(the busy counter stays 0)";
}

bool SystemHelper::isBusy() const
{
    return m_d->busy.load() > 0;
}

void SystemHelper::markVeto(const QString&)
{
    ++m_d->veto;
}

void SystemHelper::markUse(const QString& who)
{
    if (!decrementToZero(m_d->veto))
        qCWarning(lcHelper) << "markUse without a matching markVeto" << who << "(the veto counter stays 0)";
}

bool SystemHelper::isVetoed() const
{
    return m_d->veto.load() > 0;
}

void SystemHelper::markInvoked()
{
    // pending is cleared only while nothing is busy and the 100-ms check has set paused; otherwise
    // it stays as the timer left it.
    if (m_d->busy.load() == 0 && m_d->paused.load())
        m_d->pending = false;
}

void SystemHelper::addUiCtrlRecord(QObject* ctrl)
{
    m_d->addControl(ctrl);
}

IdleChecker* SystemHelper::idleChecker() const
{
    return m_d->checker();
}

BusyKeeper::BusyKeeper(const QString& name)
    : m_record(new Record{SystemHelper::existing(), name})
{
    if (m_record->helper)
        m_record->helper->markAsBusy(name);
}

BusyKeeper::~BusyKeeper()
{
    // The same helper that was raised, if it still exists.
    if (m_record->helper && m_record->helper == SystemHelper::existing())
        m_record->helper->markAsIdle(m_record->name);
}

AutoSysMark::AutoSysMark()
{
    // Uses instance(), unlike BusyKeeper, so a veto is counted even when it has to create the
    // helper.
    SystemHelper::instance()->markVeto(QString());
}

AutoSysMark::~AutoSysMark()
{
    // existing() is used so that ending a veto after the helper is gone does nothing.
    if (SystemHelper* h = SystemHelper::existing())
        h->markUse(QString());
}
