#pragma once

#include <QByteArray>

namespace os {

// What appendToFile did.
enum class AppendResult {
    Written,    // every byte is at the end of the file
    CannotOpen, // the file could not be opened (missing folder, no access): nothing written
    WriteFailed // the file was opened but the bytes were not all written (disk full, ...)
};

// Appends bytes to the file at nativePath (a path as QFile::encodeName makes
// it), creating the file with mode 0666 less the umask when it is missing.
// The bytes go out in one write(2) on a descriptor opened with O_APPEND, so
// that what processes append to one file at the same time never interleaves
// within one call; the file is closed again before the call returns.
AppendResult appendToFile(const QByteArray& nativePath, const QByteArray& bytes);

} // namespace os
