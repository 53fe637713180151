#pragma once

#include "sharedinterface_export.h"

#include "LibXLTool/LibXLExcelFormat.h"
#include "LibXLTool/LibXLExcelSheet.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace xl {
struct Book;
}

/**
 * An Excel workbook: opened from a file or made empty, read and changed
 * through its sheets (LibXLExcelSheet) and formats (LibXLExcelFormat), and
 * saved. The workbook lives in memory in a model of our own; the .xlsx format
 * is read and written here (see docs/excel.md).
 *
 * Failures are results: false, 0, an empty text or null, never an exception.
 * ErrorToMessage() then tells why. An object whose book could not be made (an
 * ExcelType other than 1 or 2) answers every member that way.
 *
 * Sheets handed out as LibXLExcelSheet* are new objects owned by the caller
 * (delete them when done; the sheet stays in the book). They stay usable
 * while the book lives and the sheet is not deleted.
 *
 * \code
 * std::unique_ptr<LibXLExcel> book(LibXLExcel::Open(path));
 * if (!book) ...                        // missing file or another suffix
 * std::unique_ptr<LibXLExcelSheet> sheet(book->GetSheet(0));
 * QString code = sheet->ReadStr(2, 0);
 * sheet->WriteNum(2, 3, 12.5);
 * book->Save();                         // atomically, to the opened path
 * \endcode
 */
class SHAREDINTERFACE_EXPORT LibXLExcel
{
public:
    /// The file format of a book: 1 for .xlsx, 2 for .xls.
    enum ExcelType { XLSX = 1, XLS = 2 };

    /// Makes an empty book of \a type (1 or 2). Any other value makes no book.
    explicit LibXLExcel(int type = XLSX);
    ~LibXLExcel();
    LibXLExcel(const LibXLExcel&) = delete;
    LibXLExcel& operator=(const LibXLExcel&) = delete;

    /// Opens the workbook at \a path. Null when the file does not exist, its
    /// lower-case suffix is neither "xlsx" nor "xls", or it cannot be read
    /// (the reason goes to the log). The caller owns the result.
    static LibXLExcel* Open(const QString& path);
    /// Like Open: reads the whole file into memory and loads the book from
    /// those bytes. (Open does the same, so both give the same book.)
    static LibXLExcel* OpenRaw(const QString& path);

    /// Loads the workbook at \a path into this book, replacing its content.
    /// False (the book unchanged, the reason in ErrorToMessage()) when the file
    /// cannot be read, is not a workbook of the book's type, or breaks one of
    /// the limits against hostile files (docs/excel.md).
    bool Load(const QString& path);

    /// Saves to \a path when it is not empty (and keeps it as the book's path),
    /// otherwise to the stored path. A path ending in ".xls" is written as
    /// .xls, one ending in ".xlsx" as .xlsx (and the book takes that type),
    /// any other in the book's type. The file is replaced atomically: it is
    /// written beside the target and renamed over it when complete, so a failed
    /// save leaves the old file as it was. False without a book, without a
    /// path, or when writing fails (see ErrorToMessage()).
    bool Save(const QString& path = QString());
    /// The stored path (absolute after Open), empty for a new unsaved book.
    QString GetFilePath() const;
    /// True when the book was opened from a file.
    bool IsOpened() const;
    /// The book's type: 1, 2, or 0 without a book.
    int Type() const;

    /// Appends a sheet named \a name (an empty name is logged and still
    /// added; a taken or invalid name fails with null). New sheets have the
    /// default row height 14.25. The caller owns the result.
    LibXLExcelSheet* AddSheet(const QString& name);
    /// Inserts a sheet before \a index (as AddSheet; null for an index outside 0..count).
    LibXLExcelSheet* InsertSheet(int index, const QString& name);
    /// The sheet at \a index, or null. The caller owns the result.
    LibXLExcelSheet* GetSheet(int index);
    /// The first sheet named exactly \a name, or null. The caller owns the result.
    LibXLExcelSheet* GetSheetByName(const QString& name);
    /// Every sheet, in order.
    QList<LibXLExcelSheet> GetSheets();
    /// The number of sheets (0 without a book).
    int GetSheetCount() const;
    /// Deletes the sheet at \a index; objects for it must no longer be used. False for a bad index.
    bool DelSheet(int index);
    /// Moves the sheet at \a from to position \a to. False for a bad index.
    bool MoveSheet(int from, int to);
    /// The active sheet (the one shown first), or null. The caller owns the result.
    LibXLExcelSheet* GetActiveSheet();
    /// Makes the sheet at \a index active; false for a bad index.
    bool SetActiveSheet(int index);
    /// Makes \a sheet (a sheet of this book) active; false otherwise.
    bool SetActiveSheet(LibXLExcelSheet* sheet);

    /// The default font's name and size (points); false without a book.
    bool GetDefaultFont(QString& name, int& size) const;
    /// Sets the default font; false without a book, an empty name or a size outside 1..409.
    bool SetDefaultFont(const QString& name, int size);

    /// A new format, a copy of \a like when it is given; null without a book.
    LibXLExcelFormat AddFormat(const LibXLExcelFormat& like = LibXLExcelFormat());
    /// The number of formats of the book.
    int FormatSize() const;
    /// The format at \a index (0 is the default format), or null.
    LibXLExcelFormat Format(int index);
    /// The id of the number format \a code (a built-in id when it is one),
    /// added when new; 0 without a book or for an empty code.
    int AddCustomNumFormat(const QString& code);
    /// The code of number format \a id (built-in or custom), empty when unknown.
    QString CustomNumFormat(int id) const;

    /// Adds the picture in \a file (PNG, JPEG, GIF or BMP) to the book and
    /// returns its id for LibXLExcelSheet::SetPicture, or -1.
    int AddPicture(const QString& file);
    /// Adds a picture from its bytes; -1 when they are not a picture Qt can read.
    int AddPicture2(const QByteArray& data);
    /// The number of pictures of the book.
    int PictureSize() const;
    /// The bytes of picture \a id, empty for a bad id.
    QByteArray GetPicture(int id) const;

    /// Whether dates count from 1904 instead of 1900.
    bool IsDate1904() const;
    /// Sets the date system; false without a book.
    bool SetDate1904(bool date1904);
    /// The serial number of a date and time in the book's date system; 0 without a book.
    double DatePack(int year, int month, int day, int hour = 0, int min = 0, int sec = 0, int msec = 0) const;
    /// Splits a serial number into its date and time; false without a book.
    bool DateUnpack(double value, int* year, int* month, int* day, int* hour = nullptr, int* min = nullptr,
                    int* sec = nullptr, int* msec = nullptr) const;

    /// The text of the book's last error ("ok" when none; a fixed text without a book).
    QString ErrorToMessage() const;

    /// The model of the book (for the workbook classes).
    xl::Book* Handle() const { return m_book.get(); }

private:
    static LibXLExcel* load(const QString& path);
    LibXLExcelSheet* sheetAt(int index);

    std::unique_ptr<xl::Book> m_book;
    bool m_opened = false;
    QString m_path;
    int m_type = 0;
};
