#pragma once

#include "sharedinterface_export.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

/**
 * A scope object that reports entering and leaving a function to the
 * registered listeners, indented by nesting depth, with the elapsed time.
 *
 * \code
 * FunStackInfo::RegisterFun("debug", [](const QString& t) { qDebug().noquote() << t; });
 * void load() {
 *     FunStackInfo info(true, __FILE__, __LINE__, Q_FUNC_INFO);
 *     ...   // "    file.cpp 12 load 开始" ... "    file.cpp 12 load 结束, 耗时: 3 ms"
 * }
 * \endcode
 *
 * The depth is counted per thread. A disabled object only keeps the depth.
 */
class SHAREDINTERFACE_EXPORT FunStackInfo
{
public:
    FunStackInfo(bool enabled, const char* file, const int& line, const char* func);
    ~FunStackInfo();
    FunStackInfo(const FunStackInfo&) = delete;
    FunStackInfo& operator=(const FunStackInfo&) = delete;

    static bool RegisterFun(const QString& name, std::function<void(const QString&)> fn);
    static bool UnregisterFun(const QString& name);

    /// The current indentation in spaces of this thread: 4 per live object.
    static thread_local int _STACK_DEPTH;
    /// The text of the start line: file, line and function ("%1 %2 %3 开始").
    static const QString C_FORMAT_BEGIN;
    /// The text of the end line: file, line, function and milliseconds spent.
    static const QString C_FORMAT_END;

private:
    static void notify(const QString& text);

    QString m_indent;
    QString m_file;
    int m_line = -1;
    QString m_func;
    std::unique_ptr<QElapsedTimer> m_timer;
};
