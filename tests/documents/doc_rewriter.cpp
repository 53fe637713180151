// A peer process: rewrites the document at PATH with the writer MODE in a
// loop, generation B, A, B, ..., printing "ok" after each write, until killed.
#include "DocRewrite.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    QTextStream out(stdout);
    for (int n = 0;; ++n) {
        const bool ok = docrewrite::write(args.at(1), args.at(2), n % 2 ? QStringLiteral("A") : QStringLiteral("B"));
        out << (ok ? "ok" : "failed") << Qt::endl;
        if (!ok)
            return 1;
    }
}
