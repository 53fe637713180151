// The lookups of the settings store over pricing models, tax templates,
// libraries and colours, and the three sets of data it keeps in databases:
// per-unit decimals, norm-coefficient schemes and their scope rows.
#include "ProjectSettingHelper/ProjectSettingHelper.h"

#include "DBManager/DBOper.h"
#include "DBManager/DBUtil.h"
#include "DBManager/clsDAC.h"
#include "DBManager/exDBM.h"
#include "JsonAccess/JsonAccessEx.h"
#include "ProjectSettingHelper/OptionDocuments_p.h"
#include "SharedInterface/SharedInterface.h"
#include "logging/LogManagement.h"
#include "platform/VevMain.h"
#include "platform/zudera.h"
#include "project_definitions/ProjectDataDef.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

// Category for this file's messages; logText and readDecimalsDatabase write to it, and every
// message also goes to LogManagement::logRecord.
Q_LOGGING_CATEGORY(lcSettingLookup, "ProjectSettingHelper.Lookups")

using namespace ProjectSettingSpace;

namespace {

// Turns a UTF-8 C string constant, such as the option file path constants, into a QString.
QString zc(const char* constant)
{
    return QString::fromUtf8(constant);
}

// Kind 1 is shown as a warning and any other kind as debug output; in both cases the same kind and
// text are also passed to LogManagement::logRecord.
void logText(int kind, const QString& text)
{
    if (kind == 1)
        qCWarning(lcSettingLookup).noquote() << text;
    else
        qCDebug(lcSettingLookup).noquote() << text;
    LogManagement::logRecord(kind, text);
}

// The first tax template of \a lists for which \a match holds, with the type of its list.
template <class Match>
bool findTemplate(const QList<ProTaxTemplateInfo>& lists, Match match, TaxTemplateInfo* out, int* type)
{
    // Lists are walked in order and the templates within each list in order, so when several
    // templates match, the first list holding one decides both results.
    for (const ProTaxTemplateInfo& list : lists) {
        for (const TaxTemplateInfo& t : list.listTaxTmeplateInfo) {
            if (match(t)) {
                // Either output may be null. On no match neither is written, so callers that
                // preset a default (such as PTT_None) get it back.
                if (out)
                    *out = t;
                if (type)
                    *type = list.eProTaxType;
                return true;
            }
        }
    }
    return false;
}

} // namespace

// ---- Pricing models and tax templates -------------------------------------------------

bool ProjectSettingHelper::GetJjMsInfo(const QString& name, PricingModelInfo& out, const QString& mode)
{
    // Two-level lookup, first by mode and then by model name; out is left unchanged when either
    // level misses.
    const auto modeIt = m_mapPricingModel.constFind(mode);
    if (modeIt == m_mapPricingModel.constEnd())
        return false;
    const auto it = modeIt->constFind(name);
    if (it == modeIt->constEnd())
        return false;
    out = *it;
    return true;
}

bool ProjectSettingHelper::GetJsMsInfo(const QString& name, TaxTemplateInfo& out, const QString& mode)
{
    // value() yields an empty list for an unknown mode, so an unknown mode gives false just like
    // an unknown template name.
    return findTemplate(
        m_mapProTaxTemplateInfo.value(mode), [&name](const TaxTemplateInfo& t) { return t.strTemplateName == name; },
        &out, nullptr);
}

bool ProjectSettingHelper::LocalProTaxTypeAndTaxTemplateInfo(const QString& name, TaxTemplateInfo& outTemplate,
                                                             int& outType, const QString& mode)
{
    // Same name match as GetJsMsInfo, and it also reports the tax type of the list that holds the
    // template.
    return findTemplate(
        m_mapProTaxTemplateInfo.value(mode), [&name](const TaxTemplateInfo& t) { return t.strTemplateName == name; },
        &outTemplate, &outType);
}

int ProjectSettingHelper::GetProTaxType(const QString& name, const QString& mode)
{
    // Stays PTT_None when no template of this mode has the name.
    int type = PTT_None;
    findTemplate(
        m_mapProTaxTemplateInfo.value(mode), [&name](const TaxTemplateInfo& t) { return t.strTemplateName == name; },
        nullptr, &type);
    return type;
}

int ProjectSettingHelper::GetProTaxTypeByJjMs(const QString& model, const QString& mode)
{
    // Matches on the pricing model rather than the template name. A model used by templates in
    // several lists takes the type of the first such list.
    int type = PTT_None;
    findTemplate(
        m_mapProTaxTemplateInfo.value(mode), [&model](const TaxTemplateInfo& t) { return t.strPricingModel == model; },
        nullptr, &type);
    return type;
}

QString ProjectSettingHelper::GetPriceModelName(const QString& name, const QString& mode)
{
    TaxTemplateInfo t;
    // Empty when no template has this name; the same pattern is used by the next two getters.
    return GetJsMsInfo(name, t, mode) ? t.strPricingModel : QString();
}

QString ProjectSettingHelper::GetVATAdjustment(const QString& name, const QString& mode)
{
    TaxTemplateInfo t;
    return GetJsMsInfo(name, t, mode) ? t.strVATAdjustment : QString();
}

QString ProjectSettingHelper::GetNewProjectName(const QString& name, const QString& mode)
{
    TaxTemplateInfo t;
    return GetJsMsInfo(name, t, mode) ? t.mZdyText : QString();
}

QString ProjectSettingHelper::GetLatelyGcLxMc(const QString& model, const QString& mode)
{
    // Both sides are trimmed, so " M1 " finds a template whose model is "M1 ". The result is the
    // template name of the first such template.
    const QString wanted = model.trimmed();
    TaxTemplateInfo t;
    if (findTemplate(
            m_mapProTaxTemplateInfo.value(mode),
            [&wanted](const TaxTemplateInfo& info) { return info.strPricingModel.trimmed() == wanted; }, &t, nullptr))
        return t.strTemplateName;
    return QString();
}

QString ProjectSettingHelper::GetQuotaLibaryName(const QString& model, const QString& mode)
{
    PricingModelInfo info;
    // The quota library of the pricing model named by model; empty for an unknown model or mode.
    return GetJjMsInfo(model, info, mode) ? info.strQuotaLibrary : QString();
}

QString ProjectSettingHelper::GetDBNameByLibName(const QString& name) const
{
    // Linear scan that returns mDbEnName of the first definition whose mDbChName equals name;
    // empty if none does.
    for (const PrjDBDef::ProjectDataDef* d : m_listProjectDataDef) {
        if (d->mDbChName == name)
            return d->mDbEnName;
    }
    return QString();
}

bool ProjectSettingHelper::GetWhContent(const QString& name, WhContent& out) const
{
    // out is written only when the name is present.
    const auto it = m_mapWhContent.constFind(name);
    if (it == m_mapWhContent.constEnd())
        return false;
    out = *it;
    return true;
}

QString ProjectSettingHelper::GetDefaultTableHeaderMbMc(const QString& model, const QString& mode)
{
    // This 2020 bill format name is also the answer for an unknown model and for any category
    // other than the two checked below.
    QString answer = QStringLiteral("2020清单计价格式");
    PricingModelInfo info;
    if (!GetJjMsInfo(model, info, mode))
        return answer;
    // Only the two named 24-model modes switch to the 2024 format; every other bill-pricing mode
    // gets the 2020 format, and norm pricing gets its own format.
    if (info.strPricingCategory == QStringLiteral("清单计价")) {
        if (info.strModeName == QStringLiteral("24清单计价(2020定额)一般计税") ||
            info.strModeName == QStringLiteral("24清单计价(2020定额)一般计税(全费用模式)"))
            answer = QStringLiteral("2024清单计价格式");
        else
            answer = QStringLiteral("2020清单计价格式");
    } else if (info.strPricingCategory == QStringLiteral("定额计价")) {
        answer = QStringLiteral("定额计价格式");
    }
    return answer;
}

void ProjectSettingHelper::CheckAndGetDefaultQdDeK(QString& billLib, QString& normLib, const QString& key) const
{
    QStringList bills;
    QStringList norms;
    // mProgram is split on '|' and compared whole, so "A|B" qualifies for key "B", but "AB" does
    // not qualify for key "A". Only DbXm definitions count as bill libraries and only DbDe
    // definitions as norm libraries.
    for (const PrjDBDef::ProjectDataDef* d : displayDefinitions()) {
        if (!d->mProgram.split(QLatin1Char('|')).contains(key))
            continue;
        if (d->mDbType == PrjDBDef::ProjectDataDef::DbXm)
            bills.append(d->mDbChName);
        else if (d->mDbType == PrjDBDef::ProjectDataDef::DbDe)
            norms.append(d->mDbChName);
    }
    // When both kinds exist, a name that is already in its list is kept; otherwise it is replaced
    // by the first name of that list.
    if (!bills.isEmpty() && !norms.isEmpty()) {
        if (!bills.contains(billLib))
            billLib = bills.first();
        if (!norms.contains(normLib))
            normLib = norms.first();
        return;
    }
    // With neither kind found, both names are cleared and a warning is logged.
    if (bills.isEmpty() && norms.isEmpty()) {
        billLib.clear();
        normLib.clear();
        logText(1, QStringLiteral("没有获取到清单和定额库!"));
        return;
    }
    // With one kind missing, that name is cleared and the other is checked as above; the log names
    // the missing kind.
    if (bills.isEmpty()) {
        billLib.clear();
        if (!norms.contains(normLib))
            normLib = norms.first();
        logText(1, QStringLiteral("没有获取到清单库!"));
    } else {
        normLib.clear();
        if (!bills.contains(billLib))
            billLib = bills.first();
        logText(1, QStringLiteral("没有获取到定额库!"));
    }
}

bool ProjectSettingHelper::MatchGcLxAndJjMs(const QString& mode, const QString& billLib, const QString& normLib,
                                            const QString& text, QString& templateOut, QString& modelOut, bool fullCost)
{
    const QString bill = billLib.trimmed();
    const QString norm = normLib.trimmed();
    QStringList candidates;
    // A pricing model is a candidate when its trimmed list and quota libraries equal the trimmed
    // inputs. An empty input matches any library, so two empty inputs make every model of the mode
    // a candidate.
    const PricingModelMap models = m_mapPricingModel.value(mode);
    for (auto it = models.constBegin(); it != models.constEnd(); ++it) {
        const bool billFits = bill.isEmpty() || it->strListLibrary.trimmed() == bill;
        const bool normFits = norm.isEmpty() || it->strQuotaLibrary.trimmed() == norm;
        if (billFits && normFits)
            candidates.append(it.key());
    }
    // No candidate means false, and templateOut and modelOut are not touched.
    if (candidates.isEmpty())
        return false;

    int type = PTT_None;
    // The keywords are checked in this order and the first one found wins. Text with none of them
    // leaves PTT_None, so only lists of that type are searched below.
    if (text.contains(QStringLiteral("一般")))
        type = PTT_General;
    else if (text.contains(QStringLiteral("简易")))
        type = PTT_Simple;
    else if (text.contains(QStringLiteral("营业")))
        type = PTT_Business;

    for (const ProTaxTemplateInfo& list : m_mapProTaxTemplateInfo.value(mode)) {
        if (list.eProTaxType != type)
            continue;
        for (const TaxTemplateInfo& t : list.listTaxTmeplateInfo) {
            // A template fits when its model is a candidate and the presence of the full-cost
            // marker in the model name equals fullCost. For example, with fullCost false, a model
            // containing the marker is skipped.
            if (candidates.contains(t.strPricingModel) &&
                t.strPricingModel.contains(QStringLiteral("全费用")) == fullCost) {
                templateOut = t.strTemplateName;
                modelOut = t.strPricingModel;
                return true;
            }
        }
    }
    // Without a fitting template, the first candidate in the map's iteration order is used.
    // templateOut becomes the name of a template whose own name equals that model, or empty, and
    // the result is still true.
    modelOut = candidates.first();
    TaxTemplateInfo t;
    templateOut = GetJsMsInfo(modelOut, t, mode) ? t.strTemplateName : QString();
    return true;
}

QMap<QString, CreateProTemplate> ProjectSettingHelper::firstReadCreateProTemplate()
{
    QMap<QString, CreateProTemplate> out;
    for (const QString& mode : qAsConst(m_modes)) {
        QJsonObject doc;
        // The file name is the Bcy config path followed by the mode and ".json". For mode "Qxys"
        // nothing is added before ".json".
        const QString path =
            zc(OptionConfigBcyFilePath) + (mode == QLatin1String("Qxys") ? QString() : mode) + QStringLiteral(".json");
        CreateProTemplate tpl;
        // A missing or unreadable file, or one without "CreateProjectDefault", leaves tpl
        // default-constructed. It is inserted anyway, so every mode in m_modes gets an entry.
        if (GetOptionJsonObject(path, doc) && doc.contains(QStringLiteral("CreateProjectDefault")))
            LoadCreateProTemplate(doc, tpl);
        out.insert(mode, tpl);
    }
    return out;
}

void ProjectSettingHelper::SetServiceConfig(const QString& name, const ServiceMap& map)
{
    // operator[] creates an empty entry for a new name, which is then filled by the assignment
    // below because it differs from a non-empty map.
    ServiceMap& current = m_serviceConfig[name];
    if (current != map)
        current = map;
}

const QList<SerContentInfo>& ProjectSettingHelper::GetChildrenServiceInfo(const QString& name,
                                                                          const QString& child) const
{
    // A function-local static gives a reference that stays valid when the name or the child is
    // missing.
    static const QList<SerContentInfo> empty;
    const auto it = m_serviceConfig.constFind(name);
    if (it == m_serviceConfig.constEnd())
        return empty;
    const auto c = it->constFind(child);
    return c == it->constEnd() ? empty : *c;
}

bool ProjectSettingHelper::CheckSysPageExist(const QList<ProFuncPageInfo>& pages, const QString& name)
{
    // True when any page has this system name, used or not.
    for (const ProFuncPageInfo& p : pages) {
        if (p.strSysPageName == name)
            return true;
    }
    return false;
}

bool ProjectSettingHelper::CheckSysPageVisible(const QList<ProFuncPageInfo>& pages, const QString& name)
{
    for (const ProFuncPageInfo& p : pages) {
        // Needs one page with both the name and bIsUse; a duplicate unused entry does not hide a
        // used one.
        if (p.strSysPageName == name && p.bIsUse)
            return true;
    }
    return false;
}

QStringList ProjectSettingHelper::BatchProcessingFile(const QString& dir, const QString& extension)
{
    // dir is appended to the application path with no separator inserted.
    const QDir folder(SharedInterface::GetAppPath() + dir);
    QStringList out;
    // The filter is "*" followed by extension, so extension should carry its dot: ".json" gives
    // "*.json". Only files are returned, as full paths sorted by name.
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*%1").arg(extension)}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : files)
        out.append(f.filePath());
    return out;
}

// ---- Decimals database ------------------------------------------------------------------

namespace {

QJsonArray decimalRows(DBUtil* db, const QString& sql)
{
    QJsonArray rows;
    // A failed query throws exDBM for the caller to catch. Columns xh, Unit, dexsw and qdxsw
    // become the keys xh, unit, DeDecimals and QdDecimals, and every value is stored as a string.
    DBM::clsDACResult r = db->ExecSql(sql);
    if (r.lastError().isValid())
        throw DBM::exDBM(r.lastError().text());
    while (r.next()) {
        rows.append(QJsonObject{{QStringLiteral("xh"), r.value(QStringLiteral("xh")).toString()},
                                {QStringLiteral("unit"), r.value(QStringLiteral("Unit")).toString()},
                                {QStringLiteral("DeDecimals"), r.value(QStringLiteral("dexsw")).toString()},
                                {QStringLiteral("QdDecimals"), r.value(QStringLiteral("qdxsw")).toString()}});
    }
    return rows;
}

QString decimalsDatabasePath()
{
    // Used both to check that the file exists and in the messages.
    return DBOper::AccessorPath(QStringLiteral("UNITDECIMALS"));
}

} // namespace

namespace si {

DecimalsRead readDecimalsDatabase(bool withUser, int busyMs)
{
    DecimalsRead out;
    const QString path = decimalsDatabasePath();
    // Opening a file that is not there would create it empty.
    DBUtil* db = nullptr;
    try {
        if (!QFileInfo(path).isFile())
            throw DBM::exDBM(QStringLiteral("%1 does not exist").arg(path));
        // The check above has passed, so the accessor here opens an existing file.
        db = DBOper::Instance()->UNITDECIMALS();
        if (db->isNull())
            throw DBM::exDBM(QStringLiteral("%1 does not open").arg(path));
        // This hold's own connection: the wait ends with it.
        if (busyMs > 0)
            db->Exec(QStringLiteral("PRAGMA busy_timeout = %1;").arg(busyMs));
        // The user table is read only when withUser is set; otherwise out.user stays an empty
        // array, and sorting it does nothing.
        out.system = decimalRows(db, QStringLiteral("select * from Decimals;"));
        if (withUser)
            out.user = decimalRows(db, QStringLiteral("SELECT * FROM DecimalsUser;"));
        ProjectSettingHelper::JsonObjectSort(out.system);
        ProjectSettingHelper::JsonObjectSort(out.user);
        out.ok = true;
    } catch (const DBM::exDBM& e) {
        // Any exDBM from the existence check, the open or either query clears both arrays, so a
        // partial read is never returned with ok false.
        out.error = QString::fromUtf8(e.what());
        out.system = QJsonArray();
        out.user = QJsonArray();
    }
    // The connection is closed on success and on failure alike, including when it was obtained but
    // would not open.
    if (db)
        DBOper::Instance()->Close(db, false);
    if (!out.ok) {
        const QString text = QStringLiteral("读取小数位数据库异常: %1").arg(out.error);
        qCWarning(lcSettingLookup).noquote()
            << "the decimals database cannot be read (" + out.error +
                   "); the per-unit decimals of the option documents are kept as they are";
        LogManagement::logRecord(1, text);
    }
    return out;
}

} // namespace si

/*
  On a database error the document keeps the list it holds (nothing is
  removed) and the records are loaded from it; the result is false.
*/
bool ProjectSettingHelper::GetBaseDecimalReferUnitDbData(bool systemOnly, QJsonObject& doc, bool load)
{
    // systemOnly skips the user table. Then the system rows are used when systemOnly is set or the
    // user table is empty, and the user rows otherwise.
    const si::DecimalsRead read = si::readDecimalsDatabase(!systemOnly, 0);
    if (read.ok) {
        QJsonObject basic = doc.value(QStringLiteral("BasicSettings")).toObject();
        basic.insert(QStringLiteral("DecimalReferUnit"), systemOnly || read.user.isEmpty() ? read.system : read.user);
        doc.insert(QStringLiteral("BasicSettings"), basic);
    }
    // Loading runs even when the read failed; the document then still holds the list it came with.
    if (load) {
        if (systemOnly)
            LoadDecimalInfo(doc, m_basicSettingsInfo);
        else
            LoadBasicSettingsInfo(doc, m_userBasicSettingsInfo);
    }
    return read.ok;
}

bool ProjectSettingHelper::CheckDecimalReferUnit(const DecimalReferUnitInfo& entry, QString* why)
{
    // why is written only on refusal, and the lambda's false becomes the result.
    auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (entry.unit.trimmed().isEmpty())
        return refuse(QStringLiteral("the unit is empty"));
    // The bill count is checked before the norm count, so an entry with both counts bad reports
    // the bill count.
    const QString counts[2] = {entry.QdDecimals, entry.DeDecimals};
    const char* names[2] = {"bill decimals", "norm decimals"};
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        // The text is trimmed and then parsed: " 3 " is accepted, while "2.5", "" and "-1" are
        // refused, as is any number above kMaxDecimals.
        const int n = counts[i].trimmed().toInt(&ok);
        if (!ok || n < 0 || n > kMaxDecimals)
            return refuse(QStringLiteral("%1 of %2: \"%3\" is not a whole number from 0 to %4")
                              .arg(QLatin1String(names[i]), entry.unit, counts[i])
                              .arg(kMaxDecimals));
    }
    return true;
}

/*
  Every value is bound, never put into the statement: a unit text holding
  quotes is stored as written. Only the table name, one of two constants, is
  part of the SQL text.
*/
bool ProjectSettingHelper::SaveBaseDecimalReferUnitDbData(bool system, BasicSettingsInfo& basic)
{
    const QString table = system ? QStringLiteral("Decimals") : QStringLiteral("DecimalsUser");
    // Every entry is checked before the database is touched, so one bad entry leaves all rows as
    // they were.
    for (const DecimalReferUnitInfo& d : qAsConst(basic.DecimalReferUnit)) {
        QString why;
        if (!CheckDecimalReferUnit(d, &why)) {
            logText(1, QStringLiteral("保存小数位数据库异常: %1; nothing is saved").arg(why));
            return false;
        }
    }
    // Opening a file that is not there would create it empty.
    if (!QFileInfo(decimalsDatabasePath()).isFile()) {
        logText(1, QStringLiteral("保存小数位数据库异常: %1 does not exist").arg(decimalsDatabasePath()));
        return false;
    }
    // A connection of its own for this save, separate from the one readDecimalsDatabase takes.
    DBM::clsDAC dac(DBOper::AccessorPath(QStringLiteral("UNITDECIMALS")));
    DBUtil* db = dac.dbUtil();
    // Values are bound by position in list order. A failed prepare or exec throws, and the
    // returned query can still be read.
    auto run = [db](const QString& sql, const QVariantList& values) {
        QSqlQuery q = db->Query();
        if (!q.prepare(sql))
            throw DBM::exDBM(q.lastError().text());
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec())
            throw DBM::exDBM(q.lastError().text());
        return q;
    };
    // Tracks whether the transaction has begun, so the handler below rolls back only a transaction
    // that actually started.
    bool inTransaction = false;
    try {
        if (!db->Transaction())
            throw DBM::exDBM(QStringLiteral("cannot start a transaction on the decimals database"));
        inTransaction = true;
        // Rows no longer in the list go.
        QSet<QString> kept;
        int largest = 0;
        // Numbers are normalised through toInt, so "007" and "7" are the same key, and non-numeric
        // text becomes "0".
        for (const DecimalReferUnitInfo& d : qAsConst(basic.DecimalReferUnit)) {
            if (d.xh != QLatin1String("-1"))
                kept.insert(QString::number(d.xh.toInt()));
        }
        QList<int> present;
        {
            // All present numbers are collected before any delete, so no select is still open
            // while rows are removed.
            QSqlQuery q = run(QStringLiteral("select xh from %1").arg(table), {});
            while (q.next())
                present.append(q.value(0).toInt());
        }
        // Example: present rows 1, 2 and 5, with list entries of xh "1", "3" and "-1". Rows 2 and
        // 5 are deleted, largest becomes 3, and the new entry gets 4.
        for (int xh : qAsConst(present)) {
            if (!kept.contains(QString::number(xh)))
                run(QStringLiteral("DELETE FROM %1 WHERE xh=?;").arg(table), {xh});
            else
                largest = qMax(largest, xh);
        }
        for (const QString& k : qAsConst(kept))
            largest = qMax(largest, k.toInt());
        // New entries ("xh" "-1") take the next numbers after the largest present.
        for (DecimalReferUnitInfo& d : basic.DecimalReferUnit) {
            if (d.xh == QLatin1String("-1"))
                d.xh = QString::number(++largest);
            // An entry whose row is missing is inserted. A present row is updated only when its
            // unit or one of its two counts differs as text, so " 3" against "3" counts as a
            // change.
            QSqlQuery q = run(QStringLiteral("SELECT * FROM %1 WHERE xh = ?;").arg(table), {d.xh.toInt()});
            if (!q.next()) {
                run(QStringLiteral("INSERT INTO %1 (xh, Unit, qdxsw, dexsw) VALUES (?, ?, ?, ?);").arg(table),
                    {d.xh.toInt(), d.unit, d.QdDecimals, d.DeDecimals});
            } else if (q.value(QStringLiteral("Unit")).toString() != d.unit ||
                       q.value(QStringLiteral("qdxsw")).toString() != d.QdDecimals ||
                       q.value(QStringLiteral("dexsw")).toString() != d.DeDecimals) {
                // Releases the select on this connection before the update runs on the same
                // connection.
                q.finish();
                run(QStringLiteral("UPDATE %1 SET Unit=?,qdxsw=?,dexsw=? WHERE xh=?;").arg(table),
                    {d.unit, d.QdDecimals, d.DeDecimals, d.xh.toInt()});
            }
        }
        // A failed commit is handled like any other error: rollback, log and false.
        if (!db->Commit())
            throw DBM::exDBM(QStringLiteral("the decimals could not be committed"));
        inTransaction = false;
    } catch (const DBM::exDBM& e) {
        if (inTransaction)
            db->Rollback();
        logText(1, QStringLiteral("保存小数位数据库异常: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

void ProjectSettingHelper::InitDecimalData()
{
    QJsonObject user;
    // The user document falls back to the system option file when the user file cannot be read.
    const bool userRead = GetOptionJsonObject(zc(UserOptionConfigFilePath), user);
    if (!userRead)
        GetOptionJsonObject(zc(OptionConfigFilePath), user);
    QJsonObject system;
    GetOptionJsonObject(zc(OptionConfigFilePath), system);
    // Fills m_userBasicSettingsInfo (preferring the user table) and then m_basicSettingsInfo. Both
    // documents are locals that are not written back, and both results are ignored.
    GetBaseDecimalReferUnitDbData(false, user, true);
    GetBaseDecimalReferUnitDbData(true, system, true);
}

// ---- Norm-coefficient schemes --------------------------------------------------------------

namespace {

// These three arrays run in parallel. Index i names the same coefficient in each, and readSchemes
// reads the columns in this order, so the order of entries must match across all three.
const char* const kCoefficientColumns[7] = {"dj", "rg", "cl", "jx", "gl", "lr", "zhf"};
const char* const kCoefficientNames[7] = {"单价*", "人工*", "材料*", "机械*", "管理费*", "利润*", "综合费*"};
const char kCoefficientCodes[7] = {'A', 'R', 'C', 'J', 'G', 'L', 'Z'};

} // namespace

QString ProjectSettingHelper::BuildCoefficientText(const QStringList& values)
{
    // Empty values are skipped and values past the seventh are ignored. Example: {"1.1", "",
    // "0.9"} gives "单价*1.1，材料*0.9", joined with a full-width comma.
    QStringList parts;
    for (int i = 0; i < 7 && i < values.size(); ++i) {
        if (!values.at(i).isEmpty())
            parts.append(QString::fromUtf8(kCoefficientNames[i]) + values.at(i));
    }
    return parts.join(QStringLiteral("，"));
}

QString ProjectSettingHelper::BuildCoefficientCode(const QStringList& values)
{
    QString code;
    // Each non-empty value adds "11*11", its letter, the digit count of its length, its length and
    // the value itself. Example: "1.05" in slot 0 gives "11*11A141.05"; a 12-character value would
    // carry "2" and then "12".
    for (int i = 0; i < 7 && i < values.size(); ++i) {
        const QString& v = values.at(i);
        if (v.isEmpty())
            continue;
        const QString length = QString::number(v.size());
        code += QStringLiteral("11*11") + QLatin1Char(kCoefficientCodes[i]) +
                QStringLiteral("%1%2%3").arg(QString::number(length.size()), length, v);
    }
    return code;
}

QList<FaDataStruct>& ProjectSettingHelper::getListDeztxsDbData(bool reload)
{
    // The returned reference is to the member, so a later reload changes what the caller holds.
    if (reload)
        initDeztxsFaData();
    return m_listDeztxsDbData;
}

/*
  Columns to fields: "gzid" and "fid" to gzid and fid, "faid" (the scheme's
  number, which its scope rows carry as "id") to bh, "famc", "degd" and
  "deksx" to their namesakes; the code text of the coefficients to ztxs and
  the readable text to hsstr.
*/
void ProjectSettingHelper::initDeztxsFaData()
{
    // Cleared first, so a missing master file leaves an empty list.
    m_listDeztxsDbData.clear();
    // Opening a file that is not there would create it empty.
    const QString master = DBOper::AccessorPath(QStringLiteral("MASTER"));
    if (!QFileInfo(master).isFile()) {
        logText(1, QStringLiteral("读取定额整体系数方案异常: %1 does not exist").arg(master));
        return;
    }
    // The connection is held while both queries in readSchemes run.
    DBM::clsDAC dac(master);
    readSchemes(dac);
}

// The schemes with their scope rows, on a held connection to the master database.
void ProjectSettingHelper::readSchemes(DBM::clsDAC& dac)
{
    // The list is assigned only after both queries succeed; on any error it stays empty. The
    // schemes come sorted by deksx descending and then by bh read as a number.
    m_listDeztxsDbData.clear();
    try {
        DBM::clsDACResult r =
            dac.execSql(QStringLiteral("SELECT * FROM xm_jfsz_zt ORDER BY deksx desc, CAST(bh AS REAL) ASC "));
        if (r.lastError().isValid())
            throw DBM::exDBM(r.lastError().text());
        QList<FaDataStruct> list;
        while (r.next()) {
            FaDataStruct fa;
            fa.gzid = r.value(QStringLiteral("gzid")).toInt();
            fa.fid = r.value(QStringLiteral("fid")).toInt();
            // The scheme number comes from faid, while the SQL orders on the bh column.
            fa.bh = r.value(QStringLiteral("faid")).toString();
            fa.famc = r.value(QStringLiteral("famc")).toString();
            fa.deksx = r.value(QStringLiteral("deksx")).toString();
            fa.degd = r.value(QStringLiteral("degd")).toString();
            QStringList values;
            for (const char* c : kCoefficientColumns)
                values.append(r.value(QLatin1String(c)).toString());
            fa.ztxs = BuildCoefficientCode(values);
            fa.hsstr = BuildCoefficientText(values);
            list.append(fa);
        }
        // The scope rows of every scheme in one query, in the order getDefwdyData gives them.
        QHash<int, QList<RowDataStruct>> rows;
        DBM::clsDACResult scope = dac.execSql(QStringLiteral("SELECT * FROM xm_jfsz_zt_fwdy ORDER BY id ASC"));
        if (scope.lastError().isValid())
            throw DBM::exDBM(scope.lastError().text());
        while (scope.next()) {
            RowDataStruct row;
            row.isBh = scope.value(QStringLiteral("sfbh")).toInt() != 0;
            row.dekname = scope.value(QStringLiteral("dekname")).toString();
            row.dektable = scope.value(QStringLiteral("dektable")).toString();
            row.debhfw = scope.value(QStringLiteral("debhfw")).toString();
            // Rows are grouped by their id column and keep the order in which the query returns
            // them.
            rows[scope.value(QStringLiteral("id")).toInt()].append(row);
        }
        for (FaDataStruct& fa : list)
            fa.deList = rows.value(fa.bh.toInt());
        m_listDeztxsDbData = list;
    } catch (const DBM::exDBM& e) {
        logText(1, QStringLiteral("读取定额整体系数方案异常: %1").arg(QString::fromUtf8(e.what())));
    }
}

QList<RowDataStruct> ProjectSettingHelper::getDefwdyData(int id, DBM::clsDAC& dac)
{
    QList<RowDataStruct> rows;
    // id is an int, so only digits reach the SQL text. An error throws exDBM, which the caller
    // must catch.
    DBM::clsDACResult r =
        dac.execSql(QStringLiteral("SELECT * FROM xm_jfsz_zt_fwdy where id=%1 ORDER BY id ASC").arg(id));
    if (r.lastError().isValid())
        throw DBM::exDBM(r.lastError().text());
    while (r.next()) {
        RowDataStruct row;
        row.isBh = r.value(QStringLiteral("sfbh")).toInt() != 0;
        row.dekname = r.value(QStringLiteral("dekname")).toString();
        row.dektable = r.value(QStringLiteral("dektable")).toString();
        row.debhfw = r.value(QStringLiteral("debhfw")).toString();
        rows.append(row);
    }
    return rows;
}

// ---- Colour pairs ---------------------------------------------------------------------------

QString ProjectSettingHelper::getColor(const QString& pair, int type)
{
    // The pair is foreground|background. An empty pair or one without '|' gives white for
    // background and black otherwise. Example: "#ff0000|#00ff00" gives "#00ff00" as background,
    // and everything after the first bar counts as background.
    const int bar = pair.indexOf(QLatin1Char('|'));
    if (pair.isEmpty() || bar < 0)
        return type == CT_Background ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
    return type == CT_Background ? pair.mid(bar + 1) : pair.left(bar);
}

void ProjectSettingHelper::SetColor(QString& pair, int type, const QString& color)
{
    // Empty parts are dropped. Only a pair with exactly two parts has one side replaced; otherwise
    // defaults are added, so an empty pair set to background colour c becomes "#000000|c".
    QStringList parts = pair.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (parts.size() == 2) {
        parts[type == CT_Background ? 1 : 0] = color;
    } else if (type == CT_Background) {
        parts << QStringLiteral("#000000") << color;
    } else {
        parts << color << QStringLiteral("#ffffff");
    }
    pair = parts.join(QLatin1Char('|'));
}

QString ProjectSettingHelper::GetItemColor(const ColorSettingOfDisplayItem& item, ColorSettingMemberId id, int type)
{
    // member(id) selects which pair of the item is read.
    return getColor(item.member(id), type);
}

void ProjectSettingHelper::SetItemColor(ColorSettingOfDisplayItem& item, ColorSettingMemberId id, int type,
                                        const QString& color)
{
    // SetColor writes through the QString reference that member(id) returns, changing the item
    // itself.
    SetColor(item.member(id), type, color);
}

QString ProjectSettingHelper::getItemColor(ColorSettingMemberId id, int type) const
{
    // Reads from the colour settings held in m_panelSettings.
    return GetItemColor(m_panelSettings.colorSetting, id, type);
}

// ---- Area template list and default-open templates ------------------------------------------

bool ProjectSettingHelper::LoadJiLinMoBanList()
{
    QJsonObject doc;
    // On a read failure the current list is kept and false is returned.
    if (!GetOptionJsonObject(zc(JLMoBanConfigFilePath), doc))
        return false;
    m_jiLinMoBanList = LoadMoBanList(doc);
    return true;
}

const ProjectSettingHelper::MoBanMap& ProjectSettingHelper::getJiLinMoBanList() const
{
    return m_jiLinMoBanList;
}

void ProjectSettingHelper::setJiLinMoBanList(const MoBanMap& map)
{
    m_jiLinMoBanList = map;
}

void ProjectSettingHelper::replaceMoBanList(const QJsonArray& array)
{
    // The array is wrapped under "jl_moban", so LoadMoBanList parses it the same way as the loaded
    // document.
    m_jiLinMoBanList = LoadMoBanList(QJsonObject{{QStringLiteral("jl_moban"), array}});
}

QStringList ProjectSettingHelper::LoadMoRenMoBan() const
{
    const QDir dir(SharedInterface::GetAppPath() + zc(TemplateProDir));
    // Returns bare file names, not paths, of the ".modx" files in the template directory, sorted
    // by name.
    return dir.entryList({QStringLiteral("*%1").arg(QStringLiteral(".modx"))}, QDir::Files, QDir::Name);
}

QJsonObject ProjectSettingHelper::setMorenMoBan(const QMap<QString, QString>& map)
{
    // The slot keys depend on the configured area version.
    const QStringList keys = MoRenDaKaiSZKeys(VevMain::GetInstance()->GetAreaConfigValue(QStringLiteral("AreaVer")));
    QJsonObject slotObj;
    for (int i = 0; i < keys.size(); ++i) {
        if (keys.at(i).isEmpty())
            continue;
        const QString bySlot = QString::number(i + 1);
        // A slot takes the map value stored under its key; if that key is absent, it takes the
        // value stored under its 1-based slot number. Example: keys ["a", "", "c"] with map {"1":
        // "x", "c": "y"} gives {"a": "x", "c": "y"}. A slot found by neither gets an empty string.
        slotObj.insert(keys.at(i), map.contains(keys.at(i)) ? map.value(keys.at(i)) : map.value(bySlot));
    }
    return slotObj;
}
