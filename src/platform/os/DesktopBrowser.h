#pragma once

#include <QString>

namespace os {

// The executable of the user's default web browser as the desktop sets it:
// the first handler of "x-scheme-handler/http" in the [Default Applications]
// of the mimeapps.list files (in the XDG order: $XDG_CONFIG_HOME,
// $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications, $XDG_DATA_DIRS/applications,
// each desktop-specific file first), then the program of that desktop
// entry's Exec line, found on PATH when not absolute. Empty text when there is
// no default browser or its program cannot be found.
QString defaultBrowserPath();

} // namespace os
