#pragma once

#include <QString>

namespace os {

// Named shared memory, shared by every process of the user: the file
// R/shm/<name> mapped shared. Its owner creates it with its full size; the
// other parties open it. Opening one that no live party holds fails, just as
// opening a file mapping that its owner has not created fails. The memory
// lasts while any handle to it is open; the last one to close removes it.
//
//   os::SharedMemory slot;
//   if (!slot.open(QStringLiteral("Global\\golang_qt_sharer")))
//       return false;  // slot.errorString() says why
//   while (slot.loadWord(stateOffset) != 0) { ... }
class SharedMemory
{
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    bool create(const QString& name, qint64 size);
    bool open(const QString& name);
    void close();

    bool isOpen() const { return m_data != nullptr; }
    // After create: true when a live mapping of that name existed already and
    // this object now shares it (its size is the existing one).
    bool alreadyExisted() const { return m_existed; }
    uchar* data() const { return m_data; }
    qint64 size() const { return m_size; }
    QString name() const { return m_name; }
    QString fileName() const { return m_path; }
    QString errorString() const { return m_error; }

    // A 32-bit little-endian word at a 4-aligned offset, read with acquire and
    // written with release ordering, for state words that both sides spin on.
    quint32 loadWord(qint64 offset) const;
    void storeWord(qint64 offset, quint32 value);

private:
    bool attach(const QString& name, qint64 size, bool create);

    int m_fd = -1;
    uchar* m_data = nullptr;
    qint64 m_size = 0;
    bool m_existed = false;
    QString m_name;
    QString m_path;
    QString m_error;
};

} // namespace os
