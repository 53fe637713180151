#include "platform/os/Terminal.h"

#include <unistd.h>

namespace os {

bool isTerminal(StandardStream stream)
{
    return ::isatty(static_cast<int>(stream)) == 1;
}

} // namespace os
