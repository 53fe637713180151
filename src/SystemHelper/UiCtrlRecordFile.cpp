/*
 * Keeps a fixed-size memory-mapped file of unique control identities. It has a header of
 * little-endian words, an offset list and a text area, and their sizes never change. open() maps
 * the file, lays it out again when it is new or fails checks(), and loads the hash of every line
 * into m_hashes, so an identity recorded in an earlier run is not written again. append() writes
 * the text and its offset before raising the used and count words. Once a line does not fit, it
 * sets the full word, which stays set. word() and setWord() go through the mapping, so every
 * access needs an open file.
 */
#include "SystemHelper/UiCtrlRecordFile.h"

#include "platform/os/MappedFile.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QtEndian>

#include <cstring>

Q_LOGGING_CATEGORY(lcUiRecord, "SystemHelper.UiCtrlRecordFile")

namespace {

const char Magic[8] = {'S', 'I', 'U', 'C', 'R', 'E', 'C', '\0'};
// Byte offsets of the header words that follow the 8-byte magic; each word takes 4 bytes.
constexpr quint32 VersionAt = 8;
constexpr quint32 HeaderSizeAt = 12;
constexpr quint32 OffsetListSizeAt = 16;
constexpr quint32 TextAreaSizeAt = 20;
constexpr quint32 CountAt = 24;
constexpr quint32 UsedAt = 28;
constexpr quint32 FullAt = 32;

} // namespace

UiCtrlRecordFile::UiCtrlRecordFile()
    : m_file(new os::MappedFile)
{
}

UiCtrlRecordFile::~UiCtrlRecordFile()
{
    close();
}

quint32 UiCtrlRecordFile::word(quint32 offset) const
{
    // Reads straight from the mapping. Callers check isOpen() first or run right after a
    // successful open.
    return qFromLittleEndian<quint32>(m_file->data() + offset);
}

void UiCtrlRecordFile::setWord(quint32 offset, quint32 value)
{
    qToLittleEndian<quint32>(value, m_file->data() + offset);
}

bool UiCtrlRecordFile::open(const QString& path)
{
    close();
    // Cleared up front, so a failed open does not report the previous file's state.
    m_replaced = false;
    m_error.clear();
    if (!m_file->open(path, FileSize)) {
        m_error = m_file->errorString();
        qCWarning(lcUiRecord) << "cannot open the control record file" << path << m_error;
        return false;
    }
    // A previous size of 0 means the file is new, so it is laid out without a warning. Any other
    // wrong size, or a failed check, counts as a file to replace.
    if (m_file->previousSize() == 0) {
        reset();
    } else if (m_file->previousSize() != FileSize || !checks()) {
        qCWarning(lcUiRecord) << "the control record file" << path << "does not check; it is replaced";
        reset();
        m_replaced = true;
    }
    const uchar* list = m_file->data() + HeaderSize;
    const char* text = reinterpret_cast<const char*>(m_file->data() + HeaderSize + OffsetListSize);
    const quint32 n = word(CountAt);
    for (quint32 i = 0; i < n; ++i) {
        const quint32 start = qFromLittleEndian<quint32>(list + 4 * i);
        // Only the first 32 bytes of each line, the MD5 digits, go into the set; checks() or
        // reset() has ensured that every line has them.
        m_hashes.insert(QByteArray(text + start, 32));
    }
    return true;
}

// Everything a reader relies on: the header, increasing offsets inside the
// used text, each line "<32 hex digits>\t...\n" ending where the next starts.
bool UiCtrlRecordFile::checks() const
{
    const uchar* d = m_file->data();
    if (std::memcmp(d, Magic, sizeof Magic) != 0 || word(VersionAt) != Version || word(HeaderSizeAt) != HeaderSize ||
        word(OffsetListSizeAt) != OffsetListSize || word(TextAreaSizeAt) != TextAreaSize || word(FullAt) > 1)
        return false;
    const quint32 n = word(CountAt);
    const quint32 used = word(UsedAt);
    // n is capped at 204,800, the number of 4-byte offsets the list holds, so the loop never reads
    // past the list.
    if (n > OffsetListSize / 4 || used > TextAreaSize)
        return false;
    const uchar* list = d + HeaderSize;
    const char* text = reinterpret_cast<const char*>(d + HeaderSize + OffsetListSize);
    quint32 expected = 0;
    for (quint32 i = 0; i < n; ++i) {
        const quint32 start = qFromLittleEndian<quint32>(list + 4 * i);
        const quint32 end = i + 1 < n ? qFromLittleEndian<quint32>(list + 4 * (i + 1)) : used;
        // 34 is the shortest line: 32 digits, the tab and the line feed, with empty text. The
        // offsets must be contiguous: the first starts at 0 and each line starts where the one
        // before ended.
        if (start != expected || end <= start || end > used || end - start < 34)
            return false;
        for (quint32 k = 0; k < 32; ++k) {
            const char c = text[start + k];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        }
        if (text[start + 32] != '\t' || text[end - 1] != '\n' ||
            std::memchr(text + start, '\n', end - start - 1) != nullptr)
            return false;
        expected = end;
    }
    // The last line must end exactly at the used count. With no lines, used must be 0.
    return expected == used;
}

void UiCtrlRecordFile::reset()
{
    // Zeroing the whole file leaves the count, the used size, the full flag and the reserved bytes
    // at 0.
    std::memset(m_file->data(), 0, size_t(FileSize));
    std::memcpy(m_file->data(), Magic, sizeof Magic);
    setWord(VersionAt, Version);
    setWord(HeaderSizeAt, HeaderSize);
    setWord(OffsetListSizeAt, OffsetListSize);
    setWord(TextAreaSizeAt, TextAreaSize);
    // The old lines are gone, so their hashes go too.
    m_hashes.clear();
}

void UiCtrlRecordFile::close()
{
    m_file->close();
    // Clearing the set makes contains() false after close.
    m_hashes.clear();
}

bool UiCtrlRecordFile::isOpen() const
{
    return m_file->isOpen();
}

bool UiCtrlRecordFile::isFull() const
{
    return isOpen() && word(FullAt) == 1;
}

QByteArray UiCtrlRecordFile::hashOf(const QString& identity)
{
    // toHex gives lower-case digits, the only form checks() accepts.
    return QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Md5).toHex();
}

bool UiCtrlRecordFile::contains(const QString& identity) const
{
    return m_hashes.contains(hashOf(identity));
}

bool UiCtrlRecordFile::append(const QString& identity)
{
    if (!isOpen())
        return false;
    QString clean = identity;
    // Cleaning happens before hashing, so "a\nb" and "a b" are one identity. It also keeps each
    // line in the format checks() requires.
    clean.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    clean.remove(QLatin1Char('\r'));
    const QByteArray hash = hashOf(clean);
    // An identity that is already recorded counts as success, even once the file is full.
    if (m_hashes.contains(hash))
        return true;
    if (word(FullAt) == 1)
        return false;
    const QByteArray line = hash + '\t' + clean.toUtf8() + '\n';
    const quint32 n = word(CountAt);
    const quint32 used = word(UsedAt);
    // The sum is taken in 64 bits. For example, with 2,097,100 bytes used, a 60-byte line needs
    // 2,097,160, which is above 2,097,152, so the file is marked full.
    if (n >= OffsetListSize / 4 || quint64(used) + quint64(line.size()) > TextAreaSize) {
        setWord(FullAt, 1);
        qCWarning(lcUiRecord) << "the control record file is full; recording stops at" << n << "lines";
        return false;
    }
    std::memcpy(m_file->data() + HeaderSize + OffsetListSize + used, line.constData(), size_t(line.size()));
    // The line's start goes into offset slot n, at byte 64 + 4 n.
    qToLittleEndian<quint32>(used, m_file->data() + HeaderSize + 4 * n);
    // The counts last, so a reader never sees a line that is not complete.
    setWord(UsedAt, used + quint32(line.size()));
    setWord(CountAt, n + 1);
    m_hashes.insert(hash);
    return true;
}

QStringList UiCtrlRecordFile::lines() const
{
    QStringList result;
    if (!isOpen())
        return result;
    const uchar* list = m_file->data() + HeaderSize;
    const char* text = reinterpret_cast<const char*>(m_file->data() + HeaderSize + OffsetListSize);
    const quint32 n = word(CountAt);
    const quint32 used = word(UsedAt);
    for (quint32 i = 0; i < n; ++i) {
        const quint32 start = qFromLittleEndian<quint32>(list + 4 * i);
        const quint32 end = i + 1 < n ? qFromLittleEndian<quint32>(list + 4 * (i + 1)) : used;
        // end - start - 1 drops the line feed.
        result.append(QString::fromUtf8(text + start, int(end - start - 1)));
    }
    return result;
}

int UiCtrlRecordFile::count() const
{
    // A closed file reports 0 lines.
    return isOpen() ? int(word(CountAt)) : 0;
}

void UiCtrlRecordFile::sync()
{
    if (isOpen())
        m_file->sync();
}
