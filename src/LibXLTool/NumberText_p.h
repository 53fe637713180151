#pragma once
// Internal: numbers of cells as text, the way LibXLExcelSheet::ReadStr gives
// them (docs/excel.md, "Reading a cell as text").

#include <QString>

namespace xl {

struct Book;
struct Cell;

// A cell's value as text: strings as they are, numbers by their format,
// booleans "TRUE"/"FALSE", errors their code.
QString cellText(const Book& book, const Cell& cell);

// v shown by number format id, whose code is code (built-in or custom).
// isDate: the format shows dates and times.
QString formatNumber(double v, int id, const QString& code, bool isDate, bool date1904);

// v rounded half away from zero to decimals places, from its 15 significant
// digits, without exponent; decimals < 0 keeps every significant digit.
QString fixedText(double v, int decimals);

} // namespace xl
