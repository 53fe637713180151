// Takes both scrambling readers before the application object exists, then
// makes one and prints the fixed key each reader uses, separated by a space.
#include "project_definitions/BoDecryption.h"
#include "project_definitions/KalDecryption.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    BoDecryption* bo = BoDecryption::getInstance();
    KalDecryption* kal = KalDecryption::getInstance();
    const QString early = bo->Cl_Encrypt(QStringLiteral("x")); // a use before the application
    Q_UNUSED(early)
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << bo->scrambleParameters().fixedKey << ' ' << kal->scrambleParameters().fixedKey << '\n';
    return 0;
}
