#pragma once

#include <QString>

namespace os {

// Moves the file or folder at path into the desktop's trash as the
// freedesktop.org trash standard describes, from where a file manager
// can restore it:
//  - on the file system of $XDG_DATA_HOME (~/.local/share): into
//    $XDG_DATA_HOME/Trash;
//  - elsewhere: into $topdir/.Trash/<uid> (when $topdir/.Trash is a sticky
//    folder, not a link) or $topdir/.Trash-<uid>, $topdir being the mount
//    point of the path.
// The file goes to files/<name> and its original path and the time to
// info/<name>.trashinfo; <name> gets ".2", ".3", ... when taken. False, and
// nothing moved, when the path does not exist or no trash on its own file
// system can be used (files are never copied between file systems). Never
// asks the user. trashedPath, when given, receives the new path.
bool moveToTrash(const QString& path, QString* trashedPath = nullptr);

} // namespace os
