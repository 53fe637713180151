#pragma once
// Internal: the workbook model behind LibXLExcel, LibXLExcelSheet and
// LibXLExcelFormat. Rows and columns count from 0. Fonts and formats are
// owned by the book and shared by pointer, so a format handed to a caller stays
// valid as long as the book lives.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QFont;

namespace xl {

struct NumFormat; // a number format made ready for showing numbers (NumberText.cpp)

// The largest sheet a workbook can hold.
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;

enum class CellKind : uint8_t { Empty, Number, String, Boolean, Blank, Error };

struct Font
{
    QString name = QStringLiteral("Calibri");
    double size = 11;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    int underline = 0;  // 0 none, 1 single, 2 double
    int script = 0;     // 0 normal, 1 superscript, 2 subscript
    uint32_t color = 0; // 0xAARRGGBB; 0 is automatic

    bool operator==(const Font& o) const
    {
        return name == o.name && size == o.size && bold == o.bold && italic == o.italic && strike == o.strike &&
               underline == o.underline && script == o.script && color == o.color;
    }
};

// The QFont of f (a size of 0 or less reads as 11 points).
QFont toQFont(const Font& f);

struct Format
{
    Font* font = nullptr;
    int numFmt = 0;
    int halign = 0; // 0 general, 1 left, 2 center, 3 right, 4 fill, 5 justify, 6 merge (centre across), 7 distributed
    int valign = 2; // 0 top, 1 center, 2 bottom, 3 justify, 4 distributed
    bool wrap = false;
    bool shrink = false;
    int rotation = 0;
    int indent = 0;
    int border[4] = {0, 0, 0, 0}; // left, right, top, bottom: 0 none, 1 thin, 2 medium, ... (xlsx order)
    uint32_t borderColor[4] = {0, 0, 0, 0};
    int fillPattern = 0; // 0 none, 1 solid, ... (xlsx order)
    uint32_t fillFg = 0;
    uint32_t fillBg = 0;
    bool locked = true;
    bool hidden = false;
};

struct RichRun
{
    QString text;
    Font* font = nullptr; // null: the cell's font
};
using RichText = QVector<RichRun>;

struct Cell
{
    int col = 0;
    CellKind kind = CellKind::Empty;
    Format* fmt = nullptr;
    double num = 0; // numbers, booleans (0/1) and error codes
    QString text;   // strings, error texts
    QString formula;
    std::shared_ptr<RichText> rich;
};

struct Row
{
    std::vector<Cell> cells; // sorted by col
    double height = -1;      // points; -1 is the sheet default
    bool hidden = false;
    int outline = 0;
    Format* fmt = nullptr;

    Cell* find(int col);
    const Cell* find(int col) const;
    Cell& at(int col); // found or inserted
};

struct ColInfo
{
    int first = 0;
    int last = 0;
    double width = -1; // characters; -1 is the default
    bool hidden = false;
    int outline = 0;
    Format* fmt = nullptr;
    bool autoFit = false; // width from the text within the sheet's auto-fit area on saving
};

struct Range
{
    int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
    bool contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
};

struct Comment
{
    QString text;
    QString author;
    int width = 129; // pixels of the box
    int height = 75;
};

struct Hyperlink
{
    Range range;
    QString target; // a URL, a file, or for an internal link a location such as "Sheet2!A1"
    bool internal = false;
};

struct Image
{
    QByteArray bytes;
    QString ext; // "png", "jpeg", "gif", ...
};

struct Picture
{
    int image = 0; // index into Book::images
    int row = 0, col = 0;
    int width = 0, height = 0; // pixels
    int offsetX = 0, offsetY = 0;
};

struct Validation
{
    QString type = QStringLiteral("list"); // whole, decimal, list, date, time, textLength, custom
    QString op;                            // between, notBetween, equal, ... (empty for list and custom)
    Range range;
    QString formula1, formula2;
    bool allowBlank = true;
    bool hideDropDown = false;
    bool showInput = true, showError = true;
    QString promptTitle, prompt, errorTitle, error;
};

struct PageSetup
{
    bool landscape = false;
    int paper = 0; // 0 default, 9 A4, ...
    int scale = 100;
    int fitWidth = -1, fitHeight = -1; // -1: not fitting
    double left = 0.7, right = 0.7, top = 0.75, bottom = 0.75, header = 0.3, footer = 0.3;
    QString headerText, footerText;
    bool hCenter = false, vCenter = false;
    bool printGridlines = false, printHeadings = false;
};

struct Sheet
{
    QString name;
    std::map<int, Row> rows;
    std::vector<ColInfo> cols; // sorted, non-overlapping
    std::vector<Range> merges;
    std::map<std::pair<int, int>, Comment> comments;
    std::vector<Hyperlink> hyperlinks;
    std::vector<Picture> pictures;
    std::vector<Validation> validations;
    Range autoFilter{-1, -1, -1, -1};
    Range printArea{-1, -1, -1, -1};
    int repeatRow1 = -1, repeatRow2 = -1, repeatCol1 = -1, repeatCol2 = -1;
    std::vector<int> rowBreaks, colBreaks; // a break before the row (column)
    PageSetup page;
    double defaultRowHeight = 15;
    double defaultColWidth = -1;
    bool summaryBelow = true, summaryRight = true;
    // view
    int zoom = 100;
    bool gridlines = true;
    bool rightToLeft = false;
    int topRow = 0, leftCol = 0;
    int splitRow = 0, splitCol = 0; // frozen panes
    uint32_t tabColor = 0;
    int hidden = 0; // 0 visible, 1 hidden, 2 very hidden
    bool protect = false;
    QString protectHash; // the legacy password hash, four hex digits
    Range autoFitArea{-1, -1, -1, -1};

    // The row found last, kept for loops that read a row cell by cell. Code
    // that erases rows or replaces the map calls forgetRows().
    mutable int cachedRow = -1;
    mutable Row* cachedRowPtr = nullptr;
    void forgetRows() const
    {
        cachedRow = -1;
        cachedRowPtr = nullptr;
        usedKnown = false;
    }

    // The range of rows and columns holding cells, kept so that asking for it
    // costs nothing: cell() widens it, code that removes cells calls
    // forgetRows() (or forgetUsed()) and the next used() walks the rows once.
    // An empty sheet has {0, -1, 0, -1}.
    const Range& used() const
    {
        if (!usedKnown)
            findUsed();
        return usedRange;
    }
    void forgetUsed() const { usedKnown = false; }

    Row* findRow(int r);
    const Row* findRow(int r) const;
    Cell* findCell(int r, int c);
    const Cell* findCell(int r, int c) const;
    Cell& cell(int r, int c);
    const ColInfo* findCol(int c) const;
    // Splits the column records so that [first, last] is covered by records of
    // its own, and returns them for editing.
    std::vector<ColInfo*> colSpan(int first, int last);

private:
    mutable bool usedKnown = false;
    mutable Range usedRange{0, -1, 0, -1};
    void findUsed() const;
};

struct DefinedName
{
    QString name;
    QString ref;    // the formula text, without "="
    int scope = -1; // sheet index, -1 for the book
    bool hidden = false;
};

struct Book
{
    std::vector<std::unique_ptr<Sheet>> sheets;
    std::vector<std::unique_ptr<Font>> fonts;     // fonts[0] is the default font
    std::vector<std::unique_ptr<Format>> formats; // formats[0] is the default format
    std::map<int, QString> numFmts;               // custom number formats, from 164
    std::vector<Image> images;
    std::vector<DefinedName> names;
    int activeSheet = 0;
    bool date1904 = false;
    QString error = QStringLiteral("ok");
    // Number formats by id, built by numFormat(); codes of known ids never change.
    mutable std::unordered_map<int, std::shared_ptr<const NumFormat>> numFormats;

    Book();
    Font* addFont(const Font* like = nullptr);
    Font* fontLike(const Font& f); // an equal font of the book, or a new one
    Format* addFormat(const Format* like = nullptr);
    int addNumFmt(const QString& code); // an existing id when the code is known
    QString numFmtCode(int id) const;   // built-in or custom; empty when unknown
    bool isDateFormat(int id) const;
    // The number format id made ready for showing numbers, built on first use.
    const NumFormat& numFormat(int id) const;
    Format* defaultFormat() const { return formats.front().get(); }
    Font* defaultFont() const { return fonts.front().get(); }
    bool fail(const QString& message)
    {
        error = message;
        return false;
    }
};

// Addresses: "A1" style; false when the text is not an address in range.
QString colName(int col);
bool parseCellRef(const char* s, size_t n, int& row, int& col);
bool parseCellRef(const QString& s, int& row, int& col, bool* rowAbs = nullptr, bool* colAbs = nullptr);
bool parseRange(const QString& s, Range& r);
QString rangeRef(const Range& r, bool absolute = false);

// Column widths and row heights between points or characters and pixels
// (96 dpi, the default font's digit 7 pixels wide).
double colWidthToPx(double width);
double pxToColWidth(double px);
double rowPointsToPx(double points);
double pxToRowPoints(double px);

} // namespace xl
