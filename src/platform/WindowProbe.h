#pragma once

#include "sharedinterface_export.h"

#include <QString>

/// Probes the message windows of the machine from outside the library's
/// channels: finds a window by class name and sends it text as a copy-data
/// message. Meant for tools and diagnostics (sitool win).
class SHAREDINTERFACE_EXPORT WindowProbe
{
public:
    /// The handle of the live window of className, or 0.
    static qint64 find(const QString& className);

    /// Sends text to the window of className as a copy-data message (its bytes
    /// in UTF-8, or UTF-16LE when utf16 is true; dwData 0) and stores the
    /// window procedure's result in *result. timeoutMs < 0 uses the default
    /// limit of 5 s. Returns false, with *error set, when no such window
    /// lives or it does not answer in time.
    static bool sendText(const QString& className, const QString& text, bool utf16, int timeoutMs, qint64* result,
                         QString* error);
};
