#pragma once
// Whether a standard stream of this process is a terminal (a console window),
// for programs that draw progress bars only where someone watches them.

namespace os {

// The standard streams by their descriptor numbers.
enum StandardStream { StandardInput = 0, StandardOutput = 1, StandardError = 2 };

// True when the stream is connected to a terminal.
bool isTerminal(StandardStream stream);

} // namespace os
