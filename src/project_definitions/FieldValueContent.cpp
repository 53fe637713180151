#include "project_definitions/FieldValueContent.h"

#include <QLoggingCategory>
#include <QSaveFile>
#include <QTextCodec>

Q_LOGGING_CATEGORY(lcFieldValue, "project_definitions.FieldValueContent")

bool FieldValueContent::SetSysFlag(int value)
{
    m_SysFlag = value;
    return true;
}

bool FieldValueContent::SetProgrameName(const QString& value)
{
    m_ProgrameName = value;
    return true;
}

bool FieldValueContent::SetContent(const QString& value)
{
    m_Content = value;
    return true;
}

bool FieldValueContent::SetSysId(const QString& value)
{
    m_SysId = value;
    return true;
}

bool FieldValueContent::SetIntOrder(int value)
{
    m_IntOrder = value;
    return true;
}

namespace {

// Bytes up to a zero byte (the zero is consumed, not returned); false when
// the stream ends first.
bool readZeroTerminated(QDataStream& stream, QByteArray& out)
{
    out.clear();
    char c = 0;
    while (stream.readRawData(&c, 1) == 1) {
        if (c == '\0')
            return true;
        out.append(c);
    }
    return false;
}

bool readInt32Le(QDataStream& stream, int& out)
{
    unsigned char b[4];
    if (stream.readRawData(reinterpret_cast<char*>(b), 4) != 4)
        return false;
    const quint32 v = quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
    out = qint32(v);
    return true;
}

bool writeZeroTerminated(QDataStream& stream, const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0'))
        return false;
    bytes.append('\0');
    return stream.writeRawData(bytes.constData(), bytes.size()) == bytes.size();
}

bool writeInt32Le(QDataStream& stream, int value)
{
    const quint32 v = quint32(value);
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    return stream.writeRawData(b, 4) == 4;
}

} // namespace

/*!
  Reads one record from \a stream in the field-value layout. Returns false
  when the stream ends inside the record; the record then keeps its old
  values (the stream position is wherever the data ran out).
*/
bool FieldValueContent::ReadFormStream(QDataStream& stream)
{
    QByteArray programe, content, sysId;
    int sysFlag = 0, intOrder = 0;
    if (!readZeroTerminated(stream, programe) || !readZeroTerminated(stream, content) ||
        !readInt32Le(stream, sysFlag) || !readZeroTerminated(stream, sysId) || !readInt32Le(stream, intOrder))
        return false;
    m_ProgrameName = GetCorrectGBK(programe);
    m_Content = GetCorrectGBK(content);
    m_SysFlag = sysFlag;
    m_SysId = GetCorrectGBK(sysId);
    m_IntOrder = intOrder;
    return true;
}

/*!
  Writes the record to \a stream: texts as UTF-8 with a terminating zero,
  integers as 4 little-endian bytes. Returns false, writing nothing, when a
  text holds a zero character (it could not be read back); false too when
  the stream refuses the bytes.
*/
bool FieldValueContent::WritetoStream(QDataStream& stream) const
{
    for (const QString* s : {&m_ProgrameName, &m_Content, &m_SysId}) {
        if (s->contains(QChar(0))) {
            qCWarning(lcFieldValue) << "a field value text holds a zero character; record not written";
            return false;
        }
    }
    return writeZeroTerminated(stream, m_ProgrameName) && writeZeroTerminated(stream, m_Content) &&
           writeInt32Le(stream, m_SysFlag) && writeZeroTerminated(stream, m_SysId) &&
           writeInt32Le(stream, m_IntOrder) && stream.status() == QDataStream::Ok;
}

/*!
  Writes every record of \a list to a field-value file at \a path, replacing
  it atomically. Returns false, leaving an existing file as it was, when a
  record cannot be written or the file cannot be saved.
*/
bool FieldValueContent::WriteContents(const QString& path, const QList<FieldValueContent>& list)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcFieldValue) << "cannot write field value file" << path << file.errorString();
        return false;
    }
    QDataStream stream(&file);
    for (const FieldValueContent& record : list) {
        if (!record.WritetoStream(stream)) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

/*!
  True when \a bytes do not decode cleanly with the "UTF-8" codec, so that
  they are taken as GBK text. Empty bytes are valid UTF-8.
*/
bool FieldValueContent::isGbk(const QByteArray& bytes)
{
    // Looked up once: a look-up by name takes a lock and walks every codec.
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars > 0 || state.remainingChars > 0;
}

/*!
  \a bytes as text: decoded as UTF-8 when they are valid UTF-8, otherwise
  with the "GBK" codec.
*/
QString FieldValueContent::GetCorrectGBK(const QByteArray& bytes)
{
    // Plain ASCII (most texts) is valid UTF-8 and reads the same in Latin-1.
    const char* data = bytes.constData();
    const int size = bytes.size();
    int i = 0;
    while (i < size && (quint8(data[i]) & 0x80u) == 0)
        ++i;
    if (i == size)
        return QString::fromLatin1(data, size);
    if (!isGbk(bytes))
        return QString::fromUtf8(bytes.constData(), bytes.size()); // zero bytes included
    static QTextCodec* const gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->toUnicode(bytes) : QString::fromLatin1(bytes);
}

bool FieldValueContent::operator==(const FieldValueContent& other) const
{
    return m_SysFlag == other.m_SysFlag && m_ProgrameName == other.m_ProgrameName && m_Content == other.m_Content &&
           m_SysId == other.m_SysId && m_IntOrder == other.m_IntOrder;
}
