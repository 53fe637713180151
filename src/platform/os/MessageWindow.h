#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace os {

// Message numbers that the windows of this system use. Any other number up to
// 0xFFFFFFFF may be sent as well; MsgUser and above are free for private use.
enum WindowMessageId : quint32 {
    MsgNull = 0,
    MsgClose = 16,    // asks the window to close; the procedure decides
    MsgQuit = 18,     // ends the message loop: getMessage returns false
    MsgCopyData = 74, // carries bytes: wParam = sender's window, dwData = a number chosen by the sender
    MsgUser = 0x0400,
};

// The time a sender waits for a window to answer unless it says otherwise.
constexpr int DefaultMessageTimeoutMs = 5000;
// The largest byte count a window accepts in one message.
constexpr quint32 MaxMessageBytes = 64u * 1024u * 1024u;
// A window closes a connection that has not sent a whole frame yet once no
// byte of it has arrived for this long.
constexpr int FrameIdleLimitMs = 5000;
// How long a window stops taking connections when it has run out of
// descriptors (the connections wait in the socket's queue meanwhile).
constexpr int AcceptBackoffMs = 100;
// The longest class name a window can have, in bytes of its file name.
constexpr int MaxClassFileNameBytes = 255;

// One message as the window procedure sees it.
struct WindowMessage
{
    quint64 window = 0; // the receiving window's handle
    quint32 message = 0;
    quint64 wParam = 0;
    quint64 dwData = 0; // MsgCopyData: the sender's number; other messages: the second parameter
    QByteArray data;    // MsgCopyData: the bytes; other messages: usually empty
    qint64 senderPid = 0;
    quint64 replyKey = 0; // used by dispatchMessage to answer the sender
};

using WindowProcedure = std::function<qint64(const WindowMessage& message)>;

class MessageWindowPrivate;

// A hidden message window that other processes find by its class name and
// send messages to. The thread that calls getMessage and dispatchMessage
// runs the window procedure; a sender waits for its result.
//
//   os::MessageWindow window;
//   if (!window.create(className, [](const os::WindowMessage& m) { return handle(m); }))
//       return false;  // window.errorString()
//   os::WindowMessage m;
//   while (window.getMessage(&m, os::MsgClose, os::MsgCopyData))
//       window.dispatchMessage(m);
//
// One window per class name lives at a time on the machine (per user).
class MessageWindow
{
public:
    MessageWindow();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    bool create(const QString& className, WindowProcedure procedure);
    bool getMessage(WindowMessage* message, quint32 first = 0, quint32 last = 0);
    qint64 dispatchMessage(const WindowMessage& message);
    void quit();
    void destroy();

    bool isValid() const;
    quint64 handle() const;
    QString className() const;
    QString errorString() const;

private:
    std::unique_ptr<MessageWindowPrivate> d;
};

// The window of a class (0 when no live window of that class listens).
quint64 findWindow(const QString& className);
// Whether a live window listens behind handle.
bool isWindow(quint64 window);
// The process that owns the window of this handle (0 for 0).
qint64 windowProcessId(quint64 window);

// Sends a message and waits for the window procedure's result. timeoutMs < 0
// means the process-wide limit (messageTimeout()). Returns false, with *error
// set, when the window is gone or does not answer in time.
bool sendMessage(quint64 window, quint32 message, quint64 wParam, quint64 dwData, const QByteArray& data,
                 qint64* result, int timeoutMs = -1, QString* error = nullptr);
// Hands a message to the window without waiting for it to be handled.
bool postMessage(quint64 window, quint32 message, quint64 wParam = 0, quint64 dwData = 0,
                 const QByteArray& data = QByteArray(), QString* error = nullptr);

// Removes the files of windows whose owner process has ended (class file,
// socket, handle link) from R; returns how many windows' entries went.
// Windows do it themselves now and then when one is made.
int sweepDeadWindows();

// The process-wide limit for sendMessage (DefaultMessageTimeoutMs at start).
int messageTimeout();
void setMessageTimeout(int timeoutMs);

} // namespace os
