/*
 * Gives a book's xl::Format a Qt-facing handle: each getter reads a field of the shared format and
 * turns the model's integer codes and packed colours into QFont, QColor and Qt::Alignment, and
 * each setter checks its argument and writes straight into the format, so every cell using it
 * changes at once. Font edits build a whole xl::Font and hand it to the book's fontLike, which
 * supplies the font the format then points to. Every member first checks m_format, and the
 * constructor pairs it with m_book, so the book pointer needs no separate check.
 */
#include "LibXLTool/LibXLExcelFormat.h"

#include "LibXLTool/Workbook_p.h"

namespace {

// Colour 0 stands for the automatic colour and becomes an invalid QColor; any other value is read
// as ARGB.
QColor toQColor(uint32_t argb)
{
    return argb ? QColor::fromRgba(argb) : QColor();
}

// The alpha byte is forced to 0xff so that a valid colour can never pack to 0. Transparent black
// (rgba 0) becomes 0xff000000 and stays distinct from the automatic colour.
uint32_t fromQColor(const QColor& c)
{
    return c.isValid() ? (c.rgba() | 0xff000000u) : 0;
}

} // namespace

// Each pointer is kept only when the other is given too, so both are set or both are null. That is
// why setters may use m_book after testing only m_format.
LibXLExcelFormat::LibXLExcelFormat(xl::Book* book, xl::Format* format)
    : m_book(format ? book : nullptr)
    , m_format(book ? format : nullptr)
{
}

bool LibXLExcelFormat::IsNull() const
{
    return !m_format;
}

QFont LibXLExcelFormat::GetFont() const
{
    if (!m_format || !m_format->font)
        return QFont();
    return xl::toQFont(*m_format->font);
}

bool LibXLExcelFormat::SetFont(const QFont& font)
{
    if (!m_format)
        return false;
    // Fonts are shared between formats: the format gets a font of its own
    // properties instead of the one it had being changed.
    xl::Font f = m_format->font ? *m_format->font : xl::Font();
    f.name = font.family();
    // A QFont with a pixel size reports a point size of -1; the old size is then kept.
    if (font.pointSizeF() > 0)
        f.size = font.pointSizeF();
    f.bold = font.bold();
    f.italic = font.italic();
    // An underline style the font already has (any nonzero value) is kept; otherwise a plain
    // underline is 1, and no underline clears it to 0.
    f.underline = font.underline() ? (f.underline ? f.underline : 1) : 0;
    f.strike = font.strikeOut();
    m_format->font = m_book->fontLike(f);
    return true;
}

QColor LibXLExcelFormat::FontColor() const
{
    return m_format && m_format->font ? toQColor(m_format->font->color) : QColor();
}

bool LibXLExcelFormat::SetFontColor(const QColor& color)
{
    if (!m_format)
        return false;
    xl::Font f = m_format->font ? *m_format->font : xl::Font();
    f.color = fromQColor(color);
    m_format->font = m_book->fontLike(f);
    return true;
}

Qt::Alignment LibXLExcelFormat::GetAlignment() const
{
    if (!m_format)
        return Qt::Alignment();
    Qt::Alignment a;
    // Two model codes can read back as the same flag: 1 and 4 both give AlignLeft, 2 and 6
    // AlignHCenter, 5 and 7 AlignJustify. Code 0 and unknown codes add no horizontal flag.
    switch (m_format->halign) {
    case 1:
    case 4:
        a |= Qt::AlignLeft;
        break;
    case 2:
    case 6:
        a |= Qt::AlignHCenter;
        break;
    case 3:
        a |= Qt::AlignRight;
        break;
    case 5:
    case 7:
        a |= Qt::AlignJustify;
        break;
    default:
        break;
    }
    // Only 0 and 1 are told apart; every other vertical code, including values from a loaded file,
    // reads as AlignBottom.
    switch (m_format->valign) {
    case 0:
        a |= Qt::AlignTop;
        break;
    case 1:
        a |= Qt::AlignVCenter;
        break;
    default:
        a |= Qt::AlignBottom;
        break;
    }
    return a;
}

bool LibXLExcelFormat::SetAlignment(Qt::Alignment alignment)
{
    if (!m_format)
        return false;
    // The first matching flag wins, so AlignLeft | AlignRight sets code 1 and AlignHCenter |
    // AlignJustify sets 2. SetAlignment only produces the codes 0, 1, 2, 3 and 5.
    if (alignment & Qt::AlignLeft)
        m_format->halign = 1;
    else if (alignment & Qt::AlignHCenter)
        m_format->halign = 2;
    else if (alignment & Qt::AlignRight)
        m_format->halign = 3;
    else if (alignment & Qt::AlignJustify)
        m_format->halign = 5;
    else
        m_format->halign = 0;
    // AlignBottom needs no test: it falls into the last branch with every other vertical value,
    // giving code 2.
    if (alignment & Qt::AlignTop)
        m_format->valign = 0;
    else if (alignment & Qt::AlignVCenter)
        m_format->valign = 1;
    else
        m_format->valign = 2;
    return true;
}

int LibXLExcelFormat::NumFormat() const
{
    return m_format ? m_format->numFmt : 0;
}

bool LibXLExcelFormat::SetNumFormat(int id)
{
    if (!m_format || id < 0)
        return false;
    m_format->numFmt = id;
    return true;
}

bool LibXLExcelFormat::Wrap() const
{
    return m_format && m_format->wrap;
}

bool LibXLExcelFormat::SetWrap(bool wrap)
{
    if (!m_format)
        return false;
    m_format->wrap = wrap;
    return true;
}

int LibXLExcelFormat::Rotation() const
{
    return m_format ? m_format->rotation : 0;
}

bool LibXLExcelFormat::SetRotation(int degrees)
{
    if (!m_format || !((degrees >= 0 && degrees <= 180) || degrees == 255))
        return false;
    m_format->rotation = degrees;
    return true;
}

int LibXLExcelFormat::Indent() const
{
    return m_format ? m_format->indent : 0;
}

bool LibXLExcelFormat::SetIndent(int level)
{
    if (!m_format || level < 0 || level > 15)
        return false;
    m_format->indent = level;
    return true;
}

bool LibXLExcelFormat::ShrinkToFit() const
{
    return m_format && m_format->shrink;
}

bool LibXLExcelFormat::SetShrinkToFit(bool shrink)
{
    if (!m_format)
        return false;
    m_format->shrink = shrink;
    return true;
}

LibXLExcelFormat::BorderStyle LibXLExcelFormat::GetBorder(BorderSide side) const
{
    if (!m_format || side < SideLeft || side > SideBottom)
        return BorderNone;
    // The side enum values 0 to 3 index the border array directly.
    return BorderStyle(m_format->border[side]);
}

bool LibXLExcelFormat::SetBorder(BorderStyle style)
{
    if (!m_format || style < BorderNone || style > BorderSlantDashDot)
        return false;
    for (int& b : m_format->border)
        b = style;
    return true;
}

bool LibXLExcelFormat::SetBorder(BorderSide side, BorderStyle style)
{
    if (!m_format || side < SideLeft || side > SideBottom || style < BorderNone || style > BorderSlantDashDot)
        return false;
    m_format->border[side] = style;
    return true;
}

QColor LibXLExcelFormat::BorderColor(BorderSide side) const
{
    if (!m_format || side < SideLeft || side > SideBottom)
        return QColor();
    return toQColor(m_format->borderColor[side]);
}

bool LibXLExcelFormat::SetBorderColor(const QColor& color)
{
    if (!m_format)
        return false;
    for (uint32_t& c : m_format->borderColor)
        c = fromQColor(color);
    return true;
}

QColor LibXLExcelFormat::FillColor() const
{
    // Only a pattern code of 1 counts as a solid fill; any other pattern reads as no fill colour.
    return m_format && m_format->fillPattern == 1 ? toQColor(m_format->fillFg) : QColor();
}

bool LibXLExcelFormat::SetFillColor(const QColor& color)
{
    if (!m_format)
        return false;
    // An invalid colour sets the pattern to 0 and the colour to 0, removing the fill; the
    // background colour is always cleared.
    m_format->fillPattern = color.isValid() ? 1 : 0;
    m_format->fillFg = fromQColor(color);
    m_format->fillBg = 0;
    return true;
}

bool LibXLExcelFormat::Locked() const
{
    return m_format && m_format->locked;
}

bool LibXLExcelFormat::SetLocked(bool locked)
{
    if (!m_format)
        return false;
    m_format->locked = locked;
    return true;
}

bool LibXLExcelFormat::Hidden() const
{
    return m_format && m_format->hidden;
}

bool LibXLExcelFormat::SetHidden(bool hidden)
{
    if (!m_format)
        return false;
    m_format->hidden = hidden;
    return true;
}
