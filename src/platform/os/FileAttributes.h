#pragma once

#include <QString>

namespace os {

// Gives the file at path the "hidden" attribute of the platform. Linux has no
// such attribute (a hidden file is one whose name starts with "."), so this
// does nothing and answers whether the file exists; names are never changed.
bool setHiddenAttribute(const QString& path);

} // namespace os
