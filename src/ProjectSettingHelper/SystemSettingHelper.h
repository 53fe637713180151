#pragma once

#include "sharedinterface_export.h"

#include <QObject>
#include <QString>
#include <QVariant>

/**
 * The keys of the system options file (an INI file below the installation's
 * project-settings folder). Each enumerator's name is its key in the file.
 */
namespace SystemSetting {
Q_NAMESPACE_EXPORT(SHAREDINTERFACE_EXPORT)

/// The options kept by SystemSettingHelper; the INI key is the enumerator's name.
enum SystemSettingKey {
    DefaultProductMode = 0, ///< product mode opened at start ("Qxys", "Qxjs", "Qxzcb", "Qxqgc")
    LastProjectDirectory,   ///< folder last used to open or save a project
    ShowStartPage,          ///< bool: show the start page when the program opens
    AutoCheckUpdate,        ///< bool: look for a newer version at start
    AutoSaveMinutes,        ///< int: minutes between automatic saves (0 = off)
    RecentProjectCount,     ///< int: projects listed on the start page
    UiScalePercent,         ///< int: interface scale in percent (100 = unscaled)
    PasswordKeyFile,        ///< path of the key file that seals the remembered password; empty = the default
    HttpTransferTimeoutMs,  ///< int: default transfer time-out of HTTP requests in ms (absent or 0 = 30000)
    HttpDeadlineMs ///< int: default deadline of HTTP requests other than downloads in ms (absent or 0 = 120000)
};
Q_ENUM_NS(SystemSettingKey)

} // namespace SystemSetting

/**
 * The system options file: application directory + GCSZDir + SystemSetFilePath,
 * in INI format, opened on first use and kept until the process ends. Values
 * are read and written under the enumerator name of their key.
 *
 * \code
 * SystemSettingHelper::SetXtPzValue(SystemSetting::AutoSaveMinutes, 10);
 * int minutes = SystemSettingHelper::GetXtPzValue(SystemSetting::AutoSaveMinutes).toInt();
 * \endcode
 */
class SHAREDINTERFACE_EXPORT SystemSettingHelper
{
public:
    /// The value of \a key; an invalid QVariant when the file does not hold it.
    static QVariant GetXtPzValue(SystemSetting::SystemSettingKey key);
    /// Stores \a value under \a key and writes the file at once (a failed write is logged).
    static void SetXtPzValue(SystemSetting::SystemSettingKey key, const QVariant& value);
    /// Opens the file when it is not open yet (nothing else); later calls do nothing.
    static void InitSettings();
    /// The INI key of \a key: its enumerator name; empty text for a value outside the enumeration.
    static QString KeyName(SystemSetting::SystemSettingKey key);
    /// The path of the system options file.
    static QString FilePath();
};
