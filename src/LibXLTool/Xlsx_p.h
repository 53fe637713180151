#pragma once
// Internal: the .xlsx package (Office Open XML spreadsheet) read into and
// written from the workbook model.

#include "LibXLTool/Workbook_p.h"

#include <QByteArray>
#include <QString>

namespace xl {

// Limits against hostile files. A file beyond one of them is refused whole.
struct ReadLimits
{
    qint64 maxEntries = 10000;                    // entries in the zip container
    qint64 maxEntrySize = 256ll * 1024 * 1024;    // bytes of one part once inflated
    qint64 maxTotalSize = 1024ll * 1024 * 1024;   // bytes of all parts read, once inflated
    qint64 maxRatio = 200;                        // inflated/compressed, for parts over ratioFloor
    qint64 ratioFloor = 4ll * 1024 * 1024;        // parts this small are never refused by ratio
    qint64 maxCells = 20ll * 1000 * 1000;         // cells in the whole book
    qint64 maxSharedStrings = 10ll * 1000 * 1000; // entries of the shared string table
    int maxSheets = 4096;
    int maxStyles = 65000; // fonts, fills, borders and cell formats each
};

// Reads an .xlsx file held in bytes into book (which must be fresh). False
// with error set when the file is not a readable workbook or breaks a limit;
// book is then left partly filled and must be thrown away.
bool readXlsx(const QByteArray& bytes, Book& book, QString& error, const ReadLimits& limits = ReadLimits());

// Writes book as an .xlsx package into out. False with error set when the
// container cannot be built.
bool writeXlsx(const Book& book, QByteArray& out, QString& error);

} // namespace xl
