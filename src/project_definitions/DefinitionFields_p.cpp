/*
 * Holds the key tables that name the fields and converts between ordered lists of field values and
 * definition, speciality and works-type records. The new* builders read values by position, and
 * QStringList::value gives empty text for any index past the end. The *Values functions return the
 * fields in that same order, so a record can be turned into a list and back. Each key table,
 * builder and value function must keep one order; moving a key in only one of them shifts every
 * later field.
 */
#include "project_definitions/DefinitionFields_p.h"

#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/SpecialInfo.h"
#include "project_definitions/WorksType.h"

namespace DefinitionFields {

// Index in this table is the list position the builders and value functions use, so "dbtype" at
// index 2 pairs with setDbTypeFromStr and getDbTypeByStr.
const Key kDefKeys[kDefCount] = {{"filetype", false}, {"version", false}, {"dbtype", false}, {"collection", false},
                                 {"chname", false},   {"enname", false},  {"dylx", false},   {"filename", false},
                                 {"paixu", true},     {"dbbzhk", true},   {"program", true}};
const Key kSpecKeys[kSpecCount] = {{"name", false},    {"kudbtype", true}, {"kuenname", true},
                                   {"kuchname", true}, {"kucode", true},   {"sign", false},
                                   {"earmark", false}, {"volume", false},  {"apptype", true}};
const Key kWorksKeys[kWorksCount] = {{"workname", false}, {"quota", false},       {"moneybase", false},
                                     {"syssign", false},  {"specialsign", false}, {"fllb", false}};

PrjDBDef::ProjectDataDef* newDataDef(const QStringList& values)
{
    // The caller owns the returned object.
    auto* def = new PrjDBDef::ProjectDataDef;
    def->mFileType = values.value(0);
    def->mVersion = values.value(1);
    // The database type is stored through setDbTypeFromStr and read back with getDbTypeByStr, so
    // this text survives a round trip only if those two agree.
    def->setDbTypeFromStr(values.value(2));
    def->mCollection = values.value(3);
    def->mDbChName = values.value(4);
    def->mDbEnName = values.value(5);
    def->mDylx = values.value(6);
    def->mFileName = values.value(7);
    def->mPaiXu = values.value(8);
    def->mDbbzhk = values.value(9);
    def->mProgram = values.value(10);
    return def;
}

PrjDBDef::SpecialInfo* newSpecialInfo(const QStringList& values)
{
    auto* info = new PrjDBDef::SpecialInfo;
    info->setName(values.value(0));
    info->SetKuDbtype(values.value(1));
    info->SetKuEnName(values.value(2));
    info->SetKuChName(values.value(3));
    info->SetKuCode(values.value(4));
    info->setSign(values.value(5));
    info->setEarmark(values.value(6));
    info->setVolume(values.value(7));
    info->SetAppType(values.value(8));
    return info;
}

PrjDBDef::WorksType* newWorksType(const QStringList& values)
{
    auto* works = new PrjDBDef::WorksType;
    works->mWorkName = values.value(0);
    works->mQuota = values.value(1);
    works->mMoneyBase = values.value(2);
    works->mSysSign = values.value(3);
    works->mSpecialSign = values.value(4);
    works->mFlLb = values.value(5);
    return works;
}

QStringList dataDefValues(const PrjDBDef::ProjectDataDef& def)
{
    // Eleven entries, matching kDefCount; a shorter list would make scrambledObject's values.at go
    // out of range.
    return {def.mFileType, def.mVersion,  def.getDbTypeByStr(), def.mCollection, def.mDbChName, def.mDbEnName,
            def.mDylx,     def.mFileName, def.mPaiXu,           def.mDbbzhk,     def.mProgram};
}

QStringList specialInfoValues(const PrjDBDef::SpecialInfo& info)
{
    return {info.getName(), info.GetKuDbtype(), info.GetKuEnName(), info.GetKuChName(), info.GetKuCode(),
            info.getSign(), info.getEarmark(),  info.getVolume(),   info.GetAppType()};
}

QStringList worksTypeValues(const PrjDBDef::WorksType& works)
{
    return {works.mWorkName, works.mQuota, works.mMoneyBase, works.mSysSign, works.mSpecialSign, works.mFlLb};
}

} // namespace DefinitionFields
