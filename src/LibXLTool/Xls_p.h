#pragma once
// Internal: the .xls format (BIFF8 in a compound document) read into the
// workbook model.

#include "LibXLTool/Xlsx_p.h"

namespace xl {

// Initialises libgsf once, its log routed to the library's category.
void initGsf();

// Reads an .xls file held in bytes into book (which must be fresh). False
// with error set when the file is not a readable BIFF8 workbook or breaks a
// limit; book is then left partly filled and must be thrown away.
bool readXls(const QByteArray& bytes, Book& book, QString& error, const ReadLimits& limits = ReadLimits());

// True, with error saying so, when bytes are an encrypted workbook: a
// compound document holding an "EncryptedPackage" stream (how .xlsx files
// with a password to open are stored).
bool isEncryptedWorkbook(const QByteArray& bytes, QString& error);

// Writes book as an .xls workbook (BIFF8 in a compound document) into out.
// False with error set when the book holds what the format cannot (cells
// beyond 65,536 rows or 256 columns, too many formats).
bool writeXls(const Book& book, QByteArray& out, QString& error);

} // namespace xl
