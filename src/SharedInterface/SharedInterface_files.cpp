// Files, paths, command objects, hex and SQL texts, task keys, dates and the
// small widget helpers.
#include "SharedInterface/SharedInterface.h"

#include "logging/LogManagement.h"
#include "platform/os/DesktopBrowser.h"
#include "platform/os/Trash.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QWidgetAction>

Q_LOGGING_CATEGORY(lcFiles, "SharedInterface.files")

namespace {

constexpr int kTrashPathLimit = 260;

bool hasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Copies the tree below from into to; counts what could not be copied.
void copyTree(const QString& from, const QString& to, int& failures)
{
    if (!QDir().mkpath(to)) {
        ++failures;
        return;
    }
    const QDir source(from);
    // Linked folders are not followed: a link to a parent would never end.
    const QFileInfoList entries =
        source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            copyTree(entry.filePath(), target, failures);
        } else if (entry.isDir()) {
            continue;
        } else if (!QFileInfo::exists(target) && !QFile::copy(entry.filePath(), target)) {
            qCDebug(lcFiles) << "cannot copy" << entry.filePath() << "to" << target;
            ++failures;
        }
    }
}

// The value of reply's "code" counts as success when it is missing or is 0
// (a number or the text "0").
bool replySucceeded(const QJsonObject& reply)
{
    const QJsonValue code = reply.value(QStringLiteral("code"));
    if (code.isUndefined())
        return true;
    bool ok = false;
    const int value = code.toVariant().toInt(&ok);
    return ok && value == 0;
}

// d1 - d2 + d3 - ... - d10 of the first ten characters of key; false when
// they are not ten decimal digits.
bool taskKeySum(const QString& key, int& sum)
{
    if (key.size() < 10)
        return false;
    sum = 0;
    for (int i = 0; i < 10; ++i) {
        const int digit = key.at(i).digitValue();
        if (digit < 0 || key.at(i).unicode() > 0x7f)
            return false;
        sum += (i % 2 == 0) ? digit : -digit;
    }
    return true;
}

} // namespace

/*!
  The file-name part of \a path: what follows its last "/" or "\\" (Windows
  paths written in configuration files split too). Empty for a path that ends
  in a separator.
*/
QString SharedInterface::GetFileName(QString path)
{
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

/*!
  Copies the file \a from to \a to. An existing \a to is kept as it is; a
  failure is only reported to the debug log.
*/
void SharedInterface::copyFile(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to))
        qCDebug(lcFiles) << "copyFile: cannot copy" << from << "to" << to;
}

/*!
  Copies the folder \a from with everything below it into \a to, creating the
  folders. Files that already exist in \a to are kept; linked folders are not
  followed. Returns false when \a from is not a folder, when \a to lies inside
  \a from, or when anything could not be copied (the rest is still copied).
*/
bool SharedInterface::copyFolder(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    if (!source.isDir())
        return false;
    const QString sourcePath = source.canonicalFilePath();
    const QString targetPath = QFileInfo(to).absoluteFilePath();
    const QString targetCanonical = QFileInfo(to).exists() ? QFileInfo(to).canonicalFilePath() : targetPath;
    if (targetCanonical == sourcePath || targetCanonical.startsWith(sourcePath + QLatin1Char('/'))) {
        qCDebug(lcFiles) << "copyFolder: target inside the source" << from << to;
        return false;
    }
    int failures = 0;
    copyTree(sourcePath, targetPath, failures);
    return failures == 0;
}

/*!
  Removes the folder \a dir with all its contents, when it exists, after
  giving its owner read, write and execute permission on it, and writes the
  information record "删除文件夹" with the folder. What cannot be removed stays.
*/
void SharedInterface::deleteFolder(const QString& dir)
{
    QDir folder(dir);
    if (dir.isEmpty() || !folder.exists())
        return;
    QFile::setPermissions(dir, QFile::permissions(dir) | QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner);
    LogManagement::logRecord(0, "删除文件夹", dir);
    folder.removeRecursively();
}

/*!
  Removes the file \a path; false when it could not be removed.
*/
bool SharedInterface::DelFile(const QString& path)
{
    return QFile::remove(path);
}

/*!
  Moves the file (or folder) \a path to the desktop's trash, silently. The
  absolute path must be shorter than 260 characters; otherwise, or when the
  file is missing or cannot be trashed, nothing happens and false is returned.
*/
bool SharedInterface::DeleteFileToTrach(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute.size() >= kTrashPathLimit)
        return false;
    return os::moveToTrash(absolute);
}

/*!
  Clears the read-only state of the file \a path: when it exists and its owner
  may not write it, gives the owner write permission. Nothing else changes.
*/
void SharedInterface::RemoveFileReadOnlyProperty(QString path)
{
    if (!QFileInfo::exists(path))
        return;
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    if (!(permissions & QFileDevice::WriteOwner))
        QFile::setPermissions(path, permissions | QFileDevice::WriteOwner);
}

/*!
  The MD5 of the bytes of the file \a path as 32 lower-case hexadecimal
  characters; empty text when the file cannot be opened or read.
*/
QString SharedInterface::getFileMd5(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    char block[4096];
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        hash.addData(block, int(n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

/*!
  The command object {"cmd": cmd, "data": data}.
*/
QJsonObject SharedInterface::CmdJson(const QString& cmd, QJsonObject data)
{
    return QJsonObject{{QStringLiteral("cmd"), cmd}, {QStringLiteral("data"), data}};
}

/*!
  The command object {"cmd": cmd, "data": {}}.
*/
QJsonObject SharedInterface::CmdJsonNull(const QString& cmd)
{
    return CmdJson(cmd, QJsonObject());
}

/*!
  The "data" object of a service reply whose "code" is 0 (or missing); an
  empty object when the reply is not a JSON object, reports another code, or
  has no "data" object.
*/
QJsonObject SharedInterface::CmdByteArrayToJson(const QByteArray& reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (!doc.isObject() || !replySucceeded(doc.object()))
        return QJsonObject();
    return doc.object().value(QStringLiteral("data")).toObject();
}

/*!
  As CmdByteArrayToJson() for a "data" member that is an array; an empty array
  otherwise.
*/
QJsonArray SharedInterface::CmdByteArrayToJsonArray(const QByteArray& reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (!doc.isObject() || !replySucceeded(doc.object()))
        return QJsonArray();
    return doc.object().value(QStringLiteral("data")).toArray();
}

/*!
  The array held in the member \a node of the reply object; an empty array
  when the reply is not an object or the member is not an array.
*/
QJsonArray SharedInterface::CmdByteArrayToJsonArrayByNode(const QByteArray& reply, const QString& node)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (!doc.isObject())
        return QJsonArray();
    return doc.object().value(node).toArray();
}

/*!
  The compact JSON text of \a array.
*/
QString SharedInterface::JsonArrayToString(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

/*!
  The non-empty "Wjh" texts of the elements of the "data" array of the object
  in \a bytes, in order; an empty list when there is no such array.
*/
QStringList SharedInterface::ParseJsonSymbol(const QByteArray& bytes)
{
    QStringList out;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return out;
    const QJsonValue data = doc.object().value(QStringLiteral("data"));
    if (!data.isArray())
        return out;
    const QJsonArray items = data.toArray();
    for (const QJsonValue& item : items) {
        const QString wjh = item.toObject().value(QStringLiteral("Wjh")).toString();
        if (!wjh.isEmpty())
            out << wjh;
    }
    return out;
}

/*!
  Every byte of \a bytes as two upper-case hexadecimal digits followed by a
  space, also after the last byte: "0A FF 01 ".
*/
QString SharedInterface::ByteArrayToHexString(QByteArray& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : qAsConst(bytes)) {
        const uchar b = uchar(c);
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0xf]);
        out += QLatin1Char(' ');
    }
    return out;
}

/*!
  The bytes written in \a text as hexadecimal numbers separated by white
  space: "0a  FF zz 1" gives 0x0A 0xFF 0x01. Tokens that are not hexadecimal
  numbers, or whose value does not fit in a byte, are skipped.
*/
QByteArray SharedInterface::HexStringToByteArray(QString text)
{
    QByteArray out;
    const QStringList tokens = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        bool ok = false;
        const uint value = token.toUInt(&ok, 16);
        if (ok && value <= 0xff)
            out.append(char(value));
    }
    return out;
}

/*!
  The items each in single quotes, separated by commas ("'a','b'"); a quote
  inside an item is doubled, as SQL writes it. Empty text for an empty list.
*/
QString SharedInterface::ToSqlInStr(const QStringList& items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (QString item : items)
        quoted << QLatin1Char('\'') + item.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    return quoted.join(QLatin1Char(','));
}

/*!
  The numbers each in single quotes, separated by commas ("'1','2'"); empty
  text for an empty list.
*/
QString SharedInterface::ToSqlInStr(const QList<int>& items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (const int item : items)
        quoted << QLatin1Char('\'') + QString::number(item) + QLatin1Char('\'');
    return quoted.join(QLatin1Char(','));
}

/*!
  The date in \a text written as "yyyy-MM-dd" (midnight, local time); an
  invalid QDateTime for any other text.
*/
QDateTime SharedInterface::DateTimeStrToDateTime(QString text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

/*!
  The date of \a dateTime as "yyyy-MM-dd"; empty text for an invalid one.
*/
QString SharedInterface::DateTimeToDateStr(QDateTime dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd"));
}

/*!
  A new task key as the JSON text {"V1": key}: ten random decimal digits
  d1..d10 followed by the decimal digits of 2 + 45 + (d1 - d2 + d3 - ... - d10).
*/
QString SharedInterface::CreateTaskKey()
{
    QString key;
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        const int digit = int(QRandomGenerator::global()->bounded(10));
        key += QLatin1Char(char('0' + digit));
        sum += (i % 2 == 0) ? digit : -digit;
    }
    key += QString::number(2 + 45 + sum);
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("V1"), key}}).toJson(QJsonDocument::Compact));
}

/*!
  The number a task key carries: for {"V1": key} it recomputes the alternating
  sum c of the first ten digits and returns the decimal text of (the number
  after them) - c - 45, which is "2" for a key made by CreateTaskKey(). Empty
  text when \a json is not such an object, or the key is not ten digits
  followed by a decimal number.
*/
QString SharedInterface::GetTaskKey(QString json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return QString();
    const QString key = doc.object().value(QStringLiteral("V1")).toString();
    int sum = 0;
    if (key.isEmpty() || !taskKeySum(key, sum))
        return QString();
    const QString rest = key.mid(10);
    bool ok = !rest.isEmpty();
    for (const QChar c : rest)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const qlonglong number = ok ? rest.toLongLong(&ok) : 0;
    if (!ok)
        return QString();
    return QString::number(number - sum - 45);
}

/*!
  The table font: family "Microsoft YaHei", \a pointSize points (10 for -1)
  and \a weight.
*/
QFont SharedInterface::GetTableFont(int pointSize, int weight)
{
    return QFont(QStringLiteral("Microsoft YaHei"), pointSize == -1 ? 10 : pointSize, weight);
}

/*!
  Adds the font file \a file to the application's fonts and returns its first
  family; empty text when it cannot be loaded (or there is no GUI
  application).
*/
QString SharedInterface::LoadFontFamilyFromFiles(const QString& file)
{
    if (!hasGuiApplication())
        return QString();
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0)
        return QString();
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

/*!
  The colour \a colour with its HSL lightness multiplied by \a factor (kept
  within 0 to 1). Accepts what QColor reads ("#rgb", "#rrggbb", "#aarrggbb",
  SVG names such as "red"); answers "#rrggbb", or "#aarrggbb" for a colour
  that is not opaque. Empty text for a colour that cannot be read or a
  negative factor.
*/
QString SharedInterface::RgbAdjust(QString colour, double factor)
{
    const QColor in(colour.trimmed());
    if (!in.isValid() || !(factor >= 0))
        return QString();
    qreal h = 0, s = 0, l = 0, a = 1;
    in.getHslF(&h, &s, &l, &a);
    const QColor out = QColor::fromHslF(h, s, qBound(0.0, l * factor, 1.0), a);
    return out.alpha() == 255 ? out.name(QColor::HexRgb) : out.name(QColor::HexArgb);
}

/*!
  Makes the drop-down list of \a comboBox wide enough for its widest item
  (text, icon and scroll bar). Nothing happens for a null combo box.
*/
void SharedInterface::AdjustComboBoxItemWidth(QComboBox* comboBox)
{
    if (!comboBox)
        return;
    const QFontMetrics metrics(comboBox->view() ? comboBox->view()->font() : comboBox->font());
    int widest = 0;
    for (int i = 0; i < comboBox->count(); ++i) {
        int width = metrics.horizontalAdvance(comboBox->itemText(i));
        if (!comboBox->itemIcon(i).isNull())
            width += comboBox->iconSize().width() + 4;
        widest = qMax(widest, width);
    }
    const int extra =
        2 * comboBox->view()->frameWidth() + 16 + comboBox->view()->verticalScrollBar()->sizeHint().width();
    comboBox->view()->setMinimumWidth(qMax(comboBox->width(), widest + extra));
}

namespace {

void setUpAction(QAction* action, QWidget* widget, const QString& text, const QObject* receiver, const char* slot,
                 const QKeySequence& shortcut1, const QKeySequence& shortcut2)
{
    action->setText(text);
    QList<QKeySequence> shortcuts;
    if (!shortcut1.isEmpty())
        shortcuts << shortcut1;
    if (!shortcut2.isEmpty())
        shortcuts << shortcut2;
    action->setShortcuts(shortcuts);
    if (receiver && slot)
        QObject::connect(action, SIGNAL(triggered()), receiver, slot);
    widget->addAction(action);
}

} // namespace

/*!
  Creates an action with \a icon, \a text and up to two shortcuts on \a widget
  (which owns it), connects its triggered() signal to \a slot of \a receiver
  (given as SLOT(name())) and returns it. Null when \a widget is null.
*/
QAction* SharedInterface::addActionToWidget(QWidget* widget, const QIcon& icon, const QString& text,
                                            const QObject* receiver, const char* slot, const QKeySequence& shortcut1,
                                            const QKeySequence& shortcut2)
{
    if (!widget)
        return nullptr;
    auto* action = new QAction(icon, text, widget);
    setUpAction(action, widget, text, receiver, slot, shortcut1, shortcut2);
    return action;
}

/*!
  As addActionToWidget() with a widget action showing \a actionWidget (the
  action takes it over).
*/
QAction* SharedInterface::addWidgetActionToWidget(QWidget* widget, QWidget* actionWidget, const QString& text,
                                                  const QObject* receiver, const char* slot,
                                                  const QKeySequence& shortcut1, const QKeySequence& shortcut2)
{
    if (!widget)
        return nullptr;
    auto* action = new QWidgetAction(widget);
    if (actionWidget)
        action->setDefaultWidget(actionWidget);
    setUpAction(action, widget, text, receiver, slot, shortcut1, shortcut2);
    return action;
}

/*!
  The executable of the user's default web browser as the desktop sets it
  (docs/platform.md); empty text when there is none.
*/
QString SharedInterface::GetBrowserPathFromReg()
{
    return os::defaultBrowserPath();
}

/*!
  Opens \a url with the desktop. When that fails, starts the default browser
  (GetBrowserPathFromReg()) with the address as its one argument, writing the
  information record "使用浏览器路径<path>", or the error record
  "系统默认浏览器为空" when there is no browser, or
  "浏览器未能在规定时间内启动 超时" when it did not start. Relative or invalid
  addresses are not opened.
*/
void SharedInterface::OpenUrl(const QUrl& url)
{
    if (!url.isValid() || url.isRelative())
        return;
    if (hasGuiApplication() && QDesktopServices::openUrl(url))
        return;
    const QString browser = GetBrowserPathFromReg();
    if (browser.isEmpty()) {
        LogManagement::logRecord(1, "系统默认浏览器为空");
        return;
    }
    LogManagement::logRecord(0, QStringLiteral("使用浏览器路径%1").arg(browser));
    QProcess process;
    process.setProgram(browser);
    process.setArguments({url.toString(QUrl::FullyEncoded)});
    // startDetached() returns once the program has started (or failed to):
    // the browser outlives this call and the application.
    if (!process.startDetached())
        LogManagement::logRecord(1, "浏览器未能在规定时间内启动 超时");
}
