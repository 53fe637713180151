// The settings store: construction, getters and setters, the option
// documents, saving and the transfer object.
#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"
#include "DBManager/clsDAC.h"
#include "JsonAccess/JsonAccessEx.h"
#include "ProjectSettingHelper/OptionDocumentLock_p.h"
#include "ProjectSettingHelper/OptionDocuments_p.h"
#include "ProjectSettingHelper/PasswordVault_p.h"
#include "SharedInterface/SharedInterface.h"
#include "SharedInterface/saveFileAtomically_p.h"
#include "logging/LogManagement.h"
#include "platform/VevMain.h"
#include "platform/os/FileAttributes.h"
#include "platform/os/NamedMutex.h"
#include "platform/zudera.h"
#include "project_definitions/KalDecryption.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/SpecialInfo.h"
#include "project_definitions/WorksType.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRecursiveMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>
#include <vector>

// Warnings go to this category and also to LogManagement at level 1; informational text goes to it
// at debug level and to LogManagement at level 0.
Q_LOGGING_CATEGORY(lcSettingStore, "ProjectSettingHelper.Store")

using namespace ProjectSettingSpace;

// Created on the first call to GetProjectSettingHelper. The destructor resets it to null only when
// the instance being destroyed is this shared one, so destroying an unshared instance leaves it
// alone.
ProjectSettingHelper* ProjectSettingHelper::s_pProjectSettingHelper = nullptr;

namespace {

// Names of two named mutexes shared between processes. OptionDocumentLock uses the first for every
// option document. RecordProFilePath uses the second for the recent-project record, so the two
// files never wait on each other.
const char kOptionMutex[] = "KalXxWjSemaphoreKey";
const char kRecordMutex[] = "KalGcLjJlSemaphoreKey";
// How long a process waits for another to finish with the documents.
constexpr int kLockTimeoutMs = 60000;

// Top-level section keys. The user option document, the system option document and the saved
// baseline all use the same keys, so a section can be compared or merged between them by key.
const QString kBasic = QStringLiteral("BasicSettings");
const QString kPanel = QStringLiteral("PanelSettings");
const QString kPrice = QStringLiteral("PriceSettings");
const QString kCreate = QStringLiteral("CreateProjectDefault");
const QString kSys = QStringLiteral("SysSettings");
const QString kPassword = QStringLiteral("Password");

// Path constants are UTF-8 byte strings. This turns one into a QString so it can be joined to the
// application directory or a mode suffix.
QString zc(const char* constant)
{
    return QString::fromUtf8(constant);
}

QString modeSuffix(const QString& mode)
{
    // Mode "Qxys" gets no suffix, so its per-mode document uses the bare base path. Any other mode
    // appends its own name: "Qxjs" gives base + "Qxjs" + ".json", while "Qxys" gives base +
    // ".json".
    return mode == QLatin1String("Qxys") ? QString() : mode;
}

QString sysBcyPath(const QString& mode)
{
    // This returns a path relative to the application directory. Readers prefix appPath()
    // themselves, and WriteOptionJsonToFile adds the prefix when writing.
    return zc(OptionConfigBcyFilePath) + modeSuffix(mode) + QStringLiteral(".json");
}

QString userBcyPath(const QString& mode)
{
    // This is the user counterpart of sysBcyPath, with the same suffix rule. Step 10 of construct
    // writes the user per-mode documents back to this path.
    return zc(UserOptionConfigBcyFilePath) + modeSuffix(mode) + QStringLiteral(".json");
}

void logError(const QString& text, const char* file, int line)
{
    // The text goes to the logging category and also into the persistent log with the caller's
    // file and line.
    qCWarning(lcSettingStore).noquote() << text;
    LogManagement::logRecord(1, text, file, line);
}

void logInfo(const QString& text)
{
    // This is the level-0 counterpart of logError and carries no file or line.
    qCDebug(lcSettingStore).noquote() << text;
    LogManagement::logRecord(0, text);
}

// The keys of \a ours that differ from \a baseline, written over \a current.
QJsonObject mergeChangedKeys(QJsonObject current, const QJsonObject& ours, const QJsonObject& baseline,
                             const QSet<QString>& skip = {})
{
    // A key from ours is copied when the baseline lacks it or compareJson finds a different value.
    // Keys found only in current are kept. Example: current {a:5,b:2,c:7}, ours {a:1,b:3},
    // baseline {a:1,b:2} gives {a:5,b:3,c:7}. Another process's a and c stay, and only our changed
    // b is written.
    for (auto it = ours.constBegin(); it != ours.constEnd(); ++it) {
        if (skip.contains(it.key()))
            continue;
        if (!baseline.contains(it.key()) || !ProjectSettingHelper::compareJson(baseline.value(it.key()), it.value()))
            current.insert(it.key(), it.value());
    }
    return current;
}

// compareJson(asRead, doc) for a document of which only \a sections may have
// been edited since it was read, and sections only added: the same answer
// without walking the parts nobody touched.
bool sameDocument(const QJsonObject& asRead, const QJsonObject& doc, const QStringList& sections)
{
    // A size mismatch catches any section added since the read. This is why the precondition
    // matters: an untouched section that was altered in place would pass unnoticed, because only
    // the sections listed are compared.
    if (asRead.size() != doc.size())
        return false;
    for (const QString& s : sections) {
        if (!ProjectSettingHelper::compareJson(asRead.value(s), doc.value(s)))
            return false;
    }
    return true;
}

// A locked decimals database is waited for this long at start-up, then its
// list in the documents is used.
constexpr int kStartupDatabaseWaitMs = 1000;

// Pairs a section key with the JSON type it must have. Several functions share these tables: the
// mistyped-section helpers and the presence test in checkBcyJsonData.
struct SectionType
{
    const char* key;
    QJsonValue::Type type;
};

// The sections of an option document and of a per-mode document and the JSON type each must have.
const SectionType kOptionSections[] = {{"BasicSettings", QJsonValue::Object},
                                       {"PanelSettings", QJsonValue::Object},
                                       {"PriceSettings", QJsonValue::Object},
                                       {"CreateProjectDefault", QJsonValue::Object}};
// The type in this table also decides whether checkBcyJsonData counts a section as present. A
// section whose type differs from this entry is refilled from the system document as if it were
// missing.
const SectionType kModeSections[] = {
    {"PricingModel", QJsonValue::Array},          {"GeneralTaxTemplate", QJsonValue::Array},
    {"SimpleTaxTemplate", QJsonValue::Array},     {"BusinessTaxTemplate", QJsonValue::Array},
    {"CreateProjectDefault", QJsonValue::Object}, {"templateConfigInfo", QJsonValue::Object}};

// Sections of \a doc present with the wrong JSON type.
template <size_t N> QStringList mistypedSections(const QJsonObject& doc, const SectionType (&table)[N])
{
    // Only sections that exist with the wrong type are listed. A missing section is not listed, so
    // an empty result does not mean every section is there.
    QStringList out;
    for (const SectionType& s : table) {
        const auto it = doc.constFind(QLatin1String(s.key));
        if (it != doc.constEnd() && it->type() != s.type)
            out.append(QLatin1String(s.key));
    }
    return out;
}

// Removes the mistyped sections of \a doc (they are then repaired like missing ones); their keys.
template <size_t N> QStringList dropMistypedSections(QJsonObject& doc, const SectionType (&table)[N])
{
    // Removing the sections lets the repair that fills missing sections replace them too. The
    // returned keys tell the caller that content was thrown away, so a .bad copy must be kept
    // first.
    const QStringList keys = mistypedSections(doc, table);
    for (const QString& k : keys)
        doc.remove(k);
    return keys;
}

template <size_t N>
void reportMistypedSections(const QString& path, const QJsonObject& doc, const SectionType (&table)[N], bool replaced)
{
    // This only writes warnings and leaves doc unchanged. With replaced set, the message says the
    // section will be rebuilt and the file kept as .bad; without it, the message says the section
    // is ignored.
    for (const SectionType& s : table) {
        const auto it = doc.constFind(QLatin1String(s.key));
        if (it == doc.constEnd() || it->type() == s.type)
            continue;
        qCWarning(lcSettingStore).noquote()
            << QStringLiteral("%1: the section \"%2\" is %3, not %4; %5")
                   .arg(path, QLatin1String(s.key), QLatin1String(si::jsonTypeName(it->type())),
                        QLatin1String(si::jsonTypeName(s.type)),
                        replaced ? QStringLiteral("it is repaired like a missing one, from the installation's "
                                                  "document where that has it (the file is kept as %1.bad)")
                                       .arg(path)
                                 : QStringLiteral("it is not used"));
    }
}

// A warning for a document that exists but cannot be used.
void reportUnusable(const QString& path, const si::DocumentRead& read, bool replaced)
{
    // A file that does not exist is in neither state and gets no warning here, because a missing
    // document is simply created later.
    if (read.state == si::DocumentRead::Unreadable) {
        qCWarning(lcSettingStore).noquote()
            << QStringLiteral("cannot read %1 (%2); it is left as it is and not used").arg(path, read.why);
    } else if (read.state == si::DocumentRead::Damaged) {
        qCWarning(lcSettingStore).noquote()
            << QStringLiteral("%1 is damaged (%2); %3")
                   .arg(path, read.why,
                        replaced ? QStringLiteral("it is replaced by a copy of the installation's option document and "
                                                  "the damaged file is kept as %1.bad")
                                       .arg(path)
                                 : QStringLiteral("it is left as it is and not used"));
    }
}

// The database's decimals into "BasicSettings" of \a doc (the user table's
// when it has rows); nothing changes when the database could not be read or
// the document has no such section.
void applyDecimals(QJsonObject& doc, const si::DecimalsRead& decimals)
{
    // The user table wins when it has rows. Example: user list empty and system list [x, y] gives
    // DecimalReferUnit = [x, y]. When decimals.ok is false, the document's own list is kept
    // unchanged.
    if (!decimals.ok || !doc.value(kBasic).isObject())
        return;
    QJsonObject basic = doc.value(kBasic).toObject();
    basic.insert(QStringLiteral("DecimalReferUnit"), decimals.user.isEmpty() ? decimals.system : decimals.user);
    doc.insert(kBasic, basic);
}

// True when normaliseCreateProjectDefault would leave \a section as it is:
// both node arrays hold only nodes with exactly the ten keys of a node, each
// of its type (whole numbers where the record holds an int), and the eight
// texts are there. Much cheaper than rewriting and comparing.
bool createProjectDefaultIsNormal(const QJsonObject& section)
{
    // One entry per node key. whole marks the keys that must also be in int range with no
    // fraction.
    struct Field
    {
        const char* key;
        QJsonValue::Type type;
        bool whole;
    };
    static const Field node[] = {
        {"strName", QJsonValue::String, false},      {"nNodeId", QJsonValue::Double, true},
        {"nParentNodeId", QJsonValue::Double, true}, {"nSerialNum", QJsonValue::Double, true},
        {"dGcGm", QJsonValue::Double, false},        {"strHtxs", QJsonValue::String, false},
        {"nType", QJsonValue::Double, true},         {"strUnitTypeName", QJsonValue::String, false},
        {"strGcGmDw", QJsonValue::String, false},    {"expanded", QJsonValue::Bool, false}};
    // These eight keys only need to exist, of any type. This matches
    // normaliseCreateProjectDefault, which inserts them as empty strings only when they are
    // absent.
    for (const char* key : {"zygclx", "fwgx", "szgc", "csgdjtgc", "strSzDq", "strDdLb", "strGfQfLb", "strHbGd"}) {
        if (!section.contains(QLatin1String(key)))
            return false;
    }
    // Both lists must exist and be arrays. An empty array passes.
    for (const char* list : {"childList", "childList25"}) {
        const auto it = section.constFind(QLatin1String(list));
        if (it == section.constEnd() || !it->isArray())
            return false;
        const QJsonArray nodes = it->toArray();
        for (const QJsonValue& v : nodes) {
            if (!v.isObject())
                return false;
            const QJsonObject o = v.toObject();
            // A node with an extra key fails even if all ten keys are correct. Rewriting the node
            // through the record would drop that key, so the section is not normal.
            if (o.size() != int(sizeof node / sizeof node[0]))
                return false;
            for (const Field& f : node) {
                const auto field = o.constFind(QLatin1String(f.key));
                if (field == o.constEnd() || field->type() != f.type)
                    return false;
                if (f.whole) {
                    const double d = field->toDouble();
                    // The range test fails for NaN, because every comparison with NaN is false.
                    // Examples: 3.0 passes; 3.5 fails because it differs from its truncation 3;
                    // 3e10 fails the range test.
                    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != double(qint64(d)))
                        return false;
                }
            }
        }
    }
    return true;
}

} // namespace

// ---- Documents as read from disk ------------------------------------------------

namespace si {

const char* jsonTypeName(QJsonValue::Type t)
{
    // These are readable phrases for the warnings of reportMistypedSections. Undefined, the type
    // of an absent value, falls to "missing".
    switch (t) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "a boolean";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "text";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "an object";
    default:
        return "missing";
    }
}

DocumentRead readDocumentFile(const QString& path)
{
    // The result holds the state, the raw bytes and the parsed object. The bytes are kept so step
    // 9 of construct can tell whether the file changed, and so a .bad copy can hold the exact
    // original.
    DocumentRead r;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LogManagement::logRecord(1, "打开文件失败:", path);
        // A file that does not exist leaves r in its default state with empty bytes and object.
        // The open failure is still written to the log above.
        if (!file.exists())
            return r;
        r.state = DocumentRead::Unreadable;
        r.why = file.errorString();
        return r;
    }
    r.bytes = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        r.state = DocumentRead::Damaged;
        // An empty file is a parse error in QJsonDocument. It gets its own reason text instead of
        // the parser's message and offset.
        r.why = r.bytes.isEmpty() ? QStringLiteral("the file is empty")
                                  : QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
        LogManagement::logRecord(1, "Json文件解析错误:", path, error.errorString());
    } else if (!doc.isObject()) {
        r.state = DocumentRead::Damaged;
        r.why = QStringLiteral("it holds an array, not an object");
        LogManagement::logRecord(1, "Json文件解析错误:", path, r.why);
    } else {
        r.state = DocumentRead::Read;
        r.obj = doc.object();
    }
    return r;
}

bool keepDamagedDocument(const QString& path, const QByteArray& bytes, const QString& why)
{
    QString error;
    // The exact bytes go to path + ".bad" through an atomic save. A failure returns false, and
    // every caller then skips the repair, so damaged content is never overwritten without a copy.
    if (si::saveFileAtomically(path + QStringLiteral(".bad"), bytes, &error)) {
        LogManagement::logRecord(1, QStringLiteral("%1 (%2) kept as %1.bad before its repair").arg(path, why));
        return true;
    }
    qCWarning(lcSettingStore).noquote()
        << QStringLiteral("cannot keep %1 as %1.bad (%2); it is not repaired").arg(path, error);
    return false;
}

} // namespace si

// ---- The named lock of the option documents ------------------------------------

/// @cond internal
namespace si {

// There is one instance per process. The recursive mutex keeps other threads out and lets the
// holder nest locks. depth counts the nesting, and held records whether the outermost lock got the
// named mutex, so nested locks report the same result.
struct OptionDocumentLock::Shared
{
    QRecursiveMutex mutex;
    os::NamedMutex named;
    int depth = 0;
    bool held = false;
};

OptionDocumentLock::Shared& OptionDocumentLock::shared()
{
    // This is a function-local static, built on the first lock of the process.
    static Shared s;
    return s;
}

OptionDocumentLock::OptionDocumentLock()
{
    Shared& s = shared();
    // The thread mutex is taken before depth is touched and is released only in the destructor.
    // Another thread therefore waits for the whole outermost hold, not just for the named mutex.
    s.mutex.lock();
    if (s.depth++ == 0) {
        // The named mutex is opened once, lazily, and stays open for later holds.
        if (!s.named.isOpen())
            s.named.open(QString::fromLatin1(kOptionMutex));
        // This waits up to kLockTimeoutMs. On failure the lock object still exists with held
        // false. Writers check held() and refuse to write, while GetOptionJsonObject reads anyway.
        s.held = s.named.isOpen() && s.named.lock(kLockTimeoutMs);
        if (!s.held)
            qCWarning(lcSettingStore) << "cannot take the option documents' mutex" << s.named.errorString();
    }
    m_held = s.held;
}

OptionDocumentLock::~OptionDocumentLock()
{
    Shared& s = shared();
    // Only the outermost release gives up the named mutex, and only if it was taken. The thread
    // mutex is released last, so depth and held change only while it is still held.
    if (--s.depth == 0 && s.held) {
        s.named.unlock();
        s.held = false;
    }
    s.mutex.unlock();
}

} // namespace si
/// @endcond

// ---- Construction ---------------------------------------------------------------

ProjectSettingHelper* ProjectSettingHelper::GetProjectSettingHelper()
{
    // The first call constructs the shared instance, which reads every document and database.
    // Later calls return the same object until it is destroyed.
    if (!s_pProjectSettingHelper)
        s_pProjectSettingHelper = new ProjectSettingHelper();
    return s_pProjectSettingHelper;
}

std::unique_ptr<ProjectSettingHelper> ProjectSettingHelper::NewUnsharedInstance()
{
    // This runs the same full construction but does not touch the shared pointer. The caller owns
    // the result and its destruction.
    return std::unique_ptr<ProjectSettingHelper>(new ProjectSettingHelper());
}

QStringList ProjectSettingHelper::ModeList()
{
    // The order matters. loadWorksTypes pairs each position with a folder ("Qxys" with "GcszYs/",
    // and so on), and "All" in the transfer object means these modes in this order.
    return {QStringLiteral("Qxys"), QStringLiteral("Qxjs"), QStringLiteral("Qxzcb"), QStringLiteral("Qxqgc")};
}

ProjectSettingHelper::ProjectSettingHelper()
    : QObject(nullptr)
{
    // The creation time is taken before construct(), so it does not include the time spent
    // reading.
    m_createdMs = QDateTime::currentMSecsSinceEpoch();
    construct();
}

ProjectSettingHelper::~ProjectSettingHelper()
{
    // Destruction is timed into the log. The owned definitions and works types are freed by
    // clearDefinitions.
    QElapsedTimer timer;
    timer.start();
    logInfo(QStringLiteral("析构ProjectSettingHelper开始"));
    clearDefinitions();
    logInfo(QStringLiteral("析构ProjectSettingHelper结束 Close spend time: %1 ms").arg(timer.elapsed()));
    if (s_pProjectSettingHelper == this)
        s_pProjectSettingHelper = nullptr;
}

void ProjectSettingHelper::clearDefinitions()
{
    // The helper owns every pointer in these lists and in the works-type map. Pointers handed out
    // by the getters become dangling here.
    qDeleteAll(m_listProjectDataDef);
    m_listProjectDataDef.clear();
    qDeleteAll(m_listProjectDataShow);
    m_listProjectDataShow.clear();
    // Clearing the flag stops a later displayDefinitions from copying out of the list just
    // emptied.
    m_displayPending = false;
    for (auto& list : m_mapWorksType)
        qDeleteAll(list);
    m_mapWorksType.clear();
}

QString ProjectSettingHelper::appPath() const
{
    return SharedInterface::GetAppPath();
}

QJsonObject ProjectSettingHelper::readDoc(const QString& relativePath, bool* ok)
{
    // This is a convenience wrapper around GetOptionJsonObject, so it also reads under the option
    // documents' lock. ok may be null; the object is empty when the read fails.
    QJsonObject obj;
    const bool read = GetOptionJsonObject(relativePath, obj);
    if (ok)
        *ok = read;
    return obj;
}

/*
  The ten steps of construction. Every document is read first, under one hold
  of the documents' mutex; each document that changes while being repaired is
  written back at the end (steps 8 to 10). The user option document is
  written under the mutex from what the file holds at that moment, so a save
  another process made in between is never undone.
*/
void ProjectSettingHelper::construct()
{
    // 1. Defaults (the members' own), the modes, the coefficient schemes. One
    // connection to the master database serves this step and step 7; a
    // database that is not there is not created.
    m_modes = ModeList();
    // The master database is used for the coefficient schemes here and for the field values in
    // step 7, then closed before the definition files are read.
    const QString masterPath = DBOper::AccessorPath(QStringLiteral("MASTER"));
    std::unique_ptr<DBM::clsDAC> master;
    if (QFileInfo(masterPath).isFile()) {
        master.reset(new DBM::clsDAC(masterPath));
        readSchemes(*master);
    } else {
        // Without the database, the schemes list is left empty and construction continues with the
        // documents.
        m_listDeztxsDbData.clear();
        logError(QStringLiteral("读取定额整体系数方案异常: %1 does not exist").arg(masterPath), __FILE__, __LINE__);
    }

    const QString app = appPath();
    si::DocumentRead sysRead;
    si::DocumentRead userRead;
    si::DocumentRead sysSetRead;
    si::DocumentRead whRead;
    QMap<QString, si::DocumentRead> sysBcyReads;
    QMap<QString, si::DocumentRead> userBcyReads;
    {
        // Every document is read under a single hold. Another process that writes under the same
        // mutex therefore cannot change one of them halfway through this set of reads.
        si::OptionDocumentLock lock;
        sysRead = si::readDocumentFile(app + zc(OptionConfigFilePath));
        for (const QString& mode : qAsConst(m_modes))
            sysBcyReads.insert(mode, si::readDocumentFile(app + sysBcyPath(mode)));
        userRead = si::readDocumentFile(app + zc(UserOptionConfigFilePath));
        for (const QString& mode : qAsConst(m_modes))
            userBcyReads.insert(mode, si::readDocumentFile(app + userBcyPath(mode)));
        sysSetRead = si::readDocumentFile(app + zc(SystemSetConfigFilePath));
        // The regulation document lies below the application directory like the others.
        whRead = si::readDocumentFile(app + zc(SjWhFilePath));
        LoadJiLinMoBanList();
    }
    // The decimals database, once for both option documents; a short wait for a locked one.
    const si::DecimalsRead decimals = si::readDecimalsDatabase(true, kStartupDatabaseWaitMs);

    // 2. The system option document (its backup folder repaired here, written at step 8).
    const bool sysOk = sysRead.state == si::DocumentRead::Read;
    // An unread document is stored as an empty object. m_bOptionRead reflects the system document
    // only until step 4 sets it from the user document.
    m_sysOptionDoc = sysRead.obj;
    m_bOptionRead = sysOk;
    QString sysBackup;
    bool sysRepaired = false;
    if (sysOk) {
        reportMistypedSections(app + zc(OptionConfigFilePath), m_sysOptionDoc, kOptionSections, false);
        applyDecimals(m_sysOptionDoc, decimals);
        // keepChoice is false for the installation's document. A backup folder that is missing is
        // replaced in the document, and step 8 then writes the change.
        sysRepaired = repairBackupDirectory(m_sysOptionDoc, false, &sysBackup);
        if (m_sysOptionDoc.value(kBasic).isObject()) {
            // Both records start from the system document. Step 4 overwrites them from the user
            // document when that one was read, or copies this record into the user one when it was
            // not.
            LoadBasicSettingsInfo(m_sysOptionDoc, m_userBasicSettingsInfo);
            LoadBasicSettingsInfo(m_sysOptionDoc, m_basicSettingsInfo);
            // Only the system record takes the resolved folder here. Example: a relative "Bak"
            // that exists becomes appPath() + "/Bak".
            if (!sysBackup.isEmpty())
                m_basicSettingsInfo.LocalBackupDirectory = sysBackup;
        }
        if (m_sysOptionDoc.value(kPanel).isObject())
            LoadPanelSettings(m_sysOptionDoc, m_panelSettings);
        if (m_sysOptionDoc.value(kPrice).isObject())
            LoadPriceSettingsInfo(m_sysOptionDoc, m_priceSettingsInfo);
    } else {
        reportUnusable(app + zc(OptionConfigFilePath), sysRead, false);
        logError(QStringLiteral("获取系统选项文件异常！"), __FILE__, __LINE__);
    }

    // 3. The system per-mode documents.
    for (const QString& mode : qAsConst(m_modes)) {
        // Every mode was inserted during the reads, so operator[] finds an entry and never adds
        // one.
        const si::DocumentRead& r = sysBcyReads[mode];
        const bool read = r.state == si::DocumentRead::Read;
        // The flag is overwritten for each mode, so after the loop it holds the result of the last
        // mode in m_modes.
        m_bBcyRead = read;
        // Unread modes are stored as empty objects. Step 10 skips empty documents, so these are
        // never written.
        m_sysBcyDocs.insert(mode, r.obj);
        if (!read) {
            reportUnusable(app + sysBcyPath(mode), r, false);
            continue;
        }
        const QJsonObject& doc = r.obj;
        reportMistypedSections(app + sysBcyPath(mode), doc, kModeSections, false);
        // Tax templates and pricing models are loaded without a type check on their sections. The
        // template config and create defaults are loaded only when their sections are objects.
        LoadProTaxTemplateInfo(doc, m_mapProTaxTemplateInfo[mode]);
        if (doc.value(QStringLiteral("templateConfigInfo")).isObject())
            LoadTemplateConfigInfo(doc, m_mapTemplateConfigInfo[mode]);
        LoadPricingModelInfo(doc, m_mapPricingModel[mode]);
        if (doc.value(kCreate).isObject())
            LoadCreateProTemplate(doc, m_mapCreateProTemplate[mode]);
    }

    // 4. The user option document, repaired, and the records loaded from it.
    bool userNeedsWrite = false;
    bool userDiscards = false;
    // This repairs the user document, reloads the records from it and reports whether the file
    // must be rewritten. Nothing is written yet; step 9 does that under the lock.
    m_userOptionDoc = settleUserOptionDocument(userRead, decimals, &userNeedsWrite, &userDiscards);

    // 5. The user per-mode documents: their new-project defaults.
    for (const QString& mode : qAsConst(m_modes)) {
        const si::DocumentRead& r = userBcyReads[mode];
        const bool read = r.state == si::DocumentRead::Read;
        m_bBcyRead = read;
        // A user per-mode document supplies only its new-project defaults, which replace those
        // loaded from the system document in step 3 for that mode.
        m_userBcyDocs.insert(mode, r.obj);
        if (!read)
            reportUnusable(app + userBcyPath(mode), r, false);
        else if (r.obj.value(kCreate).isObject())
            LoadCreateProTemplate(r.obj, m_mapCreateProTemplate[mode]);
    }

    // 6. System settings and regulation documents.
    if (sysSetRead.state == si::DocumentRead::Read) {
        ReadJsonSysSettingInfo(sysSetRead.obj, m_sysSettingInfo);
        // A stored password without the vault's sealed prefix sets m_passwordNeedsSealing. That
        // forces the next full save to rewrite the Password key, even when nothing else in the
        // section changed.
        const QString stored = sysSetRead.obj.value(kSys).toObject().value(kPassword).toString();
        m_passwordNeedsSealing =
            !stored.isEmpty() && !stored.startsWith(QLatin1String(si::PasswordVault::sealedPrefix()));
    } else {
        reportUnusable(app + zc(SystemSetConfigFilePath), sysSetRead, false);
    }
    if (whRead.state == si::DocumentRead::Read)
        LoadWHContent(whRead.obj, m_mapWhContent);
    else
        reportUnusable(app + zc(SjWhFilePath), whRead, false);

    // 7. Field values of three project parameters; data definitions and works types.
    loadFieldValues(master.get());
    // The connection is closed before the slower definition reads.
    master.reset();
    LoadProjectDataDefInfo();
    // The display list holds the same definitions (the reader's type makes no
    // difference to the records): copies, made when it is first used, instead
    // of unscrambling every file twice.
    qDeleteAll(m_listProjectDataShow);
    m_listProjectDataShow.clear();
    m_displayPending = true;
    // Works types are read after the definitions, because OpenWorksType receives
    // m_listProjectDataDef.
    loadWorksTypes();

    // 8. The system option document, written back when its repair changed it.
    if (sysOk && checkJsonData(false, m_sysOptionDoc) &&
        (sysRepaired || !sameDocument(sysRead.obj, m_sysOptionDoc, {kBasic})))
        WriteOptionJsonToFile(zc(OptionConfigFilePath), m_sysOptionDoc);

    // 9. The user option document: under the mutex, from what the file holds now.
    if (userNeedsWrite) {
        // The lock is taken again, so the re-read and the write below form one step that no other
        // process can interleave.
        si::OptionDocumentLock lock;
        const QString path = app + zc(UserOptionConfigFilePath);
        si::DocumentRead now = si::readDocumentFile(path);
        // Another process changed the file if its state or its bytes differ from the start-up
        // read. The same repair is then redone from what the file holds now, and the records are
        // reloaded from that.
        if (now.state != userRead.state || now.bytes != userRead.bytes) {
            // Another process wrote it since: the same repair of what it holds now.
            m_userOptionDoc = settleUserOptionDocument(now, decimals, &userNeedsWrite, &userDiscards);
            userRead = now;
        }
        // A write that could not get the named mutex is skipped. The next start repairs the
        // document again.
        if (userNeedsWrite && lock.held()) {
            // A damaged file, or one with mistyped sections dropped, is copied to .bad first. If
            // that copy fails, the repaired document is not written.
            if (!userDiscards || si::keepDamagedDocument(path, userRead.bytes, userRead.why))
                WriteOptionJsonToFile(zc(UserOptionConfigFilePath), m_userOptionDoc);
        }
    }

    // 10. The per-mode documents: "CreateProjectDefault" normalised. A user
    // document takes missing (or mistyped) sections from the system document
    // just read and normalised (the same content the file holds now).
    m_constructing = true;
    for (const QString& mode : qAsConst(m_modes)) {
        // The system document (user = 0) is handled first in each mode. The user document then
        // borrows sections from a system document already normalised.
        for (int user = 0; user < 2; ++user) {
            QJsonObject& doc = user ? m_userBcyDocs[mode] : m_sysBcyDocs[mode];
            const si::DocumentRead& r = user ? userBcyReads[mode] : sysBcyReads[mode];
            // Unread or empty documents are skipped. This also keeps a failed read from being
            // replaced by a near-empty file.
            if (doc.isEmpty())
                continue;
            const QString path = app + (user ? userBcyPath(mode) : sysBcyPath(mode));
            // A mistyped section of the installation's document stays as it is
            // (the document is not rewritten); the user's is replaced.
            const QStringList dropped = user ? dropMistypedSections(doc, kModeSections) : QStringList();
            // The cheap check runs first, so normaliseCreateProjectDefault only runs on a section
            // that would actually change.
            const bool normalise =
                doc.value(kCreate).isObject() && !createProjectDefaultIsNormal(doc.value(kCreate).toObject());
            if (normalise)
                normaliseCreateProjectDefault(doc);
            // Unless normalised, the document changed only by sections added.
            if (checkBcyJsonData(user != 0, mode, doc) &&
                (!dropped.isEmpty() ||
                 (normalise ? !sameDocument(r.obj, doc, {kCreate}) : doc.size() != r.obj.size()))) {
                // Dropped content is kept as .bad before the rewrite. If that copy fails, the
                // document is left as it is on disk.
                if (!dropped.isEmpty() &&
                    !si::keepDamagedDocument(
                        path, r.bytes, QStringLiteral("mistyped sections %1").arg(dropped.join(QStringLiteral(", ")))))
                    continue;
                WriteOptionJsonToFile(user ? userBcyPath(mode) : sysBcyPath(mode), doc);
            }
        }
    }

    m_constructing = false;
    // The baseline records what the records hold now. The first save then writes only keys changed
    // after construction.
    takeBaseline();
}

/*
  The user option document as this start uses it, from what \a read found:
  a document that was read is repaired (a mistyped section replaced like a
  missing one, the decimals from the database, the backup folder) and the
  records are loaded from the repaired document; a missing or damaged one
  becomes a copy of the system document. \a needsWrite: the file should be
  written; \a discards: writing it replaces something the file holds (kept
  beside it first).
*/
QJsonObject ProjectSettingHelper::settleUserOptionDocument(const si::DocumentRead& read,
                                                           const si::DecimalsRead& decimals, bool* needsWrite,
                                                           bool* discards)
{
    // This also sets the records, m_bOptionRead and the user create template as side effects.
    // Callers must take the returned document as m_userOptionDoc.
    const QString path = appPath() + zc(UserOptionConfigFilePath);
    *needsWrite = false;
    *discards = false;
    m_bOptionRead = read.state == si::DocumentRead::Read;
    if (read.state != si::DocumentRead::Read) {
        // Without a user document, the user record mirrors the system record, and
        // getCurModeBasicSettings returns the system record because m_bOptionRead is false.
        m_userBasicSettingsInfo = m_basicSettingsInfo;
        // A file that does not open is left alone; a damaged one is kept
        // beside the copy of the system document that replaces it.
        reportUnusable(path, read, read.state == si::DocumentRead::Damaged && !m_sysOptionDoc.isEmpty());
        // An unreadable file is not replaced. This session uses the system document and nothing is
        // written.
        if (read.state == si::DocumentRead::Unreadable)
            return m_sysOptionDoc;
        *discards = read.state == si::DocumentRead::Damaged;
        QJsonObject doc = m_sysOptionDoc;
        checkJsonData(true, doc);
        *needsWrite = !doc.isEmpty();
        return doc;
    }

    QJsonObject doc = read.obj;
    // A non-empty PanelSettings without "bShowFbfxFbTree" gets it as true. checkIsHaveFbfxTree
    // later reports whether the key is there.
    if (!doc.isEmpty() && !doc.value(kPanel).toObject().isEmpty() &&
        !doc.value(kPanel).toObject().contains(QStringLiteral("bShowFbfxFbTree"))) {
        QJsonObject panel = doc.value(kPanel).toObject();
        panel.insert(QStringLiteral("bShowFbfxFbTree"), true);
        doc.insert(kPanel, panel);
    }
    const QStringList dropped = dropMistypedSections(doc, kOptionSections);
    // The report uses read.obj, because doc no longer holds the dropped sections whose types it
    // names.
    if (!dropped.isEmpty())
        reportMistypedSections(path, read.obj, kOptionSections, true);
    // This refills BasicSettings, PanelSettings and PriceSettings from the system file when they
    // are missing or not objects, including the sections just dropped.
    checkJsonData(true, doc);
    applyDecimals(doc, decimals);
    QString backup;
    // keepChoice is true, so a folder that is only missing stays in the user's document. backup
    // receives the fallback folder for this session.
    repairBackupDirectory(doc, true, &backup);

    if (doc.value(kBasic).isObject()) {
        LoadBasicSettingsInfo(doc, m_userBasicSettingsInfo);
        LoadBasicSettingsInfo(doc, m_basicSettingsInfo);
    }
    // Both records use the session folder, so backups go to an existing folder even when the
    // document still names a missing one.
    if (!backup.isEmpty()) {
        m_basicSettingsInfo.LocalBackupDirectory = backup;
        m_userBasicSettingsInfo.LocalBackupDirectory = backup;
    }
    if (doc.value(kPanel).isObject())
        LoadPanelSettings(doc, m_panelSettings);
    if (doc.value(kPrice).isObject())
        LoadPriceSettingsInfo(doc, m_priceSettingsInfo);
    // The user's own new-project defaults; a save writes them back.
    if (doc.value(kCreate).isObject())
        LoadCreateProTemplate(doc, m_createProTemplate);

    *discards = !dropped.isEmpty();
    *needsWrite = *discards || !sameDocument(read.obj, doc, {kBasic, kPanel, kPrice});
    return doc;
}

/*
  The backup folder of \a doc: an empty one, or one that is not there, becomes
  application directory + "/QXYSBACK" (created); a relative one is taken below
  the application directory. With \a keepChoice (the user's document) a folder
  that is only missing for now (an unmounted drive) stays in the document and
  this session uses the default instead. \a sessionDir receives the folder
  this session uses. True when the document changed.
*/
bool ProjectSettingHelper::repairBackupDirectory(QJsonObject& doc, bool keepChoice, QString* sessionDir)
{
    // The output is cleared first, so a document without a BasicSettings object returns false with
    // an empty session folder.
    sessionDir->clear();
    if (!doc.value(kBasic).isObject())
        return false;
    QJsonObject basic = doc.value(kBasic).toObject();
    const QString dir = basic.value(QStringLiteral("LocalBackupDirectory")).toString();
    const QString app = appPath();
    if (!dir.isEmpty()) {
        // Example: "Bak" becomes cleanPath(appPath() + "/Bak"). An absolute path is used as it is.
        const QString resolved = QDir::isAbsolutePath(dir) ? dir : QDir::cleanPath(app + QLatin1Char('/') + dir);
        // An existing folder is used without changing the document, even when it was written
        // relative.
        if (QFileInfo(resolved).isDir()) {
            *sessionDir = resolved;
            return false;
        }
    }
    const QString fallback = app + QStringLiteral("/QXYSBACK");
    // The fallback folder is created even when this session ends up using it only temporarily.
    QDir().mkpath(fallback);
    *sessionDir = fallback;
    // For the user's document, a chosen folder that is absent is treated as temporarily missing
    // and left in the document.
    if (!dir.isEmpty() && keepChoice) {
        qCWarning(lcSettingStore).noquote()
            << QStringLiteral("the backup folder %1 is not there; this session backs up into %2 "
                              "(the chosen folder stays in the settings)")
                   .arg(dir, fallback);
        return false;
    }
    basic.insert(QStringLiteral("LocalBackupDirectory"), fallback);
    doc.insert(kBasic, basic);
    // Example: an empty dir becomes the fallback and returns true. A dir already equal to the
    // fallback, but not yet on disk, is created and returns false because the document text is
    // unchanged.
    return dir != fallback;
}

void ProjectSettingHelper::normaliseCreateProjectDefault(QJsonObject& doc)
{
    // The section is round-tripped through a CreateProTemplate. Only the two node lists are taken
    // from the rewritten form, so any other keys of the section survive.
    QJsonObject section = doc.value(kCreate).toObject();
    CreateProTemplate tpl;
    LoadCreateProTemplate(section, tpl);
    const QJsonObject written = SaveCreateProTemplateJsonObj(tpl);
    for (const char* list : {"childList", "childList25"})
        section.insert(QLatin1String(list), written.value(QLatin1String(list)));
    // Missing text keys become empty strings, never rewritten values, so the eight-key presence
    // test in createProjectDefaultIsNormal passes afterwards.
    for (const char* key : {"zygclx", "fwgx", "szgc", "csgdjtgc", "strSzDq", "strDdLb", "strGfQfLb", "strHbGd"}) {
        if (!section.contains(QLatin1String(key)))
            section.insert(QLatin1String(key), QString());
    }
    doc.insert(kCreate, section);
}

void ProjectSettingHelper::loadFieldValues(DBM::clsDAC* master)
{
    // Index i of this table fills m_fieldValues[i], and GetFieldValueList reads the same index, so
    // the order of the names fixes which list a caller gets.
    static const char* const names[3] = {"所在地区", "地点类别", "规费取费类别"};
    // The lists are emptied first, so a missing database or row leaves them empty instead of
    // holding stale values.
    for (auto& list : m_fieldValues)
        list.clear();
    if (!master) {
        logError(
            QStringLiteral("the master database %1 does not exist").arg(DBOper::AccessorPath(QStringLiteral("MASTER"))),
            __FILE__, __LINE__);
        return;
    }
    DBUtil* db = master->dbUtil();
    for (int i = 0; i < 3; ++i) {
        // Constant statements, exactly as the parameter table is queried.
        const QString sql =
            QStringLiteral("select Id from main.Programersys where Name = '%1';").arg(QString::fromUtf8(names[i]));
        const auto rows = db->Scans(sql);
        // A name with no row in the parameter table leaves its list empty.
        if (rows.isEmpty())
            continue;
        const QString id = rows.first().value(QStringLiteral("Id")).toString();
        // The file name is the prefix followed by the Id found. A file that is absent also leaves
        // the list empty.
        const QString path = appPath() + zc(GCSZDir) + zc(SysFieldDefineValueFileProfix) + id;
        if (QFileInfo::exists(path))
            ReadContents(path, m_fieldValues[i]);
    }
}

void ProjectSettingHelper::loadWorksTypes()
{
    // Position m of this table pairs with m_modes.at(m), so the folders follow the order of
    // ModeList.
    static const char* const dirs[4] = {"GcszYs/", "GcszJs/", "GcszZcb/", "GcszQgc/"};
    for (auto& list : m_mapWorksType)
        qDeleteAll(list);
    m_mapWorksType.clear();
    for (int m = 0; m < m_modes.size(); ++m) {
        const QString path = appPath() + zc(GCSZDir) + QLatin1String(dirs[m]) + QStringLiteral("WorksType.DAT");
        QList<PrjDBDef::WorksType*> list;
        // Every mode gets an entry, an empty list when its file is absent, so GetWorksType never
        // needs to create one.
        if (QFileInfo::exists(path))
            KalDecryption::getInstance()->OpenWorksType(m_listProjectDataDef, path, list);
        m_mapWorksType.insert(m_modes.at(m), list);
    }
}

namespace {

void loadDefinitions(const QString& dir, QList<PrjDBDef::ProjectDataDef*>& list, int type)
{
    // The old definitions are freed before the new ones are read, so pointers to them become
    // dangling.
    qDeleteAll(list);
    list.clear();
    // Files are taken unsorted, in the order the directory lists them. Only names ending in
    // ".xmdf", in any case, are opened; the type argument tells the reader which list it fills.
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& f : files) {
        if (f.fileName().toLower().endsWith(QLatin1String(".xmdf")))
            KalDecryption::getInstance()->OpenDataDefInfoCustom(f.filePath(), list, type);
    }
}

bool programHolds(const PrjDBDef::ProjectDataDef* def, const QString& program)
{
    // mProgram is split on '|' and an element must match exactly. Example: "Qxys|Qxjs" holds
    // "Qxjs" but not "Qx".
    return def->mProgram.split(QLatin1Char('|')).contains(program);
}

} // namespace

/*
  The display definitions: copies of the definitions as read, made at the
  first use after construction.
*/
const QList<PrjDBDef::ProjectDataDef*>& ProjectSettingHelper::displayDefinitions() const
{
    // The flag is cleared before copying, so the copies are made only once. Each copy is a JSON
    // round trip of a definition; the copies are owned by m_listProjectDataShow and freed by
    // clearDefinitions.
    if (m_displayPending) {
        m_displayPending = false;
        for (const PrjDBDef::ProjectDataDef* d : m_listProjectDataDef) {
            QJsonObject o;
            d->toJson(o);
            auto* copy = new PrjDBDef::ProjectDataDef;
            copy->fromJson(o);
            m_listProjectDataShow.append(copy);
        }
    }
    return m_listProjectDataShow;
}

void ProjectSettingHelper::LoadProjectDataDefInfo()
{
    // Pending copies are made now, from the definitions about to be freed, so the display list
    // keeps them after the replacement.
    displayDefinitions(); // the copies of the definitions read before

    loadDefinitions(appPath() + zc(GCSZDir), m_listProjectDataDef, 0);
}

void ProjectSettingHelper::LoadProjectDataShowInfo()
{
    // A display list read from its own files replaces the copies that were pending.
    m_displayPending = false;
    loadDefinitions(appPath() + zc(GCSZDir), m_listProjectDataShow, 1);
}

QList<PrjDBDef::ProjectDataDef*> ProjectSettingHelper::GetProjectDataDefInfo(const QString& program) const
{
    QList<PrjDBDef::ProjectDataDef*> out;
    // The pointers returned stay owned by the helper and are valid until the definitions are
    // reloaded or replaced.
    for (PrjDBDef::ProjectDataDef* d : m_listProjectDataDef) {
        if (programHolds(d, program))
            out.append(d);
    }
    return out;
}

QList<PrjDBDef::ProjectDataDef*> ProjectSettingHelper::GetProjectDataShowInfo(const QString& program) const
{
    QList<PrjDBDef::ProjectDataDef*> out;
    // This goes through displayDefinitions, so the first call may make the pending copies.
    for (PrjDBDef::ProjectDataDef* d : displayDefinitions()) {
        if (programHolds(d, program))
            out.append(d);
    }
    return out;
}

QList<PrjDBDef::WorksType*> ProjectSettingHelper::GetWorksType(const QString& mode) const
{
    // An unknown mode gives an empty list. The pointers stay owned by the helper.
    return m_mapWorksType.value(mode);
}

PrjDBDef::ProjectDataDef*
ProjectSettingHelper::GetVirtualDBLatestPhysicalDBInfo(const PrjDBDef::ProjectDataDef* def) const
{
    // A null definition gives null.
    if (!def)
        return nullptr;
    QStringList names;
    // The candidate database names are the English names of def's special entries.
    for (const PrjDBDef::SpecialInfo* s : def->getSpecList())
        names.append(s->GetKuEnName());
    PrjDBDef::ProjectDataDef* best = nullptr;
    for (PrjDBDef::ProjectDataDef* d : m_listProjectDataDef) {
        // A candidate must be non-virtual, have the same mDbType, and have an English name in that
        // list.
        if (d->IsVirutalDataBase() || d->mDbType != def->mDbType || !names.contains(d->mDbEnName))
            continue;
        // The smallest GetPaiXu wins, and on a tie the earlier definition in the list wins. The
        // result is null when nothing qualifies.
        if (!best || d->GetPaiXu() < best->GetPaiXu())
            best = d;
    }
    return best;
}

QList<FieldValueContent> ProjectSettingHelper::GetFieldValueList(int which) const
{
    // Only 0 to 2 are valid, the indices filled by loadFieldValues. Any other value gives an empty
    // list.
    if (which < 0 || which > 2)
        return {};
    return m_fieldValues[which];
}

// ---- Getters and setters ----------------------------------------------------------

QString ProjectSettingHelper::modeKey(const QString& mode, const QString& mode2) const
{
    // The first mode is used unless it is empty. The per-mode getters then use operator[], so an
    // unknown key adds an empty entry that the caller can edit.
    return mode.isEmpty() ? mode2 : mode;
}

BasicSettingsInfo& ProjectSettingHelper::GetBasicSettingsInfo()
{
    return m_basicSettingsInfo;
}

BasicSettingsInfo& ProjectSettingHelper::GetUserBasicSettingsInfo()
{
    return m_userBasicSettingsInfo;
}

BasicSettingsInfo ProjectSettingHelper::getCurModeBasicSettings() const
{
    // The user record is returned only when the user document was read; otherwise the system
    // record is returned. setCurWaterMarkType chooses by the same rule.
    return m_bOptionRead ? m_userBasicSettingsInfo : m_basicSettingsInfo;
}

PanelSettings& ProjectSettingHelper::GetPanelSettings()
{
    return m_panelSettings;
}

PriceSettingsInfo& ProjectSettingHelper::GetPriceSettingsInfo()
{
    return m_priceSettingsInfo;
}

SysSettingInfo& ProjectSettingHelper::GetSysSettingInfo()
{
    return m_sysSettingInfo;
}

GlobalSettingsInfo& ProjectSettingHelper::GetGlobalSettingsInfo()
{
    return m_globalSettingsInfo;
}

QMap<QString, ProjectSettingHelper::PricingModelMap>& ProjectSettingHelper::GetAllPricingModelInfo()
{
    return m_mapPricingModel;
}

ProjectSettingHelper::PricingModelMap& ProjectSettingHelper::GetPricingModelInfoMap(const QString& mode,
                                                                                    const QString& mode2)
{
    return m_mapPricingModel[modeKey(mode, mode2)];
}

QList<ProTaxTemplateInfo>& ProjectSettingHelper::GetProTaxTemplateInfoList(const QString& mode, const QString& mode2)
{
    return m_mapProTaxTemplateInfo[modeKey(mode, mode2)];
}

TemplateConfigInfo& ProjectSettingHelper::GetTemplateConfigInfo(const QString& mode, const QString& mode2)
{
    return m_mapTemplateConfigInfo[modeKey(mode, mode2)];
}

CreateProTemplate& ProjectSettingHelper::GetCreateProTemplate(const QString& mode, const QString& mode2)
{
    return m_mapCreateProTemplate[modeKey(mode, mode2)];
}

CreateProTemplate& ProjectSettingHelper::GetCurCreateProTemplate()
{
    return m_createProTemplate;
}

bool ProjectSettingHelper::GetOpenAutoBackUpPro() const
{
    return m_basicSettingsInfo.AutoBackups;
}

bool ProjectSettingHelper::ShowEllipsis() const
{
    return m_panelSettings.ShowEllipsis;
}

bool ProjectSettingHelper::ShowProTreeTip() const
{
    return m_panelSettings.bShowProTreeTip;
}

int ProjectSettingHelper::GetYcHfGcCsjJd() const
{
    return m_basicSettingsInfo.YcHfGcCsjJd;
}

int ProjectSettingHelper::getWaterMarkType() const
{
    return m_basicSettingsInfo.ProjectLockReadOnlyTips;
}

int ProjectSettingHelper::getCurWaterMarkType() const
{
    return m_bOptionRead ? m_userBasicSettingsInfo.ProjectLockReadOnlyTips
                         : m_basicSettingsInfo.ProjectLockReadOnlyTips;
}

int ProjectSettingHelper::getZhinengJc() const
{
    return 1;
}

void ProjectSettingHelper::setWaterMarkType(int value)
{
    m_basicSettingsInfo.ProjectLockReadOnlyTips = value;
}

// This writes to the same record that getCurWaterMarkType reads.
void ProjectSettingHelper::setCurWaterMarkType(int value)
{
    (m_bOptionRead ? m_userBasicSettingsInfo : m_basicSettingsInfo).ProjectLockReadOnlyTips = value;
}

void ProjectSettingHelper::setZhinengJc(int value)
{
    m_basicSettingsInfo.zhiNengJianCaiFuChuangSZ = value;
}

void ProjectSettingHelper::setIsHuLueJieDian(bool a, bool b)
{
    m_huLueA = a;
    m_huLueB = b;
}

QPair<bool, bool> ProjectSettingHelper::isHuLueJieDian() const
{
    return {m_huLueA, m_huLueB};
}

bool ProjectSettingHelper::checkIsHaveFbfxTree() const
{
    return m_userOptionDoc.value(kPanel).toObject().contains(QStringLiteral("bShowFbfxFbTree"));
}

void ProjectSettingHelper::SetBasicSettingsInfo(const BasicSettingsInfo& info, ProjectSettingIsTb)
{
    // This changes memory only. The record reaches disk through SaveBasicSettings, or through
    // SaveUserSetting when it is the user record.
    if (m_basicSettingsInfo != info)
        m_basicSettingsInfo = info;
}

void ProjectSettingHelper::SetUserBasicSettingsInfo(const BasicSettingsInfo& info, ProjectSettingIsTb)
{
    m_userBasicSettingsInfo = info;
}

void ProjectSettingHelper::SetGlobalSettingsInfo(const GlobalSettingsInfo& info, ProjectSettingIsTb)
{
    if (m_globalSettingsInfo == info)
        return;
    // Unlike the record setters, this and SetSysSettingInfo save at once, and only when the value
    // actually changed.
    m_globalSettingsInfo = info;
    SaveUserSetting();
}

void ProjectSettingHelper::SetSysSettingInfo(const SysSettingInfo& info, ProjectSettingIsTb)
{
    if (m_sysSettingInfo == info)
        return;
    m_sysSettingInfo = info;
    SaveUserSetting();
}

void ProjectSettingHelper::SetPanelSettings(const PanelSettings& info, ProjectSettingIsTb)
{
    if (m_panelSettings == info)
        return;
    // The signal carries the new value and fires before the assignment. A slot that calls
    // GetPanelSettings during the signal still sees the old panel settings.
    const bool ellipsisChanged = m_panelSettings.ShowEllipsis != info.ShowEllipsis;
    if (ellipsisChanged)
        emit signalTextModeChaneged(info.ShowEllipsis);
    m_panelSettings = info;
}

void ProjectSettingHelper::SetPriceSettingsInfo(const PriceSettingsInfo& info, ProjectSettingIsTb)
{
    if (m_priceSettingsInfo != info)
        m_priceSettingsInfo = info;
}

void ProjectSettingHelper::SetPricingModelInfoMap(const QString& mode, const PricingModelMap& map, ProjectSettingIsTb)
{
    PricingModelMap& current = m_mapPricingModel[mode];
    if (current != map)
        current = map;
}

void ProjectSettingHelper::SetProTaxTemplateInfoList(const QString& mode, const QList<ProTaxTemplateInfo>& list,
                                                     ProjectSettingIsTb)
{
    QList<ProTaxTemplateInfo>& current = m_mapProTaxTemplateInfo[mode];
    // The size comparison is a quick check before the full list comparison.
    if (current.size() != list.size() || current != list)
        current = list;
}

void ProjectSettingHelper::SetTemplateConfigInfo(const QString& mode, const TemplateConfigInfo& info,
                                                 ProjectSettingIsTb)
{
    TemplateConfigInfo& current = m_mapTemplateConfigInfo[mode];
    if (current != info)
        current = info;
}

void ProjectSettingHelper::SetCreateProTemplate(const QString& mode, const CreateProTemplate& tpl, ProjectSettingIsTb)
{
    CreateProTemplate& current = m_mapCreateProTemplate[mode];
    if (current != tpl)
        current = tpl;
}

void ProjectSettingHelper::EllipsisStateChanged()
{
    emit SignalEllipsisStateChanged();
}

// ---- Documents ---------------------------------------------------------------------

bool ProjectSettingHelper::GetOptionJsonObject(const QString& relativePath, QJsonObject& obj)
{
    // The read happens even when the named mutex could not be taken. Only other threads of this
    // process are then kept out.
    si::OptionDocumentLock lock;
    return JsonAccessEx::GetFileObject(appPath() + relativePath, obj);
}

bool ProjectSettingHelper::WriteOptionJsonToFile(const QString& relativePath, const QJsonObject& obj)
{
    si::OptionDocumentLock lock;
    // Writes need the named mutex. Without it nothing is written and false is returned.
    if (!lock.held()) {
        logError(QStringLiteral("文件写入选项文件打开失败:%1").arg(relativePath), __FILE__, __LINE__);
        return false;
    }
    const QString path = appPath() + relativePath;
    // Missing parent folders are created, and the document is written as indented JSON through an
    // atomic save.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString why;
    if (!si::saveFileAtomically(path, QJsonDocument(obj).toJson(QJsonDocument::Indented), &why)) {
        logError(QStringLiteral("未完整写入选项文件:%1 %2").arg(path, why), __FILE__, __LINE__);
        return false;
    }
    return true;
}

bool ProjectSettingHelper::checkJsonData(bool isUser, QJsonObject& doc)
{
    // The logged decimal settings are informational only. The checks below decide the result.
    const QString who = isUser ? QStringLiteral("用户") : QStringLiteral("系统");
    logInfo(QStringLiteral("检查 保存%1json文件 开始").arg(who));
    if (doc.contains(kBasic)) {
        const QJsonObject b = doc.value(kBasic).toObject();
        logInfo(QStringLiteral("保存%1单价小数位:%2").arg(who).arg(b.value(QStringLiteral("UnitPricePREC")).toInt()));
        logInfo(QStringLiteral("保存%1和价小数位:%2").arg(who).arg(b.value(QStringLiteral("PricePREC")).toInt()));
        logInfo(QStringLiteral("保存%1工程量小数位:%2")
                    .arg(who)
                    .arg(b.value(QStringLiteral("EngineeringAmountPREC")).toInt()));
        logInfo(
            QStringLiteral("保存%1极小工程量小数位:%2").arg(who).arg(b.value(QStringLiteral("MaximumNumber")).toInt()));
    } else {
        logInfo(isUser ? QStringLiteral("保存用户json没有找到BasicSettings")
                       : QStringLiteral("保存系统没有找到BasicSettings"));
    }
    // A section that is not an object counts as missing.
    bool ok = true;
    // A user document is repaired in place, and the result is true for it. A system document is
    // only checked, never changed.
    if (isUser) {
        if (!doc.value(kBasic).isObject() || !doc.value(kPanel).isObject() || !doc.value(kPrice).isObject()) {
            QJsonObject system;
            // The system document is read from disk here, under a lock nested in any the caller
            // already holds.
            GetOptionJsonObject(zc(OptionConfigFilePath), system);
            for (const QString& key : {kBasic, kPanel, kPrice}) {
                if (!doc.value(key).isObject() && system.value(key).isObject())
                    doc.insert(key, system.value(key));
            }
        }
    } else {
        // A system document must hold the four decimals keys at its top level and the three
        // sections as objects.
        for (const char* key : {"DecimalReferUnit", "Decimals", "SysDecimals", "UserDecimals"})
            ok = ok && doc.contains(QLatin1String(key));
        for (const QString& key : {kBasic, kPanel, kPrice})
            ok = ok && doc.value(key).isObject();
    }
    logInfo(QStringLiteral("检查 保存%1json文件 结束").arg(who));
    return ok;
}

bool ProjectSettingHelper::checkBcyJsonData(bool isUser, const QString& mode, QJsonObject& doc)
{
    // The six sections every per-mode document should have.
    static const char* const sections[] = {"BusinessTaxTemplate", "CreateProjectDefault", "GeneralTaxTemplate",
                                           "PricingModel",        "SimpleTaxTemplate",    "templateConfigInfo"};
    // A section of the wrong JSON type counts as missing.
    auto typeOf = [](const QString& key) {
        for (const SectionType& t : kModeSections) {
            if (key == QLatin1String(t.key))
                return t.type;
        }
        return QJsonValue::Undefined;
    };
    auto present = [&typeOf](const QJsonObject& d, const QString& key) { return d.value(key).type() == typeOf(key); };
    // For a user document, each section that is missing or mistyped is filled from the system
    // document when the system document has it correctly typed, and the result is always true.
    if (isUser) {
        bool missing = false;
        for (const char* s : sections)
            missing = missing || !present(doc, QLatin1String(s));
        if (missing) {
            QJsonObject system;
            if (m_constructing)
                system = m_sysBcyDocs.value(mode);
            else
                GetOptionJsonObject(sysBcyPath(mode), system);
            for (const char* s : sections) {
                const QString key = QLatin1String(s);
                if (!present(doc, key) && present(system, key))
                    doc.insert(key, system.value(key));
            }
        }
        return true;
    }
    // A system document fails when any required section is missing or mistyped.
    // "templateConfigInfo" is required only for "Qxzcb", so a "Qxys" document without it passes.
    for (const char* s : sections) {
        const QString key = QLatin1String(s);
        if (key == QLatin1String("templateConfigInfo") && mode != QLatin1String("Qxzcb"))
            continue;
        if (!present(doc, key))
            return false;
    }
    return true;
}

bool ProjectSettingHelper::compareJson(const QJsonValue& a, const QJsonValue& b)
{
    // Values of different types never compare equal, even when their text would look alike.
    if (a.type() != b.type())
        return false;
    if (a.isObject()) {
        const QJsonObject oa = a.toObject();
        const QJsonObject ob = b.toObject();
        // Objects compare by size and then key by key, recursively, so key order does not matter.
        // Example: {"a":1,"b":2} equals {"b":2,"a":1}.
        if (oa.size() != ob.size())
            return false;
        for (auto it = oa.constBegin(); it != oa.constEnd(); ++it) {
            const auto other = ob.constFind(it.key());
            if (other == ob.constEnd() || !compareJson(it.value(), other.value()))
                return false;
        }
        return true;
    }
    if (a.isArray()) {
        const QJsonArray aa = a.toArray();
        const QJsonArray ab = b.toArray();
        // Arrays compare element by element in order, so [1,2] does not equal [2,1].
        if (aa.size() != ab.size())
            return false;
        for (int i = 0; i < aa.size(); ++i) {
            if (!compareJson(aa.at(i), ab.at(i)))
                return false;
        }
        return true;
    }
    return a == b;
}

bool ProjectSettingHelper::areJsonEqual(const QJsonObject& a, const QJsonObject& b)
{
    // This is the same comparison as compareJson, applied to whole documents.
    return compareJson(a, b);
}

void ProjectSettingHelper::JsonObjectSort(QJsonArray& array)
{
    // A stable sort: entries with the same "xh" keep their order.
    std::vector<std::pair<int, QJsonValue>> entries;
    entries.reserve(size_t(array.size()));
    for (const QJsonValue& v : qAsConst(array))
        entries.emplace_back(v.toObject().value(QStringLiteral("xh")).toVariant().toInt(), v);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QJsonArray sorted;
    for (const auto& e : entries)
        sorted.append(e.second);
    array = sorted;
}

// ---- Saving the user documents --------------------------------------------------------

namespace {

QJsonObject sysSectionWithoutPassword(const SysSettingInfo& info)
{
    // The password is blanked before the section is built, and its key is removed afterwards.
    // SavePassword is restored from the real record, so baseline comparisons of this section never
    // involve the password itself.
    SysSettingInfo copy = info;
    copy.savePassword = false;
    copy.password.clear();
    QJsonObject doc;
    ProjectSettingHelper::SaveSysSettingInfoToJson(doc, copy);
    QJsonObject s = doc.value(kSys).toObject();
    s.remove(kPassword);
    s.insert(QStringLiteral("SavePassword"), info.savePassword);
    return s;
}

} // namespace

void ProjectSettingHelper::takeBaseline()
{
    // Each section is saved exactly as a save would write it. mergeChangedKeys compares against
    // this, so a key is written only when this process changed it after construction or after the
    // last save.
    m_baseline.insert(kBasic, SaveBasicSettingsInfoJsonObj(m_userBasicSettingsInfo));
    m_baseline.insert(kPanel, SavePanelSettingsJsonObj(m_panelSettings));
    m_baseline.insert(kPrice, SavePriceSettingsInfoJsonObj(m_priceSettingsInfo));
    m_baseline.insert(kCreate, SaveCreateProTemplateJsonObj(m_createProTemplate));
    m_baseline.insert(kSys, sysSectionWithoutPassword(m_sysSettingInfo));
    // The decimals list and the whole system record are kept apart from the baseline. They decide
    // the database write and the password rewrite, which do not go through the key merge.
    m_baselineDecimals = m_userBasicSettingsInfo.DecimalReferUnit;
    m_baselineSys = m_sysSettingInfo;
}

void ProjectSettingHelper::SaveUserSetting()
{
    // A full save: the three option sections, the create defaults, the decimals database and the
    // system-settings document.
    saveUserDocuments(false);
}

void ProjectSettingHelper::SaveBasicSettings()
{
    // Only BasicSettings is saved, and it is taken from m_basicSettingsInfo, not the user record.
    // The system-settings document is not touched.
    saveUserDocuments(true);
}

/*
  Writes the user records over the user documents as they are on disk now,
  under the documents' mutex: a key is written only when this process changed
  it since it last read or saved it, so settings another process saved in
  between stay. Two processes changing the same key: the later save wins.
*/
void ProjectSettingHelper::saveUserDocuments(bool basicOnly)
{
    // The lock is held through the read, the merge and the write. Nothing another process writes
    // under the same mutex can fall between them.
    si::OptionDocumentLock lock;
    if (!lock.held()) {
        logError(QStringLiteral("文件写入选项文件打开失败:%1").arg(zc(UserOptionConfigFilePath)), __FILE__, __LINE__);
        return;
    }
    // Both choices are written into the same BasicSettings section of the user document.
    BasicSettingsInfo& basic = basicOnly ? m_basicSettingsInfo : m_userBasicSettingsInfo;

    bool userExists = false;
    // userExists is false when the file could not be read. The document then starts empty, and
    // each section is written whole.
    const QJsonObject asRead = readDoc(zc(UserOptionConfigFilePath), &userExists);
    QJsonObject doc = asRead;

    struct Section
    {
        QString key;
        QJsonObject ours;
    };
    QList<Section> sections{{kBasic, SaveBasicSettingsInfoJsonObj(basic)}};
    if (!basicOnly) {
        sections.append({kPanel, SavePanelSettingsJsonObj(m_panelSettings)});
        sections.append({kPrice, SavePriceSettingsInfoJsonObj(m_priceSettingsInfo)});
        sections.append({kCreate, SaveCreateProTemplateJsonObj(m_createProTemplate)});
    }
    for (const Section& s : qAsConst(sections)) {
        const QJsonObject current = doc.value(s.key).toObject();
        // A section already on disk gets only the keys changed since the baseline; an absent one
        // is written in full. The baseline then becomes what was just saved.
        doc.insert(s.key, doc.contains(s.key) ? mergeChangedKeys(current, s.ours, m_baseline.value(s.key)) : s.ours);
        m_baseline.insert(s.key, s.ours);
    }

    // The decimals database: only a list this process changed is stored.
    if (basic.DecimalReferUnit != m_baselineDecimals) {
        // The database is written only when the decimals list changed since the last save or
        // construction.
        SaveBaseDecimalReferUnitDbData(false, basic);
        // New entries got their numbers: the document holds them too.
        QJsonObject b = doc.value(kBasic).toObject();
        b.insert(QStringLiteral("DecimalReferUnit"),
                 SaveBasicSettingsInfoJsonObj(basic).value(QStringLiteral("DecimalReferUnit")));
        doc.insert(kBasic, b);
        // The baseline takes the renumbered list, so an unchanged list is not seen as changed next
        // time.
        m_baseline[kBasic].insert(QStringLiteral("DecimalReferUnit"), b.value(QStringLiteral("DecimalReferUnit")));
        m_baselineDecimals = basic.DecimalReferUnit;
    }

    if (!basicOnly) {
        // The system-settings document, by the same rule; the password by its clear value.
        bool sysExists = false;
        const QJsonObject sysAsRead = readDoc(zc(SystemSetConfigFilePath), &sysExists);
        QJsonObject sysDoc = sysAsRead;
        const QJsonObject ours = sysSectionWithoutPassword(m_sysSettingInfo);
        QJsonObject section = mergeChangedKeys(sysDoc.value(kSys).toObject(), ours, m_baseline.value(kSys));
        // The password is rewritten when a stored one lacks the sealed prefix, when the password
        // or its flag changed, or when the merged section has no Password key, as for a new
        // document.
        const bool passwordChanged = m_passwordNeedsSealing || m_sysSettingInfo.password != m_baselineSys.password ||
                                     m_sysSettingInfo.savePassword != m_baselineSys.savePassword ||
                                     !section.contains(kPassword);
        if (passwordChanged) {
            QJsonObject sealed;
            // The full serialisation supplies the Password value to store. The rest of its output
            // is ignored in favour of the merged section.
            SaveSysSettingInfoToJson(sealed, m_sysSettingInfo);
            section.insert(kPassword, sealed.value(kSys).toObject().value(kPassword));
        }
        sysDoc.insert(kSys, section);
        // The file is written only when it is new or its content changed. The sealing flag clears
        // only after a write that succeeded.
        if (!sysExists || !areJsonEqual(sysAsRead, sysDoc)) {
            if (WriteOptionJsonToFile(zc(SystemSetConfigFilePath), sysDoc))
                m_passwordNeedsSealing = false;
        }
        m_baseline.insert(kSys, ours);
        m_baselineSys = m_sysSettingInfo;
    }

    // checkJsonData refills missing sections and returns true for a user document. The in-memory
    // copy takes the merged document even when no write was needed.
    if (checkJsonData(true, doc) && (!userExists || !areJsonEqual(asRead, doc)))
        WriteOptionJsonToFile(zc(UserOptionConfigFilePath), doc);
    m_userOptionDoc = doc;
}

// ---- The recent-project record --------------------------------------------------------

QString ProjectSettingHelper::ProFilePathRecordFile()
{
    // The record lives in the GCSZDir folder under the application directory, in a file named
    // "GcWjJl".
    return SharedInterface::GetAppPath() + zc(GCSZDir) + QStringLiteral("GcWjJl");
}

bool ProjectSettingHelper::RecordProFilePath(const QString& path)
{
    const QString file = ProFilePathRecordFile();
    // Each path is stored as one base64 line of its UTF-8 text, so a path can never break the
    // one-entry-per-line layout.
    const QByteArray line = path.toUtf8().toBase64();
    os::NamedMutex mutex(QString::fromLatin1(kRecordMutex));
    // On timeout nothing is read or written and false is returned.
    if (!mutex.lock(kLockTimeoutMs)) {
        logError(QStringLiteral("cannot take the recent-project record's mutex: %1").arg(mutex.errorString()), __FILE__,
                 __LINE__);
        return false;
    }
    // The scan runs on the global pool; the caller waits for it.
    const bool present = QtConcurrent::run(QThreadPool::globalInstance(), [file, line]() {
                             // A file that cannot be opened, including one that does not exist
                             // yet, counts as not holding the path, so it is created below.
                             QFile f(file);
                             if (!f.open(QIODevice::ReadOnly))
                                 return false;
                             while (!f.atEnd()) {
                                 // Lines are trimmed before comparing, so entries ending in "\n"
                                 // or "\r\n" both match.
                                 if (f.readLine().trimmed() == line)
                                     return true;
                             }
                             return false;
                         }).result();
    // A path already recorded returns true without writing, so each path appears once.
    if (present)
        return true;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        logError(QStringLiteral("cannot open the recent-project record %1").arg(file), __FILE__, __LINE__);
        return false;
    }
    const QByteArray text = line + '\n';
    // Success means every byte was written. The hidden attribute is set whether or not the write
    // succeeded.
    const bool ok = f.write(text) == text.size();
    f.close();
    os::setHiddenAttribute(file);
    return ok;
}

// ---- Transfer object ---------------------------------------------------------------------

QJsonObject& ProjectSettingHelper::GetProjectSettingHelperObj(const QList<ProjectSettingDataType>& types,
                                                              const QString& mode)
{
    QList<int> wanted;
    for (ProjectSettingDataType t : types) {
        // PSDT_All expands to every type from 1 to 16.
        if (t == PSDT_All) {
            for (int i = 1; i <= 16; ++i)
                wanted.append(i);
        } else {
            wanted.append(int(t));
        }
    }
    // Sorting lets unique remove duplicates, so each type is built once and in numeric order.
    // Example: {PSDT_All, 3} yields 1 to 16 once each.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // The result replaces m_transferObj, so a reference from an earlier call sees the new content.
    m_transferObj = buildTransfer(wanted, mode);
    return m_transferObj;
}

QJsonObject& ProjectSettingHelper::GetProjectSettingHelperObj(ProjectSettingDataType type, const QString& mode)
{
    return GetProjectSettingHelperObj(QList<ProjectSettingDataType>{type}, mode);
}

QJsonObject ProjectSettingHelper::buildTransfer(const QList<int>& types, const QString& mode)
{
    // "All" means every mode in ModeList order. Any other text is used as a single mode, and a
    // mode with no data gives records built from empty values.
    const QStringList modes = mode == QLatin1String("All") ? m_modes : QStringList{mode};
    auto perMode = [&modes](const std::function<QJsonValue(const QString&)>& one) {
        // The per-mode value is produced by the callback, and the object is keyed by mode name.
        QJsonObject o;
        for (const QString& m : modes)
            o.insert(m, one(m));
        return o;
    };
    QJsonObject obj;
    for (int t : types) {
        // Values outside the known types fall to default and add nothing.
        switch (t) {
        case PSDT_GlobalSettingsInfo:
            obj.insert(QStringLiteral("globalSettingsInfo"), SaveGlobalSettingsInfoObj(m_globalSettingsInfo));
            break;
        case PSDT_SysSettingInfo:
            obj.insert(QStringLiteral("sysSettingInfo"), SaveSysSettingInfoObj(m_sysSettingInfo));
            break;
        case PSDT_ListProTaxTemplateInfo:
            obj.insert(QStringLiteral("listProTaxTemplateInfo"), perMode([this](const QString& m) {
                           return SaveProTaxTemplateInfoListObj(m_mapProTaxTemplateInfo.value(m));
                       }));
            break;
        case PSDT_TemplateConfigInfo:
            obj.insert(QStringLiteral("templateConfigInfo"), perMode([this](const QString& m) {
                           return SaveTemplateConfigInfoObj(m_mapTemplateConfigInfo.value(m));
                       }));
            break;
        case PSDT_MapPricingModel:
            obj.insert(QStringLiteral("mapPricingModel"), perMode([this](const QString& m) {
                           return SaveMapPricingModelObj(m_mapPricingModel.value(m));
                       }));
            break;
        case PSDT_ListProjectDataDef:
            obj.insert(QStringLiteral("listProjectDataDef"), SaveListProjectDataDefObj(m_listProjectDataDef));
            break;
        case PSDT_ListProjectDataShow:
            obj.insert(QStringLiteral("listProjectDataShow"), SaveListProjectDataDefObj(displayDefinitions()));
            break;
        case PSDT_ListWorksType:
            obj.insert(QStringLiteral("listWorksType"),
                       perMode([this](const QString& m) { return SaveListWorksTypeObj(m_mapWorksType.value(m)); }));
            break;
        case PSDT_MapWhContent:
            obj.insert(QStringLiteral("mapWhContent"), SaveMapWhContentObj(m_mapWhContent));
            break;
        case PSDT_ListDeztxsDbData:
            obj.insert(QStringLiteral("listDeztxsDbData"), LoadListDeztxsDbDataObj(m_listDeztxsDbData));
            break;
        case PSDT_UserBasicSettingsInfo:
            obj.insert(QStringLiteral("userBasicSettingsInfo"), SaveBasicSettingsInfoJsonObj(m_userBasicSettingsInfo));
            break;
        case PSDT_BasicSettingsInfo:
            obj.insert(QStringLiteral("basicSettingsInfo"), SaveBasicSettingsInfoJsonObj(m_basicSettingsInfo));
            break;
        case PSDT_PanelSettings:
            obj.insert(QStringLiteral("panelSettings"), SavePanelSettingsJsonObj(m_panelSettings));
            break;
        case PSDT_PriceSettingsInfo:
            obj.insert(QStringLiteral("priceSettingsInfo"), SavePriceSettingsInfoJsonObj(m_priceSettingsInfo));
            break;
        case PSDT_CreateProTemplate:
            obj.insert(QStringLiteral("createProTemplate"), perMode([this](const QString& m) {
                           return SaveCreateProTemplateJsonObj(m_mapCreateProTemplate.value(m));
                       }));
            break;
        case PSDT_PricingModelDocuments:
            // The pricing models and tax templates are laid out exactly as the per-mode documents
            // hold them: the "PricingModel" array, and the whole tax-template document.
            obj.insert(QStringLiteral("pricingModelInfoMap"), perMode([this](const QString& m) {
                           QJsonObject doc;
                           SavePricingModelInfo(doc, m_mapPricingModel.value(m));
                           return doc.value(QStringLiteral("PricingModel"));
                       }));
            obj.insert(QStringLiteral("proTaxTemplateInfoList"), perMode([this](const QString& m) {
                           QJsonObject doc;
                           SaveProTaxTemplateInfo(doc, m_mapProTaxTemplateInfo.value(m));
                           return doc;
                       }));
            // The template list is added only when VevMain reports the JL area.
            if (VevMain::GetInstance()->IsProdAreaJL())
                obj.insert(QStringLiteral("jiLinMoBanList"), SaveMoBanList(m_jiLinMoBanList));
            break;
        default:
            break;
        }
    }
    return obj;
}

void ProjectSettingHelper::SetProjectSettingHelperObj(const QJsonObject& obj, const QString& mode)
{
    // This applies only the keys obj holds. Everything else in memory is left as it is, and
    // nothing is saved to disk.
    const QStringList modes = mode == QLatin1String("All") ? m_modes : QStringList{mode};
    // Each per-mode member: the value of every requested mode it holds.
    auto eachMode = [&obj, &modes](const char* key, const std::function<void(const QString&, const QJsonValue&)>& fn) {
        const QJsonObject section = obj.value(QLatin1String(key)).toObject();
        // A requested mode missing from the section is left unchanged.
        for (const QString& m : modes) {
            if (section.contains(m))
                fn(m, section.value(m));
        }
    };
    if (obj.contains(QStringLiteral("globalSettingsInfo")))
        LoadGlobalSettingsInfo(obj.value(QStringLiteral("globalSettingsInfo")).toObject(), m_globalSettingsInfo);
    if (obj.contains(QStringLiteral("sysSettingInfo")))
        LoadSysSettingInfo(obj.value(QStringLiteral("sysSettingInfo")).toObject(), m_sysSettingInfo);
    eachMode("listProTaxTemplateInfo", [this](const QString& m, const QJsonValue& v) {
        QList<ProTaxTemplateInfo> list;
        LoadProTaxTemplateInfoList(v.toArray(), list);
        m_mapProTaxTemplateInfo[m] = list;
    });
    eachMode("templateConfigInfo", [this](const QString& m, const QJsonValue& v) {
        TemplateConfigInfo info;
        LoadTemplateConfigInfo(v.toObject(), info);
        m_mapTemplateConfigInfo[m] = info;
    });
    eachMode("mapPricingModel", [this](const QString& m, const QJsonValue& v) {
        PricingModelMap map;
        LoadMapPricingModel(v.toArray(), map);
        m_mapPricingModel[m] = map;
    });
    if (obj.contains(QStringLiteral("listProjectDataDef"))) {
        // Pending display copies are made from the definitions about to be freed, so the display
        // list keeps them.
        displayDefinitions(); // the copies of the definitions they replace
        qDeleteAll(m_listProjectDataDef);
        m_listProjectDataDef.clear();
        LoadListProjectDataDef(obj.value(QStringLiteral("listProjectDataDef")).toArray(), m_listProjectDataDef);
    }
    if (obj.contains(QStringLiteral("listProjectDataShow"))) {
        // An incoming display list cancels the pending copies and replaces what the list held.
        m_displayPending = false;
        qDeleteAll(m_listProjectDataShow);
        m_listProjectDataShow.clear();
        LoadListProjectDataDef(obj.value(QStringLiteral("listProjectDataShow")).toArray(), m_listProjectDataShow);
    }
    eachMode("listWorksType", [this](const QString& m, const QJsonValue& v) {
        QList<PrjDBDef::WorksType*>& list = m_mapWorksType[m];
        // The old works types of this mode are freed before the incoming ones are loaded.
        qDeleteAll(list);
        list.clear();
        LoadListWorksType(v.toArray(), list);
    });
    if (obj.contains(QStringLiteral("mapWhContent"))) {
        m_mapWhContent.clear();
        LoadMapWhContent(obj.value(QStringLiteral("mapWhContent")).toArray(), m_mapWhContent);
    }
    if (obj.contains(QStringLiteral("listDeztxsDbData")))
        SaveListDeztxsDbData(obj.value(QStringLiteral("listDeztxsDbData")).toArray(), m_listDeztxsDbData);
    if (obj.contains(QStringLiteral("userBasicSettingsInfo"))) {
        LoadBasicSettingsInfo(obj.value(QStringLiteral("userBasicSettingsInfo")).toObject(), m_userBasicSettingsInfo);
        // After loading the user record, its decimals list is also written to the decimals
        // database.
        SaveBaseDecimalReferUnitDbData(false, m_userBasicSettingsInfo);
    }
    if (obj.contains(QStringLiteral("basicSettingsInfo")))
        LoadBasicSettingsInfo(obj.value(QStringLiteral("basicSettingsInfo")).toObject(), m_basicSettingsInfo);
    if (obj.contains(QStringLiteral("panelSettings"))) {
        // The incoming panel settings are loaded over a copy of the current ones, so absent keys
        // keep their values. The change goes through SetPanelSettings, so the ellipsis signal
        // fires when that setting changes.
        PanelSettings panel = m_panelSettings;
        LoadPanelSettings(obj.value(QStringLiteral("panelSettings")).toObject(), panel);
        SetPanelSettings(panel);
    }
    if (obj.contains(QStringLiteral("priceSettingsInfo"))) {
        PriceSettingsInfo price = m_priceSettingsInfo;
        LoadPriceSettingsInfo(obj.value(QStringLiteral("priceSettingsInfo")).toObject(), price);
        SetPriceSettingsInfo(price);
    }
    eachMode("createProTemplate", [this](const QString& m, const QJsonValue& v) {
        // The incoming defaults are loaded over the mode's current ones and applied through
        // SetCreateProTemplate, which assigns only when the result differs.
        CreateProTemplate tpl = m_mapCreateProTemplate.value(m);
        LoadCreateProTemplate(v.toObject(), tpl);
        SetCreateProTemplate(m, tpl);
    });
    eachMode("proTaxTemplateInfoList", [this](const QString& m, const QJsonValue& v) {
        QList<ProTaxTemplateInfo> list;
        LoadProTaxTemplateInfo(v.toObject(), list);
        SetProTaxTemplateInfoList(m, list);
    });
    if (obj.contains(QStringLiteral("jiLinMoBanList")))
        m_jiLinMoBanList = LoadMoBanList(obj.value(QStringLiteral("jiLinMoBanList")).toObject());
}
