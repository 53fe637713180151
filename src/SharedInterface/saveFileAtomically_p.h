#pragma once
// Internal: how every document writer replaces a file.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace si {

// Replaces the content of path with bytes atomically: they are written to a
// temporary file beside it, which is renamed over path only when every byte
// was written. On failure path keeps its old content (or stays missing), the
// temporary file is removed, and *error, when given, says why.
inline bool saveFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace si
