/*
 * Answers whether one of the three standard streams is a terminal.
 */
#include "platform/os/Terminal.h"

#include <unistd.h>

namespace os {

bool isTerminal(int stream)
{
    return (stream == 0 || stream == 1 || stream == 2) && isatty(stream) == 1;
}

} // namespace os
