#pragma once
// The deferred release shared by the JSON builders. Private to src/json.

#include <QMutex>
#include <QQueue>

namespace QtJson {
namespace detail {

/*
 * Each builder class keeps a process-wide queue of its handed-over builders;
 * these functions guard it with one lock per class, so that the queue stays
 * whole when builders are used on several threads.
 */
template <typename Builder> class HandOverQueue
{
public:
    // Queues builder for release; a builder already queued is not queued
    // again, so it is never freed twice.
    static void handOver(QQueue<Builder*>& queue, Builder* builder)
    {
        QMutexLocker locker(&lock());
        if (!queue.contains(builder))
            queue.enqueue(builder);
    }

    // Frees every queued builder, first in first out. The queue is emptied
    // under the lock and freed outside it.
    static void release(QQueue<Builder*>& queue)
    {
        QQueue<Builder*> released;
        {
            QMutexLocker locker(&lock());
            released.swap(queue);
        }
        while (!released.isEmpty())
            delete released.dequeue();
    }

private:
    static QMutex& lock()
    {
        static QMutex mutex;
        return mutex;
    }
};

} // namespace detail
} // namespace QtJson
