#pragma once

#include "sharedinterface_export.h"

#include <QIODevice>
#include <QString>
#include <QTextStream>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

class QFile;

namespace logdetail {

// True when T can be written to a QTextStream with operator<<.
template <typename T, typename = void> struct IsPrintable : std::false_type
{
};
template <typename T>
struct IsPrintable<T, std::void_t<decltype(std::declval<QTextStream&>() << std::declval<const T&>())>> : std::true_type
{
};

template <typename T>
constexpr bool isPlainInteger =
    std::is_integral<T>::value && !std::is_same<T, char>::value && !std::is_same<T, signed char>::value &&
    !std::is_same<T, unsigned char>::value && !std::is_same<T, wchar_t>::value && !std::is_same<T, char16_t>::value &&
    !std::is_same<T, char32_t>::value;

// Writes one item with QTextStream's own formatting for its type. Text and
// whole numbers are appended directly (the same text a QTextStream writes);
// 8-bit C strings are taken as UTF-8 (the library's source encoding).
template <typename T> inline void append(QString& line, const T& item)
{
    if constexpr (isPlainInteger<T>) {
        line += QString::number(item);
    } else {
        static_assert(IsPrintable<T>::value,
                      "LogManagement::logRecord: an item has no QTextStream operator<<; convert it to text first");
        QString text;
        QTextStream s(&text);
        s << item;
        s.flush();
        line += text;
    }
}
inline void append(QString& line, const QString& item)
{
    line += item;
}
inline void append(QString& line, QLatin1String item)
{
    line += item;
}
inline void append(QString& line, QChar item)
{
    line += item;
}
inline void append(QString& line, char item)
{
    line += QLatin1Char(item);
}
inline void append(QString& line, const char* item)
{
    line += QString::fromUtf8(item);
}
inline void append(QString& line, char* item)
{
    line += QString::fromUtf8(item);
}
inline void append(QString& line, const QByteArray& item)
{
    line += QString::fromUtf8(item);
}
inline void append(QString& line, const std::string& item)
{
    line += QString::fromStdString(item);
}

// The same for the stream of a LogManagement object.
template <typename T> inline void put(QTextStream& s, const T& item)
{
    static_assert(IsPrintable<T>::value,
                  "LogManagement: an item has no QTextStream operator<<; convert it to text first");
    s << item;
}
inline void put(QTextStream& s, const char* item)
{
    s << QString::fromUtf8(item);
}
inline void put(QTextStream& s, char* item)
{
    s << QString::fromUtf8(item);
}
inline void put(QTextStream& s, const std::string& item)
{
    s << QString::fromStdString(item);
}

} // namespace logdetail

/**
 * Plain-text log files in the folder "log" of the application directory.
 *
 * There are seven kinds, each with its own file, switch and lock:
 * 0 information ("info_", isE1), 1 error ("err_", isE2, on from the start),
 * 2 panic ("panic_", isE3), 3 "e4_" (isE4), 4 "e5_" (isE5), 5 "e6_" (isE6)
 * and 6 debug ("debug_", isE7). The file of a kind is
 * `<application directory>/log/<part><version>_<load stamp>.log`.
 *
 * A record is one line: a space, the local time in brackets
 * ("[yyyy-MM-dd HH:mm:ss.zzz]"), then each item after a space, then "\n".
 * Every record opens the file, appends its line with one write and closes
 * the file, so the file on disk is complete after each record and records
 * of one kind never interleave, from any thread or process.
 *
 * \code
 * LogManagement::SetVer("2024.1");                 // at start-up
 * LogManagement::logRecord(1, "打开数据库失败", path, 42);
 * \endcode
 *
 * Logging never fails visibly: a record that cannot be written is lost.
 */
class SHAREDINTERFACE_EXPORT LogManagement
{
public:
    explicit LogManagement(int kind);
    /// @{
    /// Moves take over the file and the stream of other.
    LogManagement(LogManagement&& other) noexcept;
    LogManagement& operator=(LogManagement&& other) noexcept;
    /// @}
    LogManagement(const LogManagement&) = delete;
    LogManagement& operator=(const LogManagement&) = delete;
    ~LogManagement();

    static LogManagement getObject(int kind);
    void initLog(int kind);
    void writeStream();

    /// Writes one item (" " + item, then a flush) to this object's record;
    /// nothing when the file is not open.
    template <typename T> LogManagement& operator<<(const T& item)
    {
        if (!stream || !stream->device() || !stream->device()->isOpen())
            return *this; // the record is lost, quietly
        *stream << ' ';
        logdetail::put(*stream, item);
        stream->flush();
        recordStart = false;
        return *this;
    }

    static void SetVer(const QString& ver);
    static QString version();
    static QString loadStamp();
    static QString logFilePath(int kind);

    /**
     * Writes one record of \a kind (0 information, 1 error, 2 to 6 the
     * program kinds) made of \a items, each written with QTextStream's own
     * formatting for its type (C strings as UTF-8). An item type without a
     * QTextStream operator<< does not compile.
     *
     * Nothing happens when the kind is switched off or is not 0 to 6; a record
     * whose file cannot be opened is lost without a report.
     */
    template <typename... Items> static void logRecord(int kind, const Items&... items)
    {
        if (!isEnabled(kind))
            return;
        QString text;
        text.reserve(64);
        ((text += QLatin1Char(' '), logdetail::append(text, items)), ...);
        appendRecord(kind, text);
    }

    // True when records of kind are written now (its switch is on).
    static bool isEnabled(int kind);

    /// @{
    /// The switches; callers may read and set them. isE2 (errors) starts on.
    static std::atomic<bool> isE1;
    static std::atomic<bool> isE2;
    static std::atomic<bool> isE3;
    static std::atomic<bool> isE4;
    static std::atomic<bool> isE5;
    static std::atomic<bool> isE6;
    static std::atomic<bool> isE7;
    /// @}

    /// @{
    /// The open log file, a text stream over it, its path, and whether no item
    /// of the current record has been written yet. Null or empty until initLog.
    std::unique_ptr<QFile> file;
    std::unique_ptr<QTextStream> stream;
    QString fileName;
    bool recordStart = true;
    /// @}

private:
    static void appendRecord(int kind, const QString& items);
};

/**
 * Reports an exception caught in \a func at \a file : \a line: writes an error
 * record with the time, the place and e.what(), then shows the user a modal
 * information box "警告" with the place. The box's parent is the main window
 * registered with the message bus when there is one, else the focus widget.
 *
 * Called on another thread than the application's, the box is shown by the
 * application's thread later; without a QApplication no box is shown.
 */
SHAREDINTERFACE_EXPORT void ProcExceptionNew(const std::exception& e, const char* file, int line, const char* func);
