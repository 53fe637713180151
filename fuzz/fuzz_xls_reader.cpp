// .xls files from anywhere: LibXLExcel::Load must refuse or read any bytes
// without crashing or growing without bound, and what it reads must save and
// read back.
//
// The first byte of an input chooses what the rest is: the whole file (0), or
// the "Workbook" stream of BIFF8 records (1), which is packed into a compound
// document here so that changes reach the records rather than the container.
#include "LibXLTool/LibXLExcel.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include "FuzzTempDir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir& dir()
{
    return fuzztmp::dir(QStringLiteral("fuzz_xls"));
}

QByteArray pack(const QByteArray& stream)
{
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    if (!gsf_output_write(child, size_t(stream.size()), reinterpret_cast<const guint8*>(stream.constData())))
        abort();
    gsf_output_close(child);
    g_object_unref(child);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    const QByteArray out(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
                         int(gsf_output_size(sink)));
    g_object_unref(sink);
    return out;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void touch(LibXLExcel& book)
{
    for (const LibXLExcelSheet& s : book.GetSheets()) {
        const int lastRow = std::min(s.LastRow(), s.FirstRow() + 64);
        const int lastCol = std::min(s.LastCol(), s.FirstCol() + 64);
        for (int r = s.FirstRow(); r < lastRow; ++r)
            for (int c = s.FirstCol(); c < lastCol; ++c) {
                (void)s.ReadStr(r, c);
                (void)s.CellFormat(r, c).GetFont();
            }
        (void)s.ColWidth(0);
        (void)s.RowHeight(0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nLibXLTool.*=false"));
    gsf_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const QByteArray file = data[0] % 2 ? pack(rest) : rest;
    const QString in = dir().filePath(QStringLiteral("in.xls"));
    const QString out = dir().filePath(QStringLiteral("out.xls"));
    if (!writeBytes(in, file))
        abort();
    LibXLExcel book(LibXLExcel::XLS);
    if (!book.Load(in)) {
        if (book.ErrorToMessage().isEmpty() || book.ErrorToMessage() == QLatin1String("ok"))
            abort(); // a refusal always says why
        return 0;
    }
    touch(book);
    if (book.GetSheetCount() == 0)
        return 0;
    if (!book.Save(out)) {
        if (book.ErrorToMessage().isEmpty())
            abort();
        return 0; // beyond what .xls holds (columns past 256): refused with the reason
    }
    LibXLExcel again(LibXLExcel::XLS);
    if (!again.Load(out) || again.GetSheetCount() != book.GetSheetCount()) {
        std::fprintf(stderr, "written file does not read back: %s\n", qPrintable(again.ErrorToMessage()));
        abort(); // what we write must read back
    }
    touch(again);
    return 0;
}
