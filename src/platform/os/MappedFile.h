#pragma once

#include <QString>

namespace os {

// A regular file mapped shared into memory at a fixed size, held with an
// exclusive lock so that one process at a time works on it.
//
// open() creates the file (mode 0600) when missing, takes an exclusive
// non-blocking flock(2) (another holder makes it fail), remembers the size
// it had (previousSize()), sets it to exactly the asked size (new bytes read
// as zero) and maps it read-write and shared. Writes to the memory reach the
// file; sync() asks for them to be written out now.
//
//   os::MappedFile f;
//   if (!f.open(path, 4096))
//       return false;          // f.errorString() says why
//   f.data()[0] = 1;
//   f.sync();
class MappedFile
{
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool open(const QString& path, qint64 size);
    // Unmaps, releases the lock and closes; nothing when not open.
    void close();
    // Schedules the written pages for writing to the file; false on a failure.
    bool sync();

    bool isOpen() const { return m_data != nullptr; }
    uchar* data() const { return m_data; }
    qint64 size() const { return m_size; }
    // The file's size before open() set it: 0 for a new file.
    qint64 previousSize() const { return m_previousSize; }
    QString errorString() const { return m_error; }

private:
    int m_fd = -1;
    uchar* m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_previousSize = 0;
    QString m_error;
};

} // namespace os
