// Saves, to the file given, a document holding a 32 MiB text of "<" (printed
// as 128 MiB of "&lt;"). Prints why the save failed and exits 0 when it was
// refused; exits 1 when it was saved. Run under a memory limit by tst_parsexml.
#include "parsexml/parsexml.h"

#include <QCoreApplication>
#include <QTextStream>

#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    Parsexml xml;
    if (!xml.loadString(QStringLiteral("<r/>")))
        return 2;
    {
        const std::string big(32u << 20, '<');
        xml.selectNode(QStringLiteral("/r")).node().text().set(big.c_str());
    }
    const bool saved = xml.saveFile(QString::fromLocal8Bit(argv[1]), false);
    QTextStream(stdout) << (saved ? QStringLiteral("saved") : xml.errorString()) << '\n';
    return saved ? 1 : 0;
}
