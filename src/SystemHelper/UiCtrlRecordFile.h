#pragma once

#include "sharedinterface_export.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace os {
class MappedFile;
}

/**
 * The control record file: a mapped file that lists, one line each, the
 * interface controls a program has recorded (see SystemHelper::addUiCtrlRecord).
 *
 * Layout (all integers little-endian, 32 bits unsigned):
 *
 * | offset | size | content |
 * |---|---|---|
 * | 0 | 8 | magic "SIUCREC" and a zero byte |
 * | 8 | 4 | version, 1 |
 * | 12 | 4 | header size, 64 |
 * | 16 | 4 | size of the offset list, 819,200 |
 * | 20 | 4 | size of the text area, 2,097,152 (0x200000) |
 * | 24 | 4 | number of lines |
 * | 28 | 4 | bytes of the text area in use |
 * | 32 | 4 | 1 once recording stopped because the file is full, else 0 |
 * | 36 | 28 | zero |
 * | 64 | 819,200 | the offset list: for line i, at 64 + 4 i, where it starts in the text area |
 * | 819,264 | 2,097,152 | the text area: the lines, each ended by a line feed (10) |
 *
 * A line is the 32 hexadecimal digits (lower case) of the MD5 of the
 * control's identifying text, a tab, and that text (UTF-8, no line feed or
 * tab in it). Each identity is recorded once.
 *
 * A file whose size, header or lines do not check is replaced by an empty
 * record file when opened. When a line does not fit (the text area or the
 * offset list is full) recording stops: one warning, the full flag set, and
 * every later append() returns false; nothing is written past the areas.
 */
class SHAREDINTERFACE_EXPORT UiCtrlRecordFile
{
public:
    /// Size of the header in bytes.
    static constexpr quint32 HeaderSize = 64;
    /// Size of the offset list in bytes (4 bytes a line).
    static constexpr quint32 OffsetListSize = 819200;
    /// Size of the text area in bytes.
    static constexpr quint32 TextAreaSize = 0x200000;
    /// Size of the whole file.
    static constexpr quint32 FileSize = HeaderSize + OffsetListSize + TextAreaSize;
    /// The version this code writes and reads.
    static constexpr quint32 Version = 1;

    UiCtrlRecordFile();
    /// Closes the file (close()).
    ~UiCtrlRecordFile();
    UiCtrlRecordFile(const UiCtrlRecordFile&) = delete;
    UiCtrlRecordFile& operator=(const UiCtrlRecordFile&) = delete;

    /**
     * Opens (or creates) the record file \a path and maps it, replacing it by
     * an empty record file when it does not check. False when it cannot be
     * opened or mapped (another process holds it, no rights); errorString() says why.
     */
    bool open(const QString& path);
    /// Writes the pages out and closes the file; nothing when not open.
    void close();
    /// True while the file is open.
    bool isOpen() const;
    /// True when open() found a file that did not check and replaced it.
    bool wasReplaced() const { return m_replaced; }
    /// True once recording stopped because a line did not fit.
    bool isFull() const;

    /**
     * Records the control whose identifying text is \a identity: appends
     * "<md5>\t<identity>\n" unless that MD5 is already recorded. Line feeds
     * and tabs in \a identity become spaces. True when the identity is
     * recorded (now or before); false when the file is not open or full.
     */
    bool append(const QString& identity);
    /// True when the MD5 of \a identity is recorded.
    bool contains(const QString& identity) const;
    /// The recorded lines, in order, without their line feeds.
    QStringList lines() const;
    /// The number of recorded lines.
    int count() const;
    /// Schedules the written pages for writing to disk.
    void sync();

    /// The 32 lower-case hexadecimal digits of the MD5 of \a identity's UTF-8 bytes.
    static QByteArray hashOf(const QString& identity);
    /// The last failure of open(); empty when none.
    QString errorString() const { return m_error; }

private:
    bool checks() const;
    void reset();
    quint32 word(quint32 offset) const;
    void setWord(quint32 offset, quint32 value);

    std::unique_ptr<os::MappedFile> m_file;
    QSet<QByteArray> m_hashes;
    bool m_replaced = false;
    QString m_error;
};
