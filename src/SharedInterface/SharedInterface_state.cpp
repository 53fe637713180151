// The process-wide state of SharedInterface: the instance with the open
// projects, the flags of the user interface, and small checks on names and
// length-prefixed lists.
#include "SharedInterface/SharedInterface.h"

#include "HttpUtil/TranMiUtil.h"
#include "IniParser/IniFileReader.h"
#include "platform/zudera.h"
#include "processes/KalSharedMemory.h"

#include <QFile>
#include <QMutex>

bool SharedInterface::mIsShowYchfButton = false;
int SharedInterface::isFirstLoadHuanFu = 0;
bool SharedInterface::isTestGetDate = false;
int SharedInterface::menuORrightClick = 0;
QString SharedInterface::pageNam;
int SharedInterface::backFlag = 0;
bool SharedInterface::backTip = true;
int SharedInterface::firstOpenClose = 1;
double SharedInterface::DANGQIANBANBEN_ = 1.4;
QStringList SharedInterface::postList;

struct SharedInterface::Private
{
    int openCount = 0;    // open projects (guarded by lock)
    int wholeCount = 0;   // open whole projects (main thread)
    QVector<void*> works; // one work object per open project, not owned (guarded by lock)
    mutable QMutex lock;
    KalSharedMemory* sharedMemory = KalSharedMemory::Instance();
};

SharedInterface::SharedInterface()
    : d(new Private)
{
}

SharedInterface::~SharedInterface() = default;

/*!
  The process-wide instance, created on the first call and kept until the
  process ends. The first call is made on the main thread at start-up; it
  takes no lock.
*/
SharedInterface* SharedInterface::getInstance()
{
    static SharedInterface* instance = new SharedInterface;
    return instance;
}

/*!
  Appends \a works to the list of open projects and counts one more open
  project.
*/
void SharedInterface::AppendProjectWorks(void* works)
{
    QMutexLocker lock(&d->lock);
    d->works.append(works);
    ++d->openCount;
}

/*!
  Inserts \a works at \a index (0 to the list's length) and counts one more
  open project. False, and nothing changed, for a null \a works or an index
  outside that range.
*/
bool SharedInterface::InsertProjectWorks(int index, void* works)
{
    if (!works)
        return false;
    QMutexLocker lock(&d->lock);
    if (index < 0 || index > d->works.size())
        return false;
    d->works.insert(index, works);
    ++d->openCount;
    return true;
}

/*!
  Removes the first occurrence of \a works and counts one open project less;
  false, and nothing changed, when it is not listed.
*/
bool SharedInterface::RemoveProjectWorks(void* works)
{
    QMutexLocker lock(&d->lock);
    const int at = d->works.indexOf(works);
    if (at < 0)
        return false;
    d->works.remove(at);
    --d->openCount;
    return true;
}

/*!
  A copy of the list of open projects' work objects.
*/
QVector<void*> SharedInterface::getlProjectWorks()
{
    QMutexLocker lock(&d->lock);
    return d->works;
}

/*!
  The number of open projects.
*/
int SharedInterface::OpenGcCount()
{
    QMutexLocker lock(&d->lock);
    return d->openCount;
}

/*!
  Counts one more open whole project when \a opened, one less otherwise.
*/
void SharedInterface::UpdateQbGcCount(bool opened)
{
    d->wholeCount += opened ? 1 : -1;
}

/*!
  True while more than zero whole projects are open.
*/
bool SharedInterface::IncludeQbGc()
{
    return d->wholeCount > 0;
}

/*!
  The process's shared-memory lock table (KalSharedMemory::Instance()).
*/
KalSharedMemory* SharedInterface::sharedMemory()
{
    return d->sharedMemory;
}

/*!
  True when \a name can name a tree node: it holds none of \\ / : * ? < > |
  the double quote, a line feed or a carriage return. An empty name is valid.
*/
bool SharedInterface::GetTreeNodeNameIsYx(const QString& name)
{
    static const QString forbidden = QStringLiteral("\\/:*?<\n\r>\"|");
    for (const QChar c : name) {
        if (forbidden.contains(c))
            return false;
    }
    return true;
}

/*!
  True when \a libName is one of the two list libraries of the self-check
  project (CXMZJXQDAEnName, CXMZJXQDBEnName).
*/
bool SharedInterface::IsZjxQd(QString libName)
{
    return libName == QLatin1String(CXMZJXQDAEnName) || libName == QLatin1String(CXMZJXQDBEnName);
}

/*!
  Whether the databases \a a and \a b carry management-fee and profit data:
  always true (every database this program opens does).
*/
bool SharedInterface::JudgeDbHasGlfLr(QString a, QString b)
{
    Q_UNUSED(a)
    Q_UNUSED(b)
    return true;
}

/*!
  The version of the tree keys: "2".
*/
QString SharedInterface::GetTreeKeyVer()
{
    return QStringLiteral("2");
}

/*!
  Reads \a n bytes from \a s into \a buf one at a time. False as soon as a
  byte cannot be read (or \a buf is null); true when all were read, and for
  \a n below 1.
*/
bool SharedInterface::ReadforChar(QDataStream& s, char* buf, int n)
{
    if (n < 1)
        return true;
    if (!buf)
        return false;
    for (int i = 0; i < n; ++i) {
        if (s.readRawData(buf + i, 1) != 1)
            return false;
    }
    return true;
}

/*!
  Decodes a length-prefixed list into \a items: each item is one digit k, then
  k digits giving the length L, then L characters ("15hello13abc" is hello and
  abc). A digit 0, or a length of 0, gives an empty item ("0" is one empty
  item). An empty text is an empty list.

  False when a length or an item would run past the end of the text; \a items
  is then empty, so no half-decoded list is used.
*/
bool SharedInterface::DecrtyptGsString(const QString& text, QStringList& items)
{
    items.clear();
    const qint64 size = text.size();
    qint64 p = 0;
    while (p < size) {
        const QChar c = text.at(int(p));
        ++p;
        const int k = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : 0;
        qint64 length = 0;
        if (k > 0) {
            if (p + k > size) {
                items.clear();
                return false;
            }
            length = text.midRef(int(p), k).toInt(); // not a number: 0
            p += k;
            if (length > 0) {
                if (p + length > size) {
                    items.clear();
                    return false;
                }
                items.append(text.mid(int(p), int(length)));
                p += length;
                continue;
            }
        }
        items.append(QString());
    }
    return true;
}

/*!
  The address the service library gives for the three texts (entry
  "GetIpsetUrl"); empty text without the library.
*/
QString SharedInterface::daShuJuGetIpsetUrl(QString a, QString b, QString c)
{
    return TranMiUtilAction::Instance()->GetIpsetUrl(a, b, c);
}

/*!
  Tells the service library that use reporting starts (entry "UseFuncStart"
  with an empty text).
*/
void SharedInterface::setPostList()
{
    TranMiUtilAction::Instance()->UseFuncStart(QString());
}

/*!
  Sets DANGQIANBANBEN_ from "choose/chooseBJ" of
  `<application directory>/cfg/backgroundSet.ini`: "0" or "2" give 1.4, "1"
  gives 1.2. Any other value, a missing key or a missing file change nothing.
  The file is read afresh on every call.
*/
void SharedInterface::changeBackgroundSetIni()
{
    const QString path = GetAppPath() + QStringLiteral("/cfg/backgroundSet.ini");
    if (!QFile::exists(path))
        return;
    // Read afresh each time: QSettings keeps files it has read and rereads one
    // only when its size or time stamp changed, so a rewrite of the same size
    // within the file-time resolution would go unseen.
    const IniFileReader ini(path);
    QString choice = ini.GetValue(QStringLiteral("choose"), QStringLiteral("chooseBJ"));
    if (choice.size() >= 2 && choice.startsWith(QLatin1Char('"')) && choice.endsWith(QLatin1Char('"')))
        choice = choice.mid(1, choice.size() - 2);
    if (choice == QLatin1String("2") || choice == QLatin1String("0"))
        DANGQIANBANBEN_ = 1.4;
    else if (choice == QLatin1String("1"))
        DANGQIANBANBEN_ = 1.2;
}

bool SharedInterface::GetIsShowYchfButton()
{
    return mIsShowYchfButton;
}

void SharedInterface::SetIsShowYchfButton(bool value)
{
    mIsShowYchfButton = value;
}

int SharedInterface::getIsFirstLoadHuanFu()
{
    return isFirstLoadHuanFu;
}

/*!
  Adds 1 to isFirstLoadHuanFu.
*/
void SharedInterface::addIsFirstLoadHuanFu()
{
    ++isFirstLoadHuanFu;
}

bool SharedInterface::getIsTestGetDate()
{
    return isTestGetDate;
}

void SharedInterface::setIsTestGetDate(bool value)
{
    isTestGetDate = value;
}

int SharedInterface::getMenuORrightClick()
{
    return menuORrightClick;
}

void SharedInterface::setMenuORrightClick(int value)
{
    menuORrightClick = value;
}

QString SharedInterface::getMenuORrightPage()
{
    return pageNam;
}

void SharedInterface::setMenuORrightPage(const QString& page)
{
    pageNam = page;
}

int SharedInterface::getbackFlag()
{
    return backFlag;
}

void SharedInterface::setbackFlag(int value)
{
    backFlag = value;
}

bool SharedInterface::getbackTip()
{
    return backTip;
}

void SharedInterface::setbackTip(bool value)
{
    backTip = value;
}
