#include "project_definitions/BoDecryption.h"

#include "project_definitions/DefinitionFields_p.h"
#include "project_definitions/FieldValueContent.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/SpecialInfo.h"
#include "project_definitions/WorksType.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QSettings>
#include <QTextCodec>

Q_LOGGING_CATEGORY(lcBoDecryption, "project_definitions.BoDecryption")

namespace {

// Lines of one definition in a previous-generation file, then the count of
// specialities, then kSpecLines lines per speciality.
constexpr int kDefLines = DefinitionFields::kDefCount;
constexpr int kSpecLines = DefinitionFields::kSpecCount;
constexpr int kWorksLines = DefinitionFields::kWorksCount;
// Width of the numbers in front of a scrambled string.
constexpr int kNumberWidth = 5;

QTextCodec* gbkCodec()
{
    static QTextCodec* codec = QTextCodec::codecForName("GBK");
    return codec;
}

int clamp16(int v)
{
    return v & 0xffff;
}

// Weighted sum of the plain bytes, so that a wrong key or a damaged string is
// noticed when unscrambling.
int checksum(const QByteArray& plain)
{
    // The sum of byte * ((i % 251) + 1), modulo 100000. A 64-bit sum of terms
    // below 65536 cannot overflow for any size a QByteArray holds, so the
    // modulo is taken once at the end.
    quint64 sum = 0;
    quint32 weight = 1;
    const auto* bytes = reinterpret_cast<const quint8*>(plain.constData());
    for (int i = 0, n = plain.size(); i < n; ++i) {
        sum += quint64(bytes[i]) * weight;
        if (++weight > 251)
            weight = 1;
    }
    return int(sum % 100000u);
}

bool parseNumber(const QString& text, int from, int& out)
{
    out = 0;
    const ushort* c = text.utf16() + from;
    for (int i = 0; i < kNumberWidth; ++i) {
        const unsigned digit = unsigned(c[i]) - '0';
        if (digit > 9)
            return false;
        out = out * 10 + int(digit);
    }
    return true;
}

} // namespace

BoDecryption* BoDecryption::getInstance()
{
    static BoDecryption instance;
    return &instance;
}

namespace {

// The scrambling settings of the process: one source for every reader, the
// previous and the current generation alike. They are read from the settings
// file at the first use once an application object exists (the file lies in
// its folder); until then the defaults are used and nothing is kept.
struct ScrambleStore
{
    QMutex mutex;
    bool loaded = false;
    BoDecryption::ScrambleParameters params = BoDecryption::defaultScrambleParameters();
};

ScrambleStore& scrambleStore()
{
    static ScrambleStore store;
    return store;
}

// The defaults, overridden by the section [Scramble] of path when it exists. A
// value that is not a number from 0 to 65535 keeps its default and is
// reported as a warning.
BoDecryption::ScrambleParameters readScrambleSettings(const QString& path)
{
    BoDecryption::ScrambleParameters params = BoDecryption::defaultScrambleParameters();
    if (path.isEmpty() || !QFile::exists(path))
        return params;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Scramble"));
    const struct
    {
        const char* key;
        int* field;
    } entries[] = {{"FixedKey", &params.fixedKey},
                   {"Param1", &params.param1},
                   {"Param2", &params.param2},
                   {"Param3", &params.param3}};
    for (const auto& e : entries) {
        const QVariant v = ini.value(QLatin1String(e.key));
        if (!v.isValid())
            continue;
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (ok && n >= 0 && n <= 0xffff)
            *e.field = n;
        else
            qCWarning(lcBoDecryption) << "ignoring scramble setting" << e.key << "in" << path;
    }
    return params;
}

} // namespace

BoDecryption::BoDecryption() = default;

BoDecryption::~BoDecryption() = default;

/*!
  The built-in scrambling settings; installations may override them in
  scrambleSettingsPath().
*/
BoDecryption::ScrambleParameters BoDecryption::defaultScrambleParameters()
{
    ScrambleParameters p;
    p.fixedKey = 27183;
    p.param1 = 31415;
    p.param2 = 40503;
    p.param3 = 12345;
    return p;
}

QString BoDecryption::scrambleSettingsPath()
{
    if (!QCoreApplication::instance())
        return QString();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/DataDefine.ini");
}

/*!
  The scrambling settings every reader of the process uses: those last set
  with setScrambleParameters(), else those of scrambleSettingsPath() (read
  once, at the first call made while an application object exists), else
  the defaults.
*/
BoDecryption::ScrambleParameters BoDecryption::scrambleParameters() const
{
    ScrambleStore& store = scrambleStore();
    QMutexLocker locker(&store.mutex);
    if (!store.loaded) {
        const QString path = scrambleSettingsPath();
        if (path.isEmpty())
            return defaultScrambleParameters();
        store.params = readScrambleSettings(path);
        store.loaded = true;
    }
    return store.params;
}

/*!
  Replaces the scrambling settings of every reader of the process (values are
  taken modulo 65536).
*/
void BoDecryption::setScrambleParameters(const ScrambleParameters& params)
{
    ScrambleStore& store = scrambleStore();
    QMutexLocker locker(&store.mutex);
    store.params.fixedKey = clamp16(params.fixedKey);
    store.params.param1 = clamp16(params.param1);
    store.params.param2 = clamp16(params.param2);
    store.params.param3 = clamp16(params.param3);
    store.loaded = true;
}

/*!
  Reads the scrambling settings again from scrambleSettingsPath() (the
  defaults where it does not set them), for every reader of the process. False,
  changing nothing, when there is no application object yet.
*/
bool BoDecryption::reloadScrambleSettings()
{
    const QString path = scrambleSettingsPath();
    if (path.isEmpty())
        return false;
    const ScrambleParameters params = readScrambleSettings(path);
    ScrambleStore& store = scrambleStore();
    QMutexLocker locker(&store.mutex);
    store.params = params;
    store.loaded = true;
    return true;
}

int BoDecryption::oneTimeKeyFromClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    quint32 k = quint32(d.year());
    k = k * 13u + quint32(d.month());
    k = k * 32u + quint32(d.day());
    k = k * 24u + quint32(t.hour());
    k = k * 60u + quint32(t.minute());
    k = k * 60u + quint32(t.second());
    k = k * 1000u + quint32(t.msec());
    return int((k ^ (k >> 16)) & 0xffffu);
}

QByteArray BoDecryption::Encrypt(const QByteArray& data, int k1, int k2, int k3)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    quint32 state = quint32(clamp16(k1));
    for (int i = 0; i < data.size(); ++i) {
        const quint8 c = quint8(data.at(i)) ^ quint8(state >> 8);
        out[i] = char(c);
        state = ((quint32(c) + state) * quint32(clamp16(k2)) + quint32(clamp16(k3))) & 0xffffu;
    }
    return out;
}

QByteArray BoDecryption::Decrypt(const QByteArray& data, int k1, int k2, int k3)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    const auto* in = reinterpret_cast<const quint8*>(data.constData());
    char* to = out.data();
    const quint32 mul = quint32(clamp16(k2));
    const quint32 add = quint32(clamp16(k3));
    quint32 state = quint32(clamp16(k1));
    for (int i = 0, n = data.size(); i < n; ++i) {
        const quint8 c = in[i];
        to[i] = char(c ^ quint8(state >> 8));
        state = ((quint32(c) + state) * mul + add) & 0xffffu;
    }
    return out;
}

QString BoDecryption::cl_chartobytestr(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        const int v = quint8(c);
        out.append(QLatin1Char(char('0' + v / 100)));
        out.append(QLatin1Char(char('0' + (v / 10) % 10)));
        out.append(QLatin1Char(char('0' + v % 10)));
    }
    return out;
}

bool BoDecryption::cl_bytestrtochar(const QString& text, int from, QByteArray& out)
{
    out.clear();
    if (from > text.size() || (text.size() - from) % 3 != 0)
        return false;
    const int count = (text.size() - from) / 3;
    QByteArray bytes(count, Qt::Uninitialized);
    char* to = bytes.data();
    const ushort* c = text.utf16() + from;
    for (int i = 0; i < count; ++i, c += 3) {
        const unsigned d0 = unsigned(c[0]) - '0';
        const unsigned d1 = unsigned(c[1]) - '0';
        const unsigned d2 = unsigned(c[2]) - '0';
        const unsigned v = d0 * 100 + d1 * 10 + d2;
        if (d0 > 9 || d1 > 9 || d2 > 9 || v > 255) {
            out = bytes.left(i); // the codes read before the bad one, as before
            return false;
        }
        to[i] = char(v);
    }
    out = bytes;
    return true;
}

/*!
  \a text scrambled into a string of decimal digits: the one-time key
  (enciphered under the fixed key) and a check number, five digits each,
  then three digits per enciphered UTF-8 byte. The one-time key comes from
  the current date and time, so two calls rarely give the same output; both
  unscramble to \a text.
*/
QString BoDecryption::Cl_Encrypt(const QString& text) const
{
    return Cl_EncryptBytes(text.toUtf8(), oneTimeKeyFromClock());
}

/*!
  \a plain scrambled under \a oneTimeKey (taken modulo 65536). The same bytes
  and key always give the same output.
*/
QString BoDecryption::Cl_EncryptBytes(const QByteArray& plain, int oneTimeKey) const
{
    const int key = clamp16(oneTimeKey);
    const ScrambleParameters p = scrambleParameters();
    const QByteArray cipher = Encrypt(plain, key ^ p.param1, p.param2, p.param3);
    QString out = QStringLiteral("%1").arg(key ^ p.fixedKey, kNumberWidth, 10, QLatin1Char('0'));
    out += QStringLiteral("%1").arg(checksum(plain), kNumberWidth, 10, QLatin1Char('0'));
    out += cl_chartobytestr(cipher);
    return out;
}

/*!
  The bytes scrambled in \a text. Returns empty bytes and sets *\a ok to
  false when \a text is not a scrambled string of these settings: wrong
  characters or length, a key out of range, or a check number that does not
  match (a damaged string, or one scrambled under other settings).
*/
QByteArray BoDecryption::Cl_DecryptBytes(const QString& text, bool* ok) const
{
    if (ok)
        *ok = false;
    int wrappedKey = 0, check = 0;
    if (text.size() < 2 * kNumberWidth || !parseNumber(text, 0, wrappedKey) || !parseNumber(text, kNumberWidth, check))
        return QByteArray();
    const ScrambleParameters p = scrambleParameters();
    const int key = wrappedKey ^ p.fixedKey;
    if (key > 0xffff)
        return QByteArray();
    QByteArray cipher;
    if (!cl_bytestrtochar(text, 2 * kNumberWidth, cipher))
        return QByteArray();
    const QByteArray plain = Decrypt(cipher, key ^ p.param1, p.param2, p.param3);
    if (checksum(plain) != check)
        return QByteArray();
    if (ok)
        *ok = true;
    return plain;
}

/*!
  The text scrambled in \a text: its bytes decoded as UTF-8, or as GBK when
  they are not valid UTF-8 (strings scrambled by older programs). Empty text
  and *\a ok false on bad input, as Cl_DecryptBytes.
*/
QString BoDecryption::Cl_Decrypt(const QString& text, bool* ok) const
{
    bool good = false;
    const QByteArray plain = Cl_DecryptBytes(text, &good);
    if (ok)
        *ok = good;
    if (!good)
        return QString();
    return FieldValueContent::GetCorrectGBK(plain);
}

/*!
  Reads 16-bit units from \a stream (in the stream's byte order) until a
  unit whose low byte is zero or the end of the stream; the low bytes are
  GBK text. Returns true when the string is not empty.
*/
bool BoDecryption::ReadString(QDataStream& stream, QString& out) const
{
    QByteArray bytes;
    while (!stream.atEnd()) {
        quint16 unit = 0;
        stream >> unit;
        if (stream.status() != QDataStream::Ok)
            break;
        const char low = char(unit & 0xff);
        if (low == '\0')
            break;
        bytes.append(low);
    }
    out = BoDecryption::byteToStr(bytes);
    return !out.isEmpty();
}

/*!
  Writes \a text as GBK bytes, one 16-bit unit each (high byte zero), and a
  zero unit. Returns false, writing nothing, when the text holds a zero
  character. The library itself never writes previous-generation files.
*/
bool BoDecryption::WriteString(QDataStream& stream, const QString& text) const
{
    const QByteArray bytes = BoDecryption::strToByte(text);
    if (bytes.contains('\0'))
        return false;
    for (char c : bytes)
        stream << quint16(quint8(c));
    stream << quint16(0);
    return stream.status() == QDataStream::Ok;
}

QString BoDecryption::byteToStr(const QByteArray& bytes) const
{
    QTextCodec* gbk = gbkCodec();
    return gbk ? gbk->toUnicode(bytes) : QString::fromLatin1(bytes);
}

QByteArray BoDecryption::strToByte(const QString& text) const
{
    QTextCodec* gbk = gbkCodec();
    return gbk ? gbk->fromUnicode(text) : text.toLatin1();
}

void BoDecryption::setError(const QString& message) const
{
    m_error = message;
    qCWarning(lcBoDecryption).noquote() << message;
}

bool BoDecryption::readFile(const QString& path, QByteArray& content) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return false;
    }
    content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

/*!
  Reads the strings of the previous-generation \a content into \a lines,
  unscrambled. False when a string does not unscramble; the error then
  starts with \a what.
*/
bool BoDecryption::readPreviousLines(const QByteArray& content, const QString& what, QStringList& lines) const
{
    QDataStream stream(content);
    while (!stream.atEnd()) {
        QString scrambled;
        if (!BoDecryption::ReadString(stream, scrambled))
            continue;
        bool ok = false;
        const QString line = Cl_Decrypt(scrambled, &ok);
        if (!ok) {
            setError(QStringLiteral("%1: string %2 does not unscramble").arg(what).arg(lines.size() + 1));
            return false;
        }
        lines.append(line);
    }
    return true;
}

/*!
  Parses previous-generation definition content: definitions one after the
  other, each eleven lines (file type, version, "XM"/"DE", collection,
  Chinese name, English name, type of use, file name, sort order, virtual
  flag, programs), the number of specialities, and nine lines per
  speciality (name, library type, library English name, library Chinese
  name, library code, sign, earmark, volume, application type). Appends the
  definitions to \a list; false, with \a list unchanged, when the content
  holds no definition or does not follow this layout.
*/
bool BoDecryption::DataDefInfoFromBytes(const QByteArray& content, QList<PrjDBDef::ProjectDataDef*>& list)
{
    const QString what = QStringLiteral("previous-generation definition");
    QStringList lines;
    if (!readPreviousLines(content, what, lines))
        return false;
    if (lines.isEmpty()) {
        setError(QStringLiteral("%1: no definition").arg(what));
        return false;
    }
    QList<PrjDBDef::ProjectDataDef*> defs;
    int at = 0;
    while (at < lines.size()) {
        if (lines.size() - at < kDefLines + 1) {
            qDeleteAll(defs);
            setError(QStringLiteral("%1: cut short at line %2").arg(what).arg(at + 1));
            return false;
        }
        bool ok = false;
        const int count = lines.at(at + kDefLines).trimmed().toInt(&ok);
        if (!ok || count < 0 || count > (lines.size() - at - kDefLines - 1) / kSpecLines) {
            qDeleteAll(defs);
            setError(QStringLiteral("%1: bad speciality count at line %2").arg(what).arg(at + kDefLines + 1));
            return false;
        }
        auto* def = DefinitionFields::newDataDef(lines.mid(at, kDefLines));
        at += kDefLines + 1;
        for (int i = 0; i < count; ++i, at += kSpecLines)
            def->AppendSpecList(DefinitionFields::newSpecialInfo(lines.mid(at, kSpecLines)));
        defs.append(def);
    }
    list.append(defs);
    return true;
}

/*!
  Parses previous-generation works-type content: six lines per works type
  (name, norm, money base, system sign, special sign, classification).
  Appends every works type to \a list; false, with \a list unchanged, when
  the content holds no works type (an empty or zero-filled file, the usual
  leftover of a crash) or the lines do not make whole works types.
*/
bool BoDecryption::WorksTypeFromBytes(const QByteArray& content, QList<PrjDBDef::WorksType*>& list)
{
    const QString what = QStringLiteral("previous-generation works types");
    QStringList lines;
    if (!readPreviousLines(content, what, lines))
        return false;
    if (lines.isEmpty()) {
        setError(QStringLiteral("%1: no works type").arg(what));
        return false;
    }
    if (lines.size() % kWorksLines != 0) {
        setError(QStringLiteral("%1: %2 lines do not make whole works types").arg(what).arg(lines.size()));
        return false;
    }
    for (int at = 0; at < lines.size(); at += kWorksLines)
        list.append(DefinitionFields::newWorksType(lines.mid(at, kWorksLines)));
    return true;
}

/*!
  Reads the file at \a path into \a list with \a parse. False, with the path
  in front of the error, when the file cannot be read or parsed.
*/
template <class T> bool BoDecryption::parseFile(const QString& path, QList<T*>& list, const Parser<T>& parse)
{
    QByteArray content;
    if (!readFile(path, content))
        return false;
    if (!parse(content, list)) {
        prefixError(path);
        return false;
    }
    return true;
}

bool BoDecryption::openDataDefFile(const QString& path, const QString& program, QList<PrjDBDef::ProjectDataDef*>& list,
                                   const Parser<PrjDBDef::ProjectDataDef>& parse)
{
    QList<PrjDBDef::ProjectDataDef*> defs;
    if (!parseFile(path, defs, parse))
        return false;
    for (PrjDBDef::ProjectDataDef* def : defs) {
        if (program.isEmpty() || def->HasProgram(program))
            list.append(def);
        else
            delete def;
    }
    return true;
}

bool BoDecryption::openWorksTypeFile(const QList<PrjDBDef::ProjectDataDef*>& defs, const QString& path,
                                     QList<PrjDBDef::WorksType*>& list, const Parser<PrjDBDef::WorksType>& parse,
                                     const QLoggingCategory& (*log)())
{
    QList<PrjDBDef::WorksType*> read;
    if (!parseFile(path, read, parse))
        return false;
    for (PrjDBDef::WorksType* w : read) {
        if (CheckWorksType(defs, w->mSpecialSign)) {
            list.append(w);
        } else {
            qCWarning(log) << "works type" << w->mWorkName << "of" << path
                           << "names no speciality of the definitions:" << w->mSpecialSign;
            delete w;
        }
    }
    return true;
}

bool BoDecryption::OpenDataDefInfo(const QString& path, const QString& program, QList<PrjDBDef::ProjectDataDef*>& list,
                                   int type)
{
    Q_UNUSED(type)
    return openDataDefFile(path, program, list,
                           [this](const QByteArray& content, QList<PrjDBDef::ProjectDataDef*>& defs) {
                               return DataDefInfoFromBytes(content, defs);
                           });
}

/*!
  Reads the previous-generation definition file at \a path and appends all
  its definitions to \a list (which takes ownership), whatever object this
  is called on. False, with \a list unchanged, on an unreadable or
  unparsable file.
*/
bool BoDecryption::OpenDataDefInfoByNoBusiness(const QString& path, QList<PrjDBDef::ProjectDataDef*>& list)
{
    return openDataDefFile(path, QString(), list,
                           [this](const QByteArray& content, QList<PrjDBDef::ProjectDataDef*>& defs) {
                               return BoDecryption::DataDefInfoFromBytes(content, defs);
                           });
}

bool BoDecryption::OpenWorksType(const QList<PrjDBDef::ProjectDataDef*>& defs, const QString& path,
                                 QList<PrjDBDef::WorksType*>& list)
{
    return openWorksTypeFile(
        defs, path, list,
        [this](const QByteArray& content, QList<PrjDBDef::WorksType*>& read) {
            return WorksTypeFromBytes(content, read);
        },
        lcBoDecryption);
}

bool BoDecryption::CheckWorksType(const QList<PrjDBDef::ProjectDataDef*>& defs, const QString& sign)
{
    const QString s = sign.trimmed();
    if (s.isEmpty() || s == QStringLiteral("任意") || defs.isEmpty())
        return true;
    const QStringList wanted = s.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const PrjDBDef::ProjectDataDef* def : defs) {
        if (!def)
            continue;
        const QList<PrjDBDef::SpecialInfo*> specs = def->getSpecList();
        for (const PrjDBDef::SpecialInfo* info : specs) {
            for (const QString& w : wanted) {
                if (info->getSign() == w.trimmed())
                    return true;
            }
        }
    }
    return false;
}
