#pragma once
// The things the example host does, one function each, run in turn by main().
// Each prints what it did as "name: value" lines on standard output and
// returns false (after a line on standard error) when it could not do it.
//
// A new subsystem of the library is shown by adding a file with one more such
// function and a row in main()'s table.

#include <QTextStream>

namespace host {

/// Rounds amounts for display and writes them in capital numerals.
bool showAmounts(QTextStream& out);
/// Reads the "BasicSettings" of the installation's option document.
bool showOptionDocument(QTextStream& out);
/// Reads the programs table of the installation's MASTER library database.
bool showLibraryDatabase(QTextStream& out);
/// Writes an error record to the installation's log folder and reads it back.
bool writeLogRecord(QTextStream& out);

} // namespace host
