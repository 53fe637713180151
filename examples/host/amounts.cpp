#include "HostSteps.h"

#include "SharedInterface/SharedInterface.h"

#include <cstdio>

namespace host {

bool showAmounts(QTextStream& out)
{
    // Rounding goes through the service library zTranKal.dll beside the
    // program; without it the display text is empty.
    const QString rounded = SharedInterface::Round(2.675, 2, false);
    out << "round 2.675 2: " << rounded << '\n';
    out << "round 2.5 2 keep zeros: " << SharedInterface::Round(2.5, 2, true) << '\n';
    out << "amount 1005000: " << SharedInterface::NumToChar_(1005000) << '\n';
    out << "amount 100: " << SharedInterface::NumToChar_(100) << '\n';
    if (rounded.isEmpty()) {
        std::fputs("sihost: no rounding: is zTranKal.dll beside the program?\n", stderr);
        return false;
    }
    return true;
}

} // namespace host
