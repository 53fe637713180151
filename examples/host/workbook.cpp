/*
 * Writes a fixed two-item bill into a new workbook, once as XLSX and once as XLS under the log
 * folder of the application path, and reads each file back. exportBill builds and saves one book.
 * exportWorkbook picks the path for each format, reopens the saved file and prints three cells of
 * its last data row.
 */
#include "HostSteps.h"

#include "LibXLTool/LibXLExcel.h"
#include "LibXLTool/LibXLExcelSheet.h"
#include "SharedInterface/SharedInterface.h"

#include <cstdio>
#include <memory>

namespace host {

namespace {

struct BillItem
{
    const char* code;
    const char* name;
    const char* unit;
    double quantity;
};

// Two items, so below the header in row 0 they land in sheet rows 1 and 2.
const BillItem kBill[] = {
    {"010101001001", "平整场地", "m2", 1200.5},
    {"010501003001", "C30 混凝土独立基础", "m3", 86.4},
};

// Writes the bill into a new book of type and saves it at path.
bool exportBill(int type, const QString& path)
{
    LibXLExcel book(type);
    std::unique_ptr<LibXLExcelSheet> sheet(book.AddSheet(QStringLiteral("分部分项")));
    if (!sheet)
        return false;
    const char* const header[] = {"项目编码", "项目名称", "单位", "工程量"};
    for (int c = 0; c < 4; ++c)
        sheet->WriteStr(0, c, QString::fromUtf8(header[c]));
    int row = 1;
    for (const BillItem& item : kBill) {
        sheet->WriteStr(row, 0, QString::fromUtf8(item.code));
        sheet->WriteStr(row, 1, QString::fromUtf8(item.name));
        sheet->WriteStr(row, 2, QString::fromUtf8(item.unit));
        sheet->WriteNum(row, 3, item.quantity);
        ++row;
    }
    return book.Save(path);
}

} // namespace

bool exportWorkbook(QTextStream& out)
{
    const QString base = SharedInterface::GetAppPath() + QStringLiteral("/log/sihost-bill");
    for (int type : {int(LibXLExcel::XLSX), int(LibXLExcel::XLS)}) {
        const QString path = base + (type == LibXLExcel::XLSX ? QStringLiteral(".xlsx") : QStringLiteral(".xls"));
        if (!exportBill(type, path)) {
            std::fprintf(stderr, "sihost: cannot write the bill to %s\n", qPrintable(path));
            // The first format that fails stops the loop, so an XLSX failure skips the XLS
            // attempt.
            return false;
        }
        std::unique_ptr<LibXLExcel> book(LibXLExcel::Open(path));
        std::unique_ptr<LibXLExcelSheet> sheet(book ? book->GetSheet(0) : nullptr);
        if (!sheet) {
            std::fprintf(stderr, "sihost: cannot read the bill back from %s\n", qPrintable(path));
            return false;
        }
        // Row 2 holds the second kBill item. Columns 1, 3 and 2 give its name, its quantity and
        // its unit, in that order.
        out << "workbook " << path.mid(path.lastIndexOf(QLatin1Char('.')) + 1) << ": " << sheet->ReadStr(2, 1) << ' '
            << sheet->ReadStr(2, 3) << ' ' << sheet->ReadStr(2, 2) << '\n';
    }
    return true;
}

} // namespace host
