#pragma once
// The field order that the definition and works-type files of both
// generations share, and the builders of records from field values. Not a
// public header.
//
// A previous-generation file holds the fields as lines in this order; a
// current-generation file holds them as JSON values under these keys.

#include <QStringList>

namespace PrjDBDef {
class ProjectDataDef;
class SpecialInfo;
class WorksType;
} // namespace PrjDBDef

namespace DefinitionFields {

/// A field's key in a current-generation file; an optional field is written only when not empty.
struct Key
{
    const char* name;
    bool optional;
};

constexpr int kDefCount = 11;
constexpr int kSpecCount = 9;
constexpr int kWorksCount = 6;

/// File type, version, "XM"/"DE", collection, Chinese name, English name,
/// type of use, file name, sort order, virtual flag, programs.
extern const Key kDefKeys[kDefCount];
/// Name, library type, library English name, library Chinese name, library
/// code, sign, earmark, volume, application type.
extern const Key kSpecKeys[kSpecCount];
/// Name, norm, money base, system sign, special sign, classification.
extern const Key kWorksKeys[kWorksCount];

/// A new definition, without specialities, from values in the order of kDefKeys; missing values are empty.
PrjDBDef::ProjectDataDef* newDataDef(const QStringList& values);
/// A new speciality from values in the order of kSpecKeys; missing values are empty.
PrjDBDef::SpecialInfo* newSpecialInfo(const QStringList& values);
/// A new works type from values in the order of kWorksKeys; missing values are empty.
PrjDBDef::WorksType* newWorksType(const QStringList& values);

/// The values of \a def in the order of kDefKeys.
QStringList dataDefValues(const PrjDBDef::ProjectDataDef& def);
/// The values of \a info in the order of kSpecKeys.
QStringList specialInfoValues(const PrjDBDef::SpecialInfo& info);
/// The values of \a works in the order of kWorksKeys.
QStringList worksTypeValues(const PrjDBDef::WorksType& works);

} // namespace DefinitionFields
