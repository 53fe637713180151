#pragma once
// Internal: numbers of cells as text, the way LibXLExcelSheet::ReadStr gives
// them (docs/excel.md, "ReadStr").

#include <QString>

#include <memory>

namespace xl {

struct Book;
struct Cell;
struct NumFormat;

// A cell's value as text: strings as they are, numbers by their format,
// booleans "TRUE"/"FALSE", errors their code.
QString cellText(const Book& book, const Cell& cell);

// A number format made ready for showing numbers: its code split into
// sections and tokens once, so that each number costs only its own text.
std::shared_ptr<const NumFormat> makeNumFormat(int id, const QString& code, bool isDate);

// v shown by the number format f.
QString formatNumber(double v, const NumFormat& f, bool date1904);

// v rounded half away from zero to decimals places, from its 15 significant
// digits, without exponent; decimals < 0 keeps every significant digit.
QString fixedText(double v, int decimals);

} // namespace xl
