#pragma once
// Data definitions and works types with a value in every field, for the tests
// of their file formats and of their transfer form.

#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/SpecialInfo.h"
#include "project_definitions/WorksType.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace deffixtures {

// Owns the definitions and works types a reader hands out.
struct Owned
{
    QList<PrjDBDef::ProjectDataDef*> defs;
    QList<PrjDBDef::WorksType*> works;
    ~Owned()
    {
        qDeleteAll(defs);
        qDeleteAll(works);
    }
};

inline PrjDBDef::SpecialInfo* spec(const QString& name, const QString& sign, const QString& earmark,
                                   const QString& appType)
{
    auto* s = new PrjDBDef::SpecialInfo;
    s->setName(name);
    s->setSign(sign);
    s->setEarmark(earmark);
    s->setVolume(QStringLiteral("上册"));
    s->SetKuDbtype(QStringLiteral("DE"));
    s->SetKuEnName(QStringLiteral("SC20"));
    s->SetKuChName(QStringLiteral("2020定额"));
    s->SetKuCode(QStringLiteral("A"));
    s->SetAppType(appType);
    return s;
}

// A quota-library definition with two specialities; the caller owns it.
inline PrjDBDef::ProjectDataDef* definition()
{
    auto* def = new PrjDBDef::ProjectDataDef;
    def->setDbTypeFromStr(QStringLiteral("DE"));
    def->mVersion = QStringLiteral("2020.1");
    def->mFileType = QStringLiteral("DEK");
    def->mCollection = QStringLiteral("四川省");
    def->mDbChName = QStringLiteral("2020定额");
    def->mDbEnName = QStringLiteral("SC20");
    def->mDylx = QStringLiteral("定额库");
    def->mFileName = QStringLiteral("DE_SC20.DB3");
    def->mDbbzhk = QStringLiteral("0");
    def->mProgram = QStringLiteral("Qxys|Qxjs");
    def->mPaiXu = QStringLiteral("12");
    def->AppendSpecList(
        spec(QStringLiteral("建筑工程"), QStringLiteral("JZ"), QStringLiteral("01?"), QStringLiteral("预算|结算")));
    def->AppendSpecList(
        spec(QStringLiteral("装饰工程"), QStringLiteral("ZS"), QStringLiteral("02*"), QStringLiteral("预算")));
    return def;
}

// Three works types, each field different in each; the caller owns them.
inline QList<PrjDBDef::WorksType*> worksTypes()
{
    QList<PrjDBDef::WorksType*> list;
    const QStringList names{QStringLiteral("建筑工程"), QStringLiteral("装饰工程"), QStringLiteral("通用工程")};
    const QStringList signs{QStringLiteral("JZ"), QStringLiteral("ZS"), QStringLiteral("任意")};
    for (int i = 0; i < names.size(); ++i) {
        auto* w = new PrjDBDef::WorksType;
        w->mWorkName = names.at(i);
        w->mQuota = QStringLiteral("2020定额");
        w->mMoneyBase = QStringLiteral("定额人工费+定额机械费");
        w->mSysSign = QStringLiteral("S%1").arg(i);
        w->mSpecialSign = signs.at(i);
        w->mFlLb = QStringLiteral("%1类").arg(i + 1);
        list.append(w);
    }
    return list;
}

// True when both lists hold the same definitions (or works types) in the same
// order.
template <typename T> bool sameList(const QList<T*>& a, const QList<T*>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!a.at(i)->sameAs(*b.at(i)))
            return false;
    }
    return true;
}

} // namespace deffixtures
