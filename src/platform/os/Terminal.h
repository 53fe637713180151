#pragma once

namespace os {

// True when standard error (stream 2), standard output (1) or standard
// input (0) is a terminal; false for files, pipes and anything else.
bool isTerminal(int stream);

} // namespace os
