#pragma once
// Helpers for putting outside text into SQL and connection strings safely.
// Internal to the library (not exported).

#include <QString>

namespace DBM {
namespace sqltext {

// True when name is a table name that can be put into SQL text as it is: one
// identifier or schema.identifier, each part either bare (a letter or "_"
// followed by letters, digits, "_" or "$") or quoted as "..." (inner quotes
// doubled), [...] or `...` (inner backquotes doubled). Nothing else: no
// spaces, comments, semicolons or expressions.
bool isTableName(const QString& name);

// A value for an ODBC connection string attribute: unchanged when it holds
// none of ";", "{", "}" and no space at either end; otherwise wrapped in
// braces with every "}" doubled, so it cannot end the attribute early and add
// attributes of its own.
QString odbcValue(const QString& value);

} // namespace sqltext
} // namespace DBM
