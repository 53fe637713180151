#pragma once

#include <QString>

namespace os {

// One end of a local stream connection between processes of this machine
// (a Unix stream socket here, a named pipe on Windows), with a time limit on
// every wait. Message windows speak through it; anything else that needs a
// plain byte stream between two processes may use it too.
//
// A LocalStream is either a connection (connectTo, or handed out by accept)
// or a listener (listen). It is used by one thread at a time.
class LocalStream
{
public:
    LocalStream() = default;
    ~LocalStream();
    LocalStream(LocalStream&& other) noexcept;
    LocalStream& operator=(LocalStream&& other) noexcept;
    LocalStream(const LocalStream&) = delete;
    LocalStream& operator=(const LocalStream&) = delete;

    bool connectTo(const QString& path, int timeoutMs);
    bool listen(const QString& path);
    bool accept(LocalStream* connection, int timeoutMs);
    bool writeAll(const void* data, qint64 size, int timeoutMs);
    bool readExact(void* data, qint64 size, int timeoutMs);
    void close();

    bool isOpen() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }
    // The errno of the last failed accept (0 after one that took a connection or
    // found none pending): EMFILE and the like tell a listener to wait.
    int errorCode() const { return m_errno; }
    // The process id of the peer of a connection (0 when unknown).
    qint64 peerProcessId() const;
    // The descriptor, for code of the OS layer that polls it itself.
    int descriptor() const { return m_fd; }
    // Adopts an open descriptor (closing any held one).
    void adopt(int fd);

private:
    int m_fd = -1;
    int m_errno = 0;
    QString m_error;
};

} // namespace os
