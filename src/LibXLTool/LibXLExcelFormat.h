#pragma once

#include "sharedinterface_export.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>

namespace xl {
struct Book;
struct Format;
} // namespace xl

/**
 * One cell format of a workbook: font, number format, alignment, borders,
 * fill and protection. The format belongs to its book and is shared by every
 * cell that uses it, so a change shows in all of them. A default-constructed
 * LibXLExcelFormat is null: every getter then returns 0, false, an empty text
 * or a default value, and every setter returns false.
 *
 * \code
 * LibXLExcelFormat money = book->AddFormat();
 * money.SetNumFormat(book->AddCustomNumFormat(QStringLiteral("#,##0.00")));
 * money.SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
 * sheet->WriteNum(1, 2, 1234.5, money);
 * \endcode
 */
class SHAREDINTERFACE_EXPORT LibXLExcelFormat
{
public:
    /// Border line styles, in the order of the .xlsx format.
    enum BorderStyle {
        BorderNone = 0,
        BorderThin,
        BorderMedium,
        BorderDashed,
        BorderDotted,
        BorderThick,
        BorderDouble,
        BorderHair,
        BorderMediumDashed,
        BorderDashDot,
        BorderMediumDashDot,
        BorderDashDotDot,
        BorderMediumDashDotDot,
        BorderSlantDashDot
    };
    /// The four sides of a cell.
    enum BorderSide { SideLeft = 0, SideRight, SideTop, SideBottom };

    /// A null format (no book).
    LibXLExcelFormat() = default;
    /// The format \a format of \a book; used by the workbook classes.
    LibXLExcelFormat(xl::Book* book, xl::Format* format);

    /// True when the object wraps no format.
    bool IsNull() const;
    /// The wrapped format, null for a null object (used by the workbook classes).
    xl::Format* Handle() const { return m_format; }

    /// The font as a QFont: family, point size, bold, italic, underline and strike-out.
    QFont GetFont() const;
    /// Gives the format the font of \a font (the same six properties); false for a null format.
    bool SetFont(const QFont& font);
    /// The font colour; invalid for the automatic colour or a null format.
    QColor FontColor() const;
    /// Sets the font colour (an invalid colour is the automatic one); false for a null format.
    bool SetFontColor(const QColor& color);

    /// The horizontal and vertical alignment as Qt flags (no horizontal flag for "general").
    Qt::Alignment GetAlignment() const;
    /// Sets the alignment from Qt flags: Left, HCenter, Right, Justify; Top, VCenter, Bottom.
    /// A flag group left out is reset to general (horizontal) or bottom (vertical).
    bool SetAlignment(Qt::Alignment alignment);

    /// The number format id: built-in 0 to 49, or a custom id from LibXLExcel::AddCustomNumFormat.
    int NumFormat() const;
    /// Sets the number format id; false for a null format or a negative id.
    bool SetNumFormat(int id);

    /// Whether text wraps in the cell.
    bool Wrap() const;
    /// Sets text wrapping; false for a null format.
    bool SetWrap(bool wrap);
    /// The text rotation in degrees (0 to 180, 255 for vertical text).
    int Rotation() const;
    /// Sets the rotation; false for a null format or a value outside 0..180 and 255.
    bool SetRotation(int degrees);
    /// The indent level.
    int Indent() const;
    /// Sets the indent level (0 to 15); false otherwise.
    bool SetIndent(int level);
    /// Whether text shrinks to fit the cell.
    bool ShrinkToFit() const;
    /// Sets shrinking to fit; false for a null format.
    bool SetShrinkToFit(bool shrink);

    /// The border style of one side.
    BorderStyle GetBorder(BorderSide side) const;
    /// Sets the border style of all four sides; false for a null format.
    bool SetBorder(BorderStyle style);
    /// Sets the border style of one side; false for a null format.
    bool SetBorder(BorderSide side, BorderStyle style);
    /// The border colour of one side; invalid for automatic.
    QColor BorderColor(BorderSide side) const;
    /// Sets the border colour of all four sides; false for a null format.
    bool SetBorderColor(const QColor& color);

    /// The solid fill colour; invalid when the cell has no solid fill.
    QColor FillColor() const;
    /// Fills the cell with a solid colour; an invalid colour removes the fill.
    bool SetFillColor(const QColor& color);

    /// Whether the cell is locked when its sheet is protected (true by default).
    bool Locked() const;
    /// Sets locking; false for a null format.
    bool SetLocked(bool locked);
    /// Whether the formula is hidden when the sheet is protected.
    bool Hidden() const;
    /// Sets formula hiding; false for a null format.
    bool SetHidden(bool hidden);

    /// True when both wrap the same format (or both are null).
    bool operator==(const LibXLExcelFormat& other) const { return m_format == other.m_format; }
    /// True when they wrap different formats.
    bool operator!=(const LibXLExcelFormat& other) const { return m_format != other.m_format; }

private:
    xl::Book* m_book = nullptr;
    xl::Format* m_format = nullptr;
};
