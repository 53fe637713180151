/*
 * Finds a message window by class name through the os layer and sends it text as a copy-data
 * message.
 */
#include "platform/WindowProbe.h"

#include "platform/os/MessageWindow.h"

qint64 WindowProbe::find(const QString& className)
{
    return qint64(os::findWindow(className));
}

bool WindowProbe::sendText(const QString& className, const QString& text, bool utf16, int timeoutMs, qint64* result,
                           QString* error)
{
    const quint64 window = os::findWindow(className);
    // A zero handle means os::findWindow found no window of that class.
    if (window == 0) {
        if (error)
            *error = QStringLiteral("no window of class %1").arg(className);
        return false;
    }
    // In UTF-16 mode the count is two bytes per code unit, with no terminator: "ab" gives 4 bytes.
    const QByteArray bytes =
        utf16 ? QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) : text.toUtf8();
    return os::sendMessage(window, os::MsgCopyData, 0, 0, bytes, result, timeoutMs, error);
}
