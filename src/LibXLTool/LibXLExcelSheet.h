#pragma once

#include "sharedinterface_export.h"

#include "LibXLTool/LibXLExcelFormat.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QString>

class LibXLExcel;
namespace xl {
struct Sheet;
}

/**
 * One sheet of a LibXLExcel book. Rows and columns count from 0. Formats are
 * LibXLExcelFormat objects of the same book; a null format means the default.
 *
 * Every member returns false, 0, an empty text or a null format when the
 * object has no book or no sheet (a default-constructed object), and for rows
 * or columns outside the sheet (1,048,576 rows, 16,384 columns). The reason
 * of the last failure is ErrorToMessage().
 *
 * The object is a light handle (book and sheet pointers): it can be copied
 * and moved freely, and stays usable while its book lives and the sheet is not
 * deleted.
 */
class SHAREDINTERFACE_EXPORT LibXLExcelSheet
{
public:
    /// The kinds of cell.
    enum CellType {
        CELLTYPE_EMPTY = 0,
        CELLTYPE_NUMBER,
        CELLTYPE_STRING,
        CELLTYPE_BOOLEAN,
        CELLTYPE_BLANK,
        CELLTYPE_ERROR
    };
    /// Rich text: runs of text, each with the font it is shown in.
    using RichText = QList<QPair<QString, QFont>>;

    /// A null sheet.
    LibXLExcelSheet() = default;
    /// The sheet \a sheet of \a book; used by LibXLExcel.
    LibXLExcelSheet(LibXLExcel* book, xl::Sheet* sheet);

    /// The book this sheet belongs to (null for a null sheet).
    LibXLExcel* Book() const { return m_book; }
    /// The wrapped sheet, null for a null object (used by the workbook classes).
    xl::Sheet* Handle() const { return m_sheet; }

    // ---- cells ----

    /// The kind of the cell; CELLTYPE_EMPTY for a cell never written.
    CellType GetCellType(int row, int col) const;
    /// True when the cell holds a formula.
    bool IsFormula(int row, int col) const;
    /// True when the cell holds a number shown with a date or time format.
    bool IsDate(int row, int col) const;
    /// The cell as text. Strings as they are; numbers formatted by the cell's
    /// number format (docs/excel.md gives the rules); booleans "TRUE" or
    /// "FALSE"; errors their code such as "#DIV/0!"; empty cells "". With
    /// \a format, it receives the cell's format.
    QString ReadStr(int row, int col, LibXLExcelFormat* format = nullptr) const;
    /// The number in the cell (0 for a cell that holds no number).
    double ReadNum(int row, int col, LibXLExcelFormat* format = nullptr) const;
    /// The boolean in the cell (false for a cell that holds none).
    bool ReadBool(int row, int col, LibXLExcelFormat* format = nullptr) const;
    /// The cell's formula without "=", empty when it has none.
    QString ReadFormula(int row, int col, LibXLExcelFormat* format = nullptr) const;
    /// The runs of a rich-text cell; a plain string cell gives one run in its
    /// format's font; empty for other cells.
    RichText ReadRichStr(int row, int col) const;
    /// Writes a string (\a type CELLTYPE_STRING) or an error code (CELLTYPE_ERROR, such as "#N/A").
    bool WriteStr(int row, int col, const QString& value);
    /// Writes a string with a format; \a type CELLTYPE_ERROR writes an error code instead.
    bool WriteStr(int row, int col, const QString& value, const LibXLExcelFormat& format,
                  CellType type = CELLTYPE_STRING);
    /// Writes a number (not NaN or infinite).
    bool WriteNum(int row, int col, double value, const LibXLExcelFormat& format = LibXLExcelFormat());
    /// Writes a boolean.
    bool WriteBool(int row, int col, bool value, const LibXLExcelFormat& format = LibXLExcelFormat());
    /// Makes the cell blank: no value, the given format.
    bool WriteBlank(int row, int col, const LibXLExcelFormat& format);
    /// Writes a formula (without "=") whose last result is the text \a value.
    bool WriteFormulaStr(int row, int col, const QString& expr, const QString& value,
                         const LibXLExcelFormat& format = LibXLExcelFormat());
    /// Writes a formula whose last result is the number \a value.
    bool WriteFormulaNum(int row, int col, const QString& expr, double value,
                         const LibXLExcelFormat& format = LibXLExcelFormat());
    /// Writes a formula whose last result is the boolean \a value.
    bool WriteFormulaBool(int row, int col, const QString& expr, bool value,
                          const LibXLExcelFormat& format = LibXLExcelFormat());
    /// Writes rich text: runs with their fonts (the text of the cell is the runs joined).
    bool WriteRichStr(int row, int col, const RichText& runs, const LibXLExcelFormat& format = LibXLExcelFormat());
    /// The comment of a cell, empty when none; \a author receives its author.
    QString ReadComment(int row, int col, QString* author = nullptr) const;
    /// Sets the comment of a cell; \a width and \a height are the box size in pixels.
    bool WriteComment(int row, int col, const QString& value, const QString& author = QString(), int width = 129,
                      int height = 75);
    /// Removes the comment of a cell; false when it had none.
    bool RemoveComment(int row, int col);
    /// Copies value, formula and format of one cell to another.
    bool CopyCell(int rowSrc, int colSrc, int rowDst, int colDst);
    /// The format of the cell (the default format for a cell without one).
    LibXLExcelFormat CellFormat(int row, int col) const;
    /// Sets the format of a cell (making an empty cell blank).
    bool SetCellFormat(int row, int col, const LibXLExcelFormat& format);
    /// Clears values, formats, comments, merges and hyperlinks inside the range.
    bool Clear(int rowFirst = 0, int rowLast = 1048575, int colFirst = 0, int colLast = 16383);

    // ---- rows and columns ----

    /// Sets the width of columns \a first to \a last in characters (0 to 255;
    /// a negative width fits the columns to their text within the auto-fit
    /// area on saving). False, with the log text "设置列[%1:%2]宽[%3:%4]不成功!原因:%5",
    /// for bad columns or a bad width.
    bool SetCol(int first, int last, double width, const LibXLExcelFormat& format = LibXLExcelFormat(),
                bool hidden = false);
    /// Sets the width of columns in pixels (no format).
    bool SetColPx(int first, int last, int px);
    /// Hides or shows one column.
    bool SetColHidden(int col, bool hidden);
    /// The width of a column in characters.
    double ColWidth(int col) const;
    /// The width of a column in pixels.
    double ColWidthPX(int col) const;
    /// Whether a column is hidden.
    bool ColHidden(int col) const;
    /// Sets the height of a row in points (0 to 409.5).
    bool SetRow(int row, double height, const LibXLExcelFormat& format = LibXLExcelFormat(), bool hidden = false);
    /// Sets the height of a row in pixels (no format).
    bool SetRowPx(int row, int px);
    /// Hides or shows one row.
    bool SetRowHidden(int row, bool hidden);
    /// The height of a row in points (the sheet's default for a row without one).
    double RowHeight(int row) const;
    /// The height of a row in pixels.
    double RowHeightPX(int row) const;
    /// Whether a row is hidden.
    bool RowHidden(int row) const;
    /// Inserts rows \a first to \a last, moving what lies below down (formulas are not rewritten).
    bool InsertRow(int first, int last);
    /// Inserts columns \a first to \a last, moving what lies right of them (formulas are not rewritten).
    bool InsertCol(int first, int last);
    /// Removes rows \a first to \a last, moving what lies below up.
    bool RemoveRow(int first, int last);
    /// Removes columns \a first to \a last, moving what lies right of them left.
    bool RemoveCol(int first, int last);
    /// Groups rows one outline level deeper; \a collapsed hides them.
    bool GroupRows(int first, int last, bool collapsed = false);
    /// Groups columns one outline level deeper; \a collapsed hides them.
    bool GroupCols(int first, int last, bool collapsed = false);
    /// The area whose text sizes columns set with a negative width.
    bool SetAutoFitArea(int rowFirst = 0, int colFirst = 0, int rowLast = -1, int colLast = -1);

    // ---- merges ----

    /// Merges the range; false when it overlaps an existing merge or is one cell.
    bool SetMerge(int rowFirst, int rowLast, int colFirst, int colLast);
    /// The merge that holds the cell; false when none does.
    bool GetMerge(int row, int col, int* rowFirst, int* rowLast, int* colFirst, int* colLast) const;
    /// Removes the merge that holds the cell; false when none does.
    bool DelMerge(int row, int col);
    /// The number of merges.
    int MergeSize() const;
    /// The merge at \a index; false for a bad index.
    bool Merge(int index, int* rowFirst, int* rowLast, int* colFirst, int* colLast) const;
    /// Removes the merge at \a index; false for a bad index.
    bool DelMergeByIndex(int index);

    // ---- pictures, hyperlinks, named ranges, filters, validations ----

    /// The number of pictures placed on the sheet.
    int PictureSize() const;
    /// The picture placed at \a index: the book's picture id (or -1) and its place and size in pixels.
    int GetPicture(int index, int* row, int* col, int* width, int* height) const;
    /// Places book picture \a pictureId with its top-left corner in the cell, at its own size times \a scale.
    bool SetPicture(int row, int col, int pictureId, double scale = 1.0, int offsetX = 0, int offsetY = 0);
    /// Places a picture at a size in pixels (a negative size keeps the picture's own).
    bool SetPicture2(int row, int col, int pictureId, int width, int height, int offsetX = 0, int offsetY = 0);
    /// Removes the placed picture at \a index.
    bool RemovePictureByIndex(int index);
    /// The number of hyperlinks.
    int HyperlinkSize() const;
    /// The target of hyperlink \a index and its cells; empty for a bad index.
    QString Hyperlink(int index, int* rowFirst, int* rowLast, int* colFirst, int* colLast) const;
    /// Adds a hyperlink on the cells: a URL or file, or "#Sheet2!A1" for a place in the book.
    bool AddHyperlink(const QString& target, int rowFirst, int rowLast, int colFirst, int colLast);
    /// Removes hyperlink \a index.
    bool DelHyperlink(int index);
    /// The index of the hyperlink on the cell, -1 when none.
    int HyperlinkIndex(int row, int col) const;
    /// The cells of the named range \a name of the sheet (\a scopeId -1: a name of the book,
    /// otherwise the index of the sheet it belongs to); false when there is none on this sheet.
    bool GetNamedRange(const QString& name, int* rowFirst, int* rowLast, int* colFirst, int* colLast,
                       int scopeId = -1) const;
    /// Sets (adds or replaces) a named range over cells of this sheet.
    bool SetNamedRange(const QString& name, int rowFirst, int rowLast, int colFirst, int colLast, int scopeId = -1);
    /// Removes a named range; false when there is none.
    bool DelNamedRange(const QString& name, int scopeId = -1);
    /// The number of named ranges of the book.
    int NamedRangeSize() const;
    /// Named range \a index of the book: its name, with its cells when it names cells of one sheet.
    QString NamedRange(int index, int* rowFirst, int* rowLast, int* colFirst, int* colLast, int* scopeId = nullptr,
                       bool* hidden = nullptr) const;
    /// Sets the filter range of the sheet.
    bool SetAutoFilter(int rowFirst, int rowLast, int colFirst, int colLast);
    /// The filter range; false when the sheet has none.
    bool GetAutoFilter(int* rowFirst, int* rowLast, int* colFirst, int* colLast) const;
    /// Removes the filter; false when there was none.
    bool RemoveFilter();
    /// Adds a data validation. \a type is "whole", "decimal", "list", "date", "time",
    /// "textLength" or "custom"; \a op is "between", "notBetween", "equal", "notEqual",
    /// "greaterThan", "lessThan", "greaterThanOrEqual" or "lessThanOrEqual" (ignored for
    /// "list" and "custom"); \a value1 and \a value2 are formulas or values (a list as "\"a,b,c\"").
    bool AddDataValidation(const QString& type, const QString& op, int rowFirst, int rowLast, int colFirst, int colLast,
                           const QString& value1, const QString& value2 = QString(), const QString& prompt = QString(),
                           const QString& error = QString());
    /// The number of data validations.
    int DataValidationSize() const;
    /// Validation \a index: its type, with its cells and first value; empty for a bad index.
    QString DataValidation(int index, int* rowFirst, int* rowLast, int* colFirst, int* colLast,
                           QString* value1 = nullptr) const;
    /// Removes all data validations.
    bool RemoveDataValidations();

    // ---- page and view ----

    /// Page margins in inches.
    double MarginLeft() const;
    bool SetMarginLeft(double inches);   ///< Sets the left margin (0 to 49 inches).
    double MarginRight() const;          ///< The right margin.
    bool SetMarginRight(double inches);  ///< Sets the right margin.
    double MarginTop() const;            ///< The top margin.
    bool SetMarginTop(double inches);    ///< Sets the top margin.
    double MarginBottom() const;         ///< The bottom margin.
    bool SetMarginBottom(double inches); ///< Sets the bottom margin.
    /// The page header text (with its &-codes).
    QString Header() const;
    /// Sets the page header and its margin in inches.
    bool SetHeader(const QString& header, double margin = 0.3);
    /// The page footer text.
    QString Footer() const;
    /// Sets the page footer and its margin in inches.
    bool SetFooter(const QString& footer, double margin = 0.3);
    /// The header margin in inches.
    double HeaderMargin() const;
    /// The footer margin in inches.
    double FooterMargin() const;
    /// Sets the print area.
    bool SetPrintArea(int rowFirst, int rowLast, int colFirst, int colLast);
    /// The print area; false when none.
    bool PrintArea(int* rowFirst, int* rowLast, int* colFirst, int* colLast) const;
    /// Removes the print area.
    bool ClearPrintArea();
    /// Rows repeated at the top of each printed page.
    bool SetPrintRepeatRows(int rowFirst, int rowLast);
    /// The repeated rows; false when none.
    bool PrintRepeatRows(int* rowFirst, int* rowLast) const;
    /// Columns repeated at the left of each printed page.
    bool SetPrintRepeatCols(int colFirst, int colLast);
    /// The repeated columns; false when none.
    bool PrintRepeatCols(int* colFirst, int* colLast) const;
    /// Removes repeated rows and columns.
    bool ClearPrintRepeats();
    /// Fits the printout to pages wide by pages tall (0: as many as needed).
    bool SetPrintFit(int wPages = 1, int hPages = 1);
    /// The fit; false when the sheet prints at a scale instead.
    bool GetPrintFit(int* wPages, int* hPages) const;
    /// The print scale in percent.
    int PrintZoom() const;
    /// Sets the print scale (10 to 400 percent) and stops fitting to pages.
    bool SetPrintZoom(int zoom);
    /// The view zoom in percent.
    int Zoom() const;
    /// Sets the view zoom (10 to 400 percent).
    bool SetZoom(int zoom);
    /// Whether gridlines are shown.
    bool DisplayGridlines() const;
    /// Shows or hides gridlines.
    bool SetDisplayGridlines(bool show);
    /// Whether gridlines are printed.
    bool PrintGridlines() const;
    /// Prints gridlines or not.
    bool SetPrintGridlines(bool print);
    /// Whether the printout is centred horizontally.
    bool HCenter() const;
    /// Centres the printout horizontally or not.
    bool SetHCenter(bool center);
    /// Whether the printout is centred vertically.
    bool VCenter() const;
    /// Centres the printout vertically or not.
    bool SetVCenter(bool center);
    /// Whether the page is landscape.
    bool Landscape() const;
    /// Sets landscape or portrait.
    bool SetLandscape(bool landscape);
    /// The paper size code (0 default, 9 A4, ...).
    int Paper() const;
    /// Sets the paper size code.
    bool SetPaper(int paper);
    /// Adds (\a pageBreak true) or removes a page break above \a row.
    bool SetHorPageBreak(int row, bool pageBreak = true);
    /// The number of horizontal page breaks.
    int GetHorPageBreakSize() const;
    /// The row of horizontal page break \a index, -1 for a bad index.
    int GetHorPageBreak(int index) const;
    /// Adds or removes a page break left of \a col.
    bool SetVerPageBreak(int col, bool pageBreak = true);
    /// The number of vertical page breaks.
    int GetVerPageBreakSize() const;
    /// The column of vertical page break \a index, -1 for a bad index.
    int GetVerPageBreak(int index) const;
    /// Freezes the rows above \a row and the columns left of \a col (0, 0 unfreezes).
    bool Split(int row, int col);
    /// The frozen split; false when there is none.
    bool SplitInfo(int* row, int* col) const;
    /// The top-left cell of the view.
    bool GetTopLeftView(int* row, int* col) const;
    /// Scrolls the view so that the cell is top left.
    bool SetTopLeftView(int row, int col);
    /// The colour of the sheet's tab, invalid for none.
    QColor TabColor() const;
    /// Sets the colour of the sheet's tab (invalid: none).
    bool SetTabColor(const QColor& color);
    /// Whether the sheet reads right to left.
    bool RightToLeft() const;
    /// Sets right-to-left reading.
    bool SetRightToLeft(bool rightToLeft);
    /// Whether the sheet is hidden.
    bool Hidden() const;
    /// Hides or shows the sheet (the only visible sheet cannot be hidden).
    bool SetHidden(bool hidden);
    /// Whether the sheet is protected.
    bool Protect() const;
    /// Protects the sheet or lifts the protection. A password is kept only as
    /// the format's legacy hash, never in clear text.
    bool SetProtect(bool protect, const QString& password = QString());

    // ---- addresses and extent ----

    /// The address of a cell such as "B3" or "$B$3" (a relative part has no "$"); empty outside the sheet.
    QString RowColToAddr(int row, int col, bool rowRelative = true, bool colRelative = true) const;
    /// Parses an address such as "B3" or "$B$3"; false when it is not one of the sheet.
    bool AddrToRowCol(const QString& addr, int* row, int* col, bool* rowRelative = nullptr,
                      bool* colRelative = nullptr) const;
    // The sheet keeps its used range: the four extent members cost the same
    // however large the sheet is, also in a loop's condition.

    /// The first row that holds cells (0 for an empty sheet).
    int FirstRow() const;
    /// One past the last row that holds cells (0 for an empty sheet).
    int LastRow() const;
    /// The first column that holds cells (0 for an empty sheet).
    int FirstCol() const;
    /// One past the last column that holds cells (0 for an empty sheet).
    int LastCol() const;
    /// The first row at or after row that holds cells, -1 when none does.
    int NextRow(int row) const;
    /// The first column at or after col of row where a cell is stored (blank
    /// cells included), -1 when none is. Walking a sheet with NextRow and
    /// NextCol visits only stored cells, however far apart they are.
    int NextCol(int row, int col) const;

    /// The sheet's name.
    QString Name() const;
    /// Renames the sheet; false for an empty, taken or invalid name (at most 31
    /// characters, none of []:*?/\).
    bool SetName(const QString& name);
    /// The book's last error message as text.
    QString ErrorToMessage() const;

private:
    bool ok(int row, int col) const;
    bool fail(const QString& message) const;
    bool shiftRows(int at, int count);
    bool shiftCols(int at, int count);

    LibXLExcel* m_book = nullptr;
    xl::Sheet* m_sheet = nullptr;
};
