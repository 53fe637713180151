#pragma once

#include <QByteArray>
#include <QString>

namespace os {

// Gives the file at path the "hidden" attribute of the platform. Linux has no
// such attribute (a hidden file is one whose name starts with "."), so this
// does nothing and answers whether the file exists; names are never changed.
bool setHiddenAttribute(const QString& path);

// A file that only its owner may read (a key, a token).
enum class PrivateFile {
    Read,    // *data holds the bytes
    Missing, // nothing is at path, not even a link
    Refused  // *why says why: not this user's, open to group or others, not a regular file, unreadable
};

// Reads the file at path when it is a regular file of this user that grants
// nothing to group or others (checked on the opened file; a symbolic link is
// followed, and one that leads nowhere is refused, never taken as missing).
PrivateFile readPrivateFile(const QString& path, QByteArray* data, QString* why);

// Creates the file at path with mode 0600 holding data, complete or not at
// all, and only when nothing is there: an existing file or a symbolic link
// (even one that leads nowhere) is never written through or replaced. False
// with the reason in *why; *exists is set when something was already there
// (another process may just have created it).
bool createPrivateFile(const QString& path, const QByteArray& data, QString* why, bool* exists);

} // namespace os
