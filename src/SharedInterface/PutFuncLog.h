#pragma once

#include "sharedinterface_export.h"

#include <QString>
#include <QStringList>

#include <memory>

/**
 * The process-wide batch of function-usage records (JSON texts such as
 * {"funcCode":"1001","funcData":"..."}), sent in groups of at most 7,000
 * characters.
 *
 * addFuncLog() queues a record and sends one group at once; a flush thread,
 * started with the instance, sends what is left about every 100 s. Closing
 * (closeFuncLog(), or the end of the application) stops and joins that
 * thread, adds the exit record {"funcCode":"999999","funcData":"<exit state>"}
 * and sends everything. A group goes out as {"cmd":"putFuncCode","data":[...]}
 * to the debug log (category "SharedInterface.PutFuncLog").
 *
 * \code
 * PutFuncLog::addFuncLog(R"({"funcCode":"1001","funcData":"..."})");
 * PutFuncLog::setExitState(2);
 * PutFuncLog::closeFuncLog();
 * \endcode
 */
class SHAREDINTERFACE_EXPORT PutFuncLog
{
public:
    /// The largest record text, and the largest group, in characters.
    static constexpr int MaxGroupChars = 7000;

    static PutFuncLog* getInstance();
    static bool addFuncLog(const QString& record);
    static bool queueFuncLog(const QString& record);
    static void setExitState(const int& state);
    static int exitState();
    static void closeFuncLog();

    void run();
    void stop();
    int send(bool limited);
    int pendingCount() const;

    ~PutFuncLog();

private:
    PutFuncLog();
    PutFuncLog(const PutFuncLog&) = delete;
    PutFuncLog& operator=(const PutFuncLog&) = delete;

    void startThread();

    struct Private;
    std::unique_ptr<Private> d;
};
