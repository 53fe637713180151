#include "platform/os/FileAttributes.h"

#include <sys/stat.h>

#include <QFile>

namespace os {

bool setHiddenAttribute(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace os
