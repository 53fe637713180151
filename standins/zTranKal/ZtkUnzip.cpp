// Stand-in for the service library: extracting one entry of a zip file.
//
// The central directory is read directly (end record, then the entries);
// stored and deflated entries are supported, through zlib. Entry names are
// matched byte for byte against the UTF-8 name asked for. The entry is written
// below the target folder only: absolute names, drive letters, ".." parts,
// symbolic-link entries and existing symbolic links below the folder are
// refused. The file is written atomically (QSaveFile), so a failure leaves
// no partial file behind.
#include "zTranKal.h"

#include "ZtkCommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zlib.h>

namespace {

enum UnzipResult {
    Ok = 0,
    BadArguments = 1,
    NotReadable = 2, // missing, unreadable or not a zip file
    EntryNotFound = 3,
    UnsafeName = 4,  // the entry would leave the target folder
    Unsupported = 5, // encryption, a method other than stored/deflated, zip64
    Corrupt = 6,     // sizes or checksum do not match
    NotWritable = 7
};

quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}
quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

struct Entry
{
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
    quint32 localOffset = 0;
    quint32 externalAttributes = 0;
    quint16 madeBy = 0;
};

int fail(int code, const QString& message, char** out)
{
    ztk::giveText(message.toUtf8(), out);
    return code;
}

// Finds the end-of-central-directory record: offset and size of the directory.
bool readDirectoryLocation(QFile& zip, qint64* dirOffset, quint32* dirSize, quint16* entries)
{
    const qint64 fileSize = zip.size();
    if (fileSize < 22)
        return false;
    const qint64 tail = qMin<qint64>(fileSize, 22 + 65535);
    if (!zip.seek(fileSize - tail))
        return false;
    const QByteArray buf = zip.read(tail);
    if (buf.size() != tail)
        return false;
    const uchar* b = reinterpret_cast<const uchar*>(buf.constData());
    for (qint64 i = tail - 22; i >= 0; --i) {
        if (le32(b + i) != 0x06054b50)
            continue;
        const quint16 commentLength = le16(b + i + 20);
        if (i + 22 + commentLength != tail)
            continue; // a signature inside the comment
        *entries = le16(b + i + 10);
        *dirSize = le32(b + i + 12);
        *dirOffset = le32(b + i + 16);
        return *dirOffset + qint64(*dirSize) <= fileSize - tail + i;
    }
    return false;
}

// The target path of an entry name below dir; empty when the name is unsafe.
QString safeTarget(const QString& dir, const QByteArray& name)
{
    if (name.isEmpty() || name.contains('\0') || name.contains('\\') || name.startsWith('/') || name.endsWith('/'))
        return QString();
    const QString text = QString::fromUtf8(name);
    if (text.size() >= 2 && text.at(1) == QLatin1Char(':'))
        return QString(); // a drive letter
    const QStringList parts = text.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
    }
    const QString root = QDir::cleanPath(QDir(dir).absolutePath());
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + text);
    if (!target.startsWith(root + QLatin1Char('/')))
        return QString();
    // Nothing that exists on the way may be a symbolic link out of the folder.
    QString walk = root;
    for (const QString& part : parts) {
        walk += QLatin1Char('/') + part;
        if (QFileInfo(walk).isSymLink())
            return QString();
    }
    return target;
}

int extract(QFile& zip, const Entry& e, const QString& target, char** out)
{
    uchar local[30];
    if (!zip.seek(e.localOffset) || zip.read(reinterpret_cast<char*>(local), 30) != 30 || le32(local) != 0x04034b50)
        return fail(Corrupt, QStringLiteral("bad local header"), out);
    const qint64 dataOffset = qint64(e.localOffset) + 30 + le16(local + 26) + le16(local + 28);
    if (dataOffset + qint64(e.compressedSize) > zip.size() || !zip.seek(dataOffset))
        return fail(Corrupt, QStringLiteral("entry data beyond the end of the file"), out);

    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return fail(NotWritable, QStringLiteral("cannot create the folder of ") + target, out);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return fail(NotWritable, file.errorString(), out);

    uLong crc = crc32(0L, Z_NULL, 0);
    quint64 written = 0;
    qint64 remaining = e.compressedSize;
    z_stream zs = {};
    bool inflating = e.method == 8;
    if (inflating && inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return fail(Corrupt, QStringLiteral("zlib failed to start"), out);
    int rc = Ok;
    QString message;
    QByteArray outBuf(64 * 1024, Qt::Uninitialized);
    bool streamEnd = false;
    // Adds n bytes of output to the checksum and the file; false, with rc and
    // message set, when the file does not take them.
    auto keep = [&](const char* data, uInt n) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), n);
        if (file.write(data, qint64(n)) == qint64(n))
            return true;
        rc = NotWritable;
        message = file.errorString();
        return false;
    };
    while (rc == Ok && remaining > 0) {
        const QByteArray in = zip.read(qMin<qint64>(remaining, 64 * 1024));
        if (in.isEmpty()) {
            rc = Corrupt;
            message = QStringLiteral("cannot read entry data");
            break;
        }
        remaining -= in.size();
        if (!inflating) {
            written += quint64(in.size());
            keep(in.constData(), uInt(in.size()));
            continue;
        }
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = uInt(in.size());
        while (zs.avail_in > 0 && !streamEnd) {
            zs.next_out = reinterpret_cast<Bytef*>(outBuf.data());
            zs.avail_out = uInt(outBuf.size());
            const int z = inflate(&zs, Z_NO_FLUSH);
            if (z != Z_OK && z != Z_STREAM_END) {
                rc = Corrupt;
                message = QStringLiteral("bad compressed data");
                break;
            }
            const uInt produced = uInt(outBuf.size()) - zs.avail_out;
            written += produced;
            if (written > e.size) { // never write more than the directory promised
                rc = Corrupt;
                message = QStringLiteral("entry larger than its recorded size");
                break;
            }
            if (!keep(outBuf.constData(), produced))
                break;
            streamEnd = z == Z_STREAM_END;
            if (z == Z_OK && produced == 0 && zs.avail_in > 0) {
                rc = Corrupt;
                message = QStringLiteral("bad compressed data");
                break;
            }
        }
    }
    if (inflating) {
        // Flush what zlib still holds once the input is all in.
        while (rc == Ok && !streamEnd) {
            zs.next_out = reinterpret_cast<Bytef*>(outBuf.data());
            zs.avail_out = uInt(outBuf.size());
            const int z = inflate(&zs, Z_FINISH);
            const uInt produced = uInt(outBuf.size()) - zs.avail_out;
            written += produced;
            if ((z != Z_STREAM_END && (z != Z_BUF_ERROR || produced == 0)) || written > e.size) {
                rc = Corrupt;
                message = QStringLiteral("truncated compressed data");
                break;
            }
            if (!keep(outBuf.constData(), produced))
                break;
            streamEnd = z == Z_STREAM_END;
        }
        inflateEnd(&zs);
    }
    if (rc == Ok && (written != e.size || crc != e.crc)) {
        rc = Corrupt;
        message = QStringLiteral("size or checksum mismatch");
    }
    if (rc != Ok) {
        file.cancelWriting();
        return fail(rc, message, out);
    }
    if (!file.commit())
        return fail(NotWritable, file.errorString(), out);
    return Ok;
}

} // namespace

extern "C" {

/* Extracts the entry named entry of the zip file zipPath into destDir (made
 * when missing), keeping the entry's folders: "a/b.txt" becomes
 * destDir/a/b.txt. Returns 0 on success; otherwise a code of UnzipResult
 * with a message in out. */
int TranUnzipSingle(const char* zipPath, ptrdiff_t zipLen, const char* entry, ptrdiff_t entryLen, const char* destDir,
                    ptrdiff_t destLen, char** out)
{
    const QString path = ztk::textArg(zipPath, zipLen);
    const QByteArray name = ztk::bytesArg(entry, entryLen);
    const QString dir = ztk::textArg(destDir, destLen);
    if (path.isEmpty() || name.isEmpty() || dir.isEmpty())
        return fail(BadArguments, QStringLiteral("zip file, entry and folder are required"), out);

    const QString target = safeTarget(dir, name);
    if (target.isEmpty())
        return fail(UnsafeName,
                    QStringLiteral("unsafe entry name (absolute, \"..\", a folder or through a link): ") +
                        QString::fromUtf8(name),
                    out);

    QFile zip(path);
    if (!zip.open(QIODevice::ReadOnly))
        return fail(NotReadable, zip.errorString(), out);
    qint64 dirOffset = 0;
    quint32 dirSize = 0;
    quint16 count = 0;
    if (!readDirectoryLocation(zip, &dirOffset, &dirSize, &count) || !zip.seek(dirOffset))
        return fail(NotReadable, QStringLiteral("not a zip file"), out);
    if (count == 0xffff || dirOffset == 0xffffffff)
        return fail(Unsupported, QStringLiteral("zip64 archives are not supported"), out);
    const QByteArray directory = zip.read(dirSize);
    if (directory.size() != int(dirSize))
        return fail(NotReadable, QStringLiteral("truncated central directory"), out);

    const uchar* d = reinterpret_cast<const uchar*>(directory.constData());
    qint64 pos = 0;
    for (int i = 0; i < count; ++i) {
        if (pos + 46 > directory.size() || le32(d + pos) != 0x02014b50)
            return fail(NotReadable, QStringLiteral("bad central directory"), out);
        const quint16 nameLength = le16(d + pos + 28);
        const quint16 extraLength = le16(d + pos + 30);
        const quint16 commentLength = le16(d + pos + 32);
        if (pos + 46 + nameLength > directory.size())
            return fail(NotReadable, QStringLiteral("bad central directory"), out);
        const QByteArray entryName(directory.constData() + pos + 46, nameLength);
        if (entryName == name) {
            Entry e;
            e.madeBy = le16(d + pos + 4);
            e.flags = le16(d + pos + 8);
            e.method = le16(d + pos + 10);
            e.crc = le32(d + pos + 16);
            e.compressedSize = le32(d + pos + 20);
            e.size = le32(d + pos + 24);
            e.externalAttributes = le32(d + pos + 38);
            e.localOffset = le32(d + pos + 42);
            if (e.flags & 0x1)
                return fail(Unsupported, QStringLiteral("encrypted entry"), out);
            if (e.method != 0 && e.method != 8)
                return fail(Unsupported, QStringLiteral("compression method %1").arg(e.method), out);
            if (e.size == 0xffffffff || e.compressedSize == 0xffffffff || e.localOffset == 0xffffffff)
                return fail(Unsupported, QStringLiteral("zip64 entries are not supported"), out);
            const quint32 unixMode = e.externalAttributes >> 16;
            if ((e.madeBy >> 8) == 3 && (unixMode & 0170000) == 0120000)
                return fail(UnsafeName, QStringLiteral("entry is a symbolic link"), out);
            if (e.method == 0 && e.compressedSize != e.size)
                return fail(Corrupt, QStringLiteral("stored entry with two sizes"), out);
            return extract(zip, e, target, out);
        }
        pos += 46 + nameLength + extraLength + commentLength;
    }
    return fail(EntryNotFound, QStringLiteral("no entry named ") + QString::fromUtf8(name), out);
}

} // extern "C"
