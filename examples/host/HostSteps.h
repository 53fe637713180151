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
/// Loads the installation's settings store and answers a few lookups.
bool showSettingsStore(QTextStream& out);
/// Reads the programs table of the installation's MASTER library database.
bool showLibraryDatabase(QTextStream& out);
/// Writes an error record to the installation's log folder and reads it back.
bool writeLogRecord(QTextStream& out);
/// Sends a command to the background service ZIRovorad.exe of the
/// installation (starting it when it does not run) and prints its reply; a
/// service this step started is ended before it returns.
bool sendServiceCommand(QTextStream& out);
/// Sends a request through the batch channel to the batch service of the
/// installation (starting it when it does not run) and prints the answer; a
/// service this step started is ended before it returns.
bool sendBatchRequest(QTextStream& out);
/// Exports a small bill of quantities to .xlsx and .xls workbooks in the
/// installation's log folder and reads a row of each back.
bool exportWorkbook(QTextStream& out);

} // namespace host
