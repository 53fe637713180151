#include "JsonAccess/JsonAccessEx.h"

#include "SharedInterface/SharedInterface.h"
#include "SharedInterface/saveFileAtomically_p.h"
#include "logging/LogManagement.h"
#include "platform/os/NamedMutex.h"
#include "platform/zudera.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QSaveFile>

#include <memory>

Q_LOGGING_CATEGORY(lcJsonAccess, "JsonAccess.JsonAccessEx")

// Debug messages start with the place they come from.
#define JSONACCESS_DEBUG() qCDebug(lcJsonAccess).noquote() << QStringLiteral("JsonAccessEx.cpp:%1").arg(__LINE__)

namespace {

const char* const kDefaultOpenKeys[] = {"GCFX",     "GCFG",     "SGCFX",     "SGCFG",
                                        "USERGCFX", "USERGCFG", "USERSGCFX", "USERSGCFG"};

QString semaphoreKey(TYSETTING_XHL_ID id)
{
    switch (id) {
    case TY_BBExcelSetting:
        return QStringLiteral("KalBBExcelSettingKey");
    case TY_BBPdfSetting:
        return QStringLiteral("KalBBPdfSettingKey");
    case TY_CwddrsjSetting:
        return QStringLiteral("KalCwddrsjSettingKey");
    case TY_DrCjzSetting:
        return QStringLiteral("KalDrCjzSettingKey");
    case TY_ScjCjwSetting:
        return QStringLiteral("KalScjCjwSettingKey");
    }
    return QString();
}

QString normalised(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The named mutex that writers of the file path take around their
// read-modify-write: "KalJsonFile." and the MD5 (lower-case hexadecimal) of
// the UTF-8 absolute, cleaned path.
QString fileMutexName(const QString& path)
{
    return QStringLiteral("KalJsonFile.") +
           QString::fromLatin1(QCryptographicHash::hash(normalised(path).toUtf8(), QCryptographicHash::Md5).toHex());
}

// Takes the named mutex name (waiting as long as it takes); a mutex that
// cannot be opened or taken is reported and the write goes on unguarded.
std::unique_ptr<os::NamedMutex> takeMutex(const QString& name)
{
    auto lock = std::make_unique<os::NamedMutex>(name);
    if (!lock->lock(-1))
        qCWarning(lcJsonAccess) << "cannot take the lock" << name << "- writing unguarded" << lock->errorString();
    return lock;
}

// The object reached from root through parents; false when one is missing.
// A parent value that is not an object counts as an empty object.
bool walkParents(const QJsonObject& root, const QList<QString>& parents, QJsonObject& reached)
{
    QJsonObject current = root;
    for (const QString& p : parents) {
        if (!current.contains(p))
            return false;
        current = current.value(p).toObject();
    }
    reached = current;
    return true;
}

// root with key under parents set to value (or removed when value is
// undefined); missing parents, and parent values that are not objects, become
// objects.
QJsonObject withEntry(QJsonObject root, const QList<QString>& parents, const QString& key, const QJsonValue& value)
{
    QList<QPair<QString, QJsonObject>> stack;
    QJsonObject current = root;
    for (const QString& p : parents) {
        QJsonObject child = current.value(p).toObject();
        stack.append(qMakePair(p, current));
        current = child;
    }
    if (value.isUndefined())
        current.remove(key);
    else
        current.insert(key, value);
    while (!stack.isEmpty()) {
        QPair<QString, QJsonObject> level = stack.takeLast();
        level.second.insert(level.first, current);
        current = level.second;
    }
    return current;
}

// Replaces path with the indented document of root, atomically.
bool writeDocument(const QString& path, const QJsonObject& root)
{
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    QString error;
    if (!si::saveFileAtomically(path, bytes, &error)) {
        JSONACCESS_DEBUG() << "文件写入打开失败:" << path << error;
        return false;
    }
    return true;
}

// Before a file that cannot be parsed is replaced, its bytes are kept beside
// it as path + ".bad", so a hand-edited file with a slip is not lost.
void keepUnparsable(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error;
    QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError)
        return;
    si::saveFileAtomically(path + QStringLiteral(".bad"), bytes);
}

// The writers' common path: key under parents set to value.
bool addOrUpdate(const QString& path, const QString& key, const QJsonValue& value, const QList<QString>& parents)
{
    QJsonObject root;
    if (!QFile::exists(path) || !JsonAccessEx::GetFileObject(path, root)) {
        keepUnparsable(path);
        QJsonObject fresh;
        fresh.insert(key, value);
        return writeDocument(path, fresh);
    }
    return writeDocument(path, withEntry(root, parents, key, value));
}

QJsonObject defaultOpenSettings()
{
    QJsonObject defaults;
    for (const char* k : kDefaultOpenKeys)
        defaults.insert(QLatin1String(k), QString());
    return defaults;
}

// Root["BasicSettings"]["MoRenDaKaiSZ"] of path; false (with a debug
// message) when the file cannot be read or parsed.
bool readDefaultOpen(const QString& path, QJsonObject& object)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        JSONACCESS_DEBUG() << "打开文件失败:" << path;
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        JSONACCESS_DEBUG() << "Json文件解析错误:" << path << error.errorString();
        return false;
    }
    object =
        doc.object().value(QLatin1String("BasicSettings")).toObject().value(QLatin1String("MoRenDaKaiSZ")).toObject();
    return true;
}

// Parses the JSON text content into doc; false, with a debug message
// "Json文件解析错误:", on a parse error.
bool parseContent(const QString& content, QJsonDocument& doc)
{
    QJsonParseError error;
    doc = QJsonDocument::fromJson(content.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        JSONACCESS_DEBUG() << "Json文件解析错误:" << error.errorString();
        return false;
    }
    return true;
}

} // namespace

/*!
  The path of the common configuration file: the application directory
  followed by the core library's CommonConfigFilePath.
*/
QString JsonAccessEx::commonConfigFilePath()
{
    return SharedInterface::GetAppPath() + QString::fromUtf8(CommonConfigFilePath);
}

/*!
  Reads \a path and decodes it as UTF-8 into \a content. Returns false, with
  a debug message "打开文件失败:", when it cannot be opened.
*/
bool JsonAccessEx::ReadContent(QString path, QString& content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        JSONACCESS_DEBUG() << "打开文件失败:" << path;
        return false;
    }
    const QByteArray bytes = file.readAll();
    content = QString::fromUtf8(bytes.constData(), bytes.size());
    return true;
}

/*!
  Reads and parses \a path; \a obj receives the root object (empty when the
  root is an array). Returns false when the file cannot be opened (error
  record "打开文件失败:") or parsed (error record "Json文件解析错误:" with Qt's
  message), leaving \a obj untouched. A missing common configuration file
  gives false with no record.
*/
bool JsonAccessEx::GetFileObject(const QString& path, QJsonObject& obj)
{
    if (!QFile::exists(path) && normalised(path) == normalised(commonConfigFilePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LogManagement::logRecord(1, "打开文件失败:", path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        LogManagement::logRecord(1, "Json文件解析错误:", path, error.errorString());
        return false;
    }
    obj = doc.object();
    return true;
}

/*!
  Parses the JSON text \a content; \a obj receives the root object. Returns
  false, with a debug message "Json文件解析错误:", on a parse error.
*/
bool JsonAccessEx::GetContentObject(const QString& content, QJsonObject& obj)
{
    QJsonDocument doc;
    if (!parseContent(content, doc))
        return false;
    obj = doc.object();
    return true;
}

/*!
  Parses the JSON text \a content; \a arr receives the root array (empty when
  the root is an object). Returns false, with a debug message
  "Json文件解析错误:", on a parse error.
*/
bool JsonAccessEx::GetContentArray(const QString& content, QJsonArray& arr)
{
    QJsonDocument doc;
    if (!parseContent(content, doc))
        return false;
    arr = doc.array();
    return true;
}

/*!
  Sets \a value to the value of \a key in the object reached through
  \a parents, as text: numbers, booleans, arrays and objects give empty text.
  Returns false, leaving \a value untouched, when the file cannot be read or
  a parent or the key is missing.
*/
bool JsonAccessEx::GetKeyValue(QString path, QString key, QString& value, const QList<QString>& parents)
{
    QJsonObject root;
    QJsonObject reached;
    if (!GetFileObject(path, root) || !walkParents(root, parents, reached) || !reached.contains(key))
        return false;
    value = reached.value(key).toString();
    return true;
}

/*!
  Appends the elements of the array under \a key (reached through
  \a parents), each as text, to \a values (which is not cleared). Returns
  false, leaving \a values untouched, when the file cannot be read, a parent
  or the key is missing, or the value is not an array.
*/
bool JsonAccessEx::GetKeyArrayValue(QString path, QString key, QList<QString>& values, const QList<QString>& parents)
{
    QJsonObject root;
    QJsonObject reached;
    if (!GetFileObject(path, root) || !walkParents(root, parents, reached) || !reached.value(key).isArray())
        return false;
    const QJsonArray array = reached.value(key).toArray();
    for (const QJsonValue& v : array)
        values.append(v.toString());
    return true;
}

/*!
  Inserts every entry of the object reached through \a parents whose value is
  text into \a map (which is not cleared; other entries are skipped). Returns
  false when the file cannot be read or a parent is missing.
*/
bool JsonAccessEx::GetMapValue(QString path, QMap<QString, QString>& map, const QList<QString>& parents)
{
    QJsonObject root;
    QJsonObject reached;
    if (!GetFileObject(path, root) || !walkParents(root, parents, reached))
        return false;
    for (auto it = reached.constBegin(); it != reached.constEnd(); ++it) {
        if (it.value().isString())
            map.insert(it.key(), it.value().toString());
    }
    return true;
}

/*!
  Sets \a key in the object reached through \a parents to the text \a value
  and rewrites the file atomically in Qt's indented format. Missing parent
  objects are created, and parent values that are not objects are replaced by
  objects. When the file is missing or cannot be parsed, it is replaced by a
  document holding only \a key with \a value at the root, whatever \a parents
  says (an unparsable file is first copied to \a path + ".bad"). Returns false,
  with a debug message "文件写入打开失败:", when the file cannot be written; it
  is then left as it was.
*/
bool JsonAccessEx::AddOrUpdateKeyValue(QString path, QString key, const QString& value, const QList<QString>& parents)
{
    return addOrUpdate(path, key, QJsonValue(value), parents);
}

/*!
  As AddOrUpdateKeyValue(), storing \a values as an array of texts in order.
*/
bool JsonAccessEx::AddOrUpdateKeyArrayValue(QString path, QString key, const QList<QString>& values,
                                            const QList<QString>& parents)
{
    return addOrUpdate(path, key, QJsonArray::fromStringList(values), parents);
}

/*!
  Removes \a key from the object reached through \a parents and rewrites the
  file atomically (also when \a key was not there). Returns false, leaving the
  file byte for byte as it was, when it is missing or cannot be read or
  parsed, or a parent is missing; false also when it cannot be written.
*/
bool JsonAccessEx::DeleteKeyValue(QString path, QString key, const QList<QString>& parents)
{
    QJsonObject root;
    if (!QFile::exists(path) || !GetFileObject(path, root))
        return false;
    QJsonObject reached;
    if (!walkParents(root, parents, reached))
        return false;
    return writeDocument(path, withEntry(root, parents, key, QJsonValue(QJsonValue::Undefined)));
}

/*!
  Stores \a obj under \a key at the root of the common configuration file,
  keeping the file's other entries. The whole read and rewrite holds the
  cross-process lock of the file ("KalJsonFile." and the MD5 of its path), so
  writers in several processes, with any ids, never lose one another's
  entries; for \a id 1 to 5 it also holds, taken first, the lock named by the
  id ("KalBBExcelSettingKey" and so on). A file that is missing or cannot
  be parsed is replaced by one holding only the new entry (an unparsable one
  is first copied to the file name + ".bad").

  Returns "保存成功！" on success; "写入配置文件失败" when the file cannot be
  written and "未完整写入文件" when it was written short (both also write an
  error record naming the file and the id). The file is replaced atomically,
  so a failure leaves it as it was.
*/
QString JsonAccessEx::WriteCommonConfigFIle(const QString& key, const QJsonObject& obj, TYSETTING_XHL_ID id)
{
    const QString path = commonConfigFilePath();
    // The id's mutex is the one other programs of the application take for
    // that setting; the file's mutex excludes writers of every id, so that no
    // read-modify-write loses another one's entry. Always taken in this order.
    std::unique_ptr<os::NamedMutex> idLock;
    const QString lockName = semaphoreKey(id);
    if (!lockName.isEmpty())
        idLock = takeMutex(lockName);
    const std::unique_ptr<os::NamedMutex> fileLock = takeMutex(fileMutexName(path));

    QJsonObject root;
    if (!GetFileObject(path, root))
        keepUnparsable(path);
    root.insert(key, obj);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    QString result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result = QStringLiteral("写入配置文件失败");
        LogManagement::logRecord(1, QStringLiteral("写入配置文件失败:%1_%2").arg(path).arg(int(id)));
    } else if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        result = QStringLiteral("未完整写入文件");
        LogManagement::logRecord(1, QStringLiteral("未完整写入文件:%1_%2").arg(path).arg(int(id)));
    } else if (!file.commit()) {
        result = QStringLiteral("写入配置文件失败");
        LogManagement::logRecord(1, QStringLiteral("写入配置文件失败:%1_%2").arg(path).arg(int(id)));
    } else {
        result = QStringLiteral("保存成功！");
    }
    fileLock->unlock();
    if (idLock)
        idLock->unlock();
    return result;
}

/*!
  The eight default-open settings ("GCFX", "GCFG", "SGCFX", "SGCFG",
  "USERGCFX", "USERGCFG", "USERSGCFX", "USERSGCFG") from the object
  BasicSettings/MoRenDaKaiSZ of the user option file, each as text (empty when
  missing). The file read is \a path with every "OptionConfig.json" replaced
  by "OptionConfigUser.json". When it cannot be opened or parsed (debug
  message "打开文件失败:" or "Json文件解析错误:") all eight are empty.
*/
QJsonObject JsonAccessEx::getSYSMoRenDaKaiData(QString path)
{
    path.replace(QStringLiteral("OptionConfig.json"), QStringLiteral("OptionConfigUser.json"));
    QJsonObject result = defaultOpenSettings();
    QJsonObject stored;
    if (!readDefaultOpen(path, stored))
        return result;
    for (const char* k : kDefaultOpenKeys) {
        const QString name = QLatin1String(k);
        result.insert(name, stored.value(name).toString());
    }
    return result;
}

/*!
  The object BasicSettings/MoRenDaKaiSZ of the option file \a path exactly as
  stored. When the file cannot be opened or parsed (debug message) the result
  holds the eight default-open keys with empty text. \a map is not used and
  nothing is written.
*/
QJsonObject JsonAccessEx::setMorenDaKai(QString path, QMap<QString, QString> map)
{
    Q_UNUSED(map)
    QJsonObject stored;
    if (!readDefaultOpen(path, stored))
        return defaultOpenSettings();
    return stored;
}
