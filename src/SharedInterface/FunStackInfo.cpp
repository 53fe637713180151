#include "SharedInterface/FunStackInfo.h"

#include <QList>
#include <QMutex>
#include <QPair>

thread_local int FunStackInfo::_STACK_DEPTH = 0;
const QString FunStackInfo::C_FORMAT_BEGIN = QStringLiteral("%1 %2 %3 开始");
const QString FunStackInfo::C_FORMAT_END = QStringLiteral("%1 %2 %3 结束, 耗时: %4 ms");

namespace {

using Listener = QPair<QString, std::function<void(const QString&)>>;

struct Listeners
{
    QMutex lock;
    QList<Listener> list; // mRegisterFuns
};

Listeners& listeners()
{
    static Listeners l;
    return l;
}

} // namespace

/*!
  Takes the current indentation of this thread and adds 4 to it. When
  \a enabled, reports "<indent><file> <line> <func> 开始" to every listener and
  starts timing.
*/
FunStackInfo::FunStackInfo(bool enabled, const char* file, const int& line, const char* func)
    : m_indent(_STACK_DEPTH, QLatin1Char(' '))
{
    _STACK_DEPTH += 4;
    if (!enabled)
        return;
    m_file = QString::fromUtf8(file);
    m_line = line;
    m_func = QString::fromUtf8(func);
    notify(m_indent + C_FORMAT_BEGIN.arg(m_file, QString::number(m_line), m_func));
    m_timer.reset(new QElapsedTimer);
    m_timer->start();
}

/*!
  Gives the indentation back; when timing, reports
  "<indent><file> <line> <func> 结束, 耗时: <ms> ms" to every listener.
*/
FunStackInfo::~FunStackInfo()
{
    _STACK_DEPTH -= 4;
    if (!m_timer)
        return;
    const qint64 ms = m_timer->elapsed();
    m_timer.reset();
    notify(m_indent + C_FORMAT_END.arg(m_file, QString::number(m_line), m_func, QString::number(ms)));
}

/*!
  Adds a listener \a fn under \a name; a listener of the same name is
  replaced. False (and nothing added) when \a fn is empty.
*/
bool FunStackInfo::RegisterFun(const QString& name, std::function<void(const QString&)> fn)
{
    if (!fn)
        return false;
    Listeners& l = listeners();
    QMutexLocker lock(&l.lock);
    for (Listener& existing : l.list) {
        if (existing.first == name) {
            existing.second = std::move(fn);
            return true;
        }
    }
    l.list.append(Listener(name, std::move(fn)));
    return true;
}

/*!
  Removes the listener \a name; false when there is none.
*/
bool FunStackInfo::UnregisterFun(const QString& name)
{
    Listeners& l = listeners();
    QMutexLocker lock(&l.lock);
    for (int i = 0; i < l.list.size(); ++i) {
        if (l.list[i].first == name) {
            l.list.removeAt(i);
            return true;
        }
    }
    return false;
}

// Listeners are called outside the lock, so one may register another.
void FunStackInfo::notify(const QString& text)
{
    QList<Listener> copy;
    {
        Listeners& l = listeners();
        QMutexLocker lock(&l.lock);
        copy = l.list;
    }
    for (const Listener& listener : qAsConst(copy))
        listener.second(text);
}
