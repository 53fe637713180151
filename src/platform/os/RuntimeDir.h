#pragma once
// The OS layer: the only code that talks to the operating system directly.
// docs/platform.md states the contract that peers in other languages follow.

#include <QString>

namespace os {

// The runtime folder R: $KAL_RUNTIME_DIR, else $XDG_RUNTIME_DIR/kal, else
// /tmp/kal-<uid>. Created with mode 0700 on first use; empty text when it
// cannot be created.
QString runtimeDir();

// A sub-folder of R ("shm", "mutex", "wnd", "hwnd"), created with mode 0700.
QString runtimeSubDir(const QString& name);

// A kernel-object name as a file name: every character outside A-Z, a-z,
// 0-9, ".", "_" and "-" becomes "_".
QString objectFileName(const QString& name);

} // namespace os
