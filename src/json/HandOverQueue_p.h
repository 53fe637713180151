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
        QMutex& mutex = lock(); // made before atExit, so destroyed after it
        static const ReleaseAtExit atExit(queue);
        QMutexLocker locker(&mutex);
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

    // Frees what is still queued when the library is unloaded, so that a leak
    // checker finds none of the builders. Made at the first hand-over, after
    // the queue and the lock, so it is destroyed before them.
    class ReleaseAtExit
    {
    public:
        explicit ReleaseAtExit(QQueue<Builder*>& queue)
            : m_queue(queue)
        {
        }
        ~ReleaseAtExit() { release(m_queue); }
        ReleaseAtExit(const ReleaseAtExit&) = delete;
        ReleaseAtExit& operator=(const ReleaseAtExit&) = delete;

    private:
        QQueue<Builder*>& m_queue;
    };

private:
    static QMutex& lock()
    {
        static QMutex mutex;
        return mutex;
    }
};

} // namespace detail
} // namespace QtJson
