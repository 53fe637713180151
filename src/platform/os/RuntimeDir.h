#pragma once
// The OS layer: the only code that talks to the operating system directly.
// docs/platform.md states the contract that peers in other languages follow.

#include <QString>

namespace os {

// The runtime folder R: $KAL_RUNTIME_DIR, else $XDG_RUNTIME_DIR/kal, else
// /tmp/kal-<uid>. A missing folder is created with mode 0700. An existing one
// must belong to this user and grant nothing to group or others; it is never
// changed. Empty text when the folder cannot be made or is refused, with the
// reason in *error (and in the log of the OS layer).
QString runtimeDir(QString* error = nullptr);

// A sub-folder of R ("shm", "mutex", "wnd", "hwnd"), under the same rules as
// R itself; empty text, with the reason in *error, when it cannot be used.
QString runtimeSubDir(const QString& name, QString* error = nullptr);

// A kernel-object name as a file name: every character (Unicode code point;
// an unpaired UTF-16 surrogate counts as one) outside A-Z, a-z, 0-9, ".", "_"
// and "-" becomes one "_".
QString objectFileName(const QString& name);

} // namespace os
