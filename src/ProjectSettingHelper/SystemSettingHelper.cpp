/*
 * Keeps one process-wide QSettings object for the INI system options file, created on first use
 * under a mutex and synced again when the static store is destroyed at process end. Keys are the
 * enumerator names found through QMetaEnum, so a key value outside the enumeration has no name.
 * Reads of such a key return an invalid QVariant, and writes log a warning and change nothing.
 * Every write syncs the file at once.
 */
#include "ProjectSettingHelper/SystemSettingHelper.h"

#include "SharedInterface/SharedInterface.h"
#include "platform/zudera.h"

#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMutex>
#include <QSettings>

#include <memory>

Q_LOGGING_CATEGORY(lcSystemSetting, "ProjectSettingHelper.SystemSettingHelper")

namespace {

// The settings object, made on first use and synced again when the process ends.
struct Store
{
    QMutex mutex;
    std::unique_ptr<QSettings> settings;
    ~Store()
    {
        if (settings)
            settings->sync();
    }
};

Store& store()
{
    static Store s;
    return s;
}

// Callers must hold store().mutex, because this creates the settings object on its first call.
QSettings& settingsLocked()
{
    Store& s = store();
    if (!s.settings)
        s.settings = std::make_unique<QSettings>(SystemSettingHelper::FilePath(), QSettings::IniFormat);
    return *s.settings;
}

} // namespace

QString SystemSettingHelper::FilePath()
{
    return SharedInterface::GetAppPath() + QString::fromUtf8(GCSZDir) + QString::fromUtf8(SystemSetFilePath);
}

QString SystemSettingHelper::KeyName(SystemSetting::SystemSettingKey key)
{
    return QString::fromLatin1(QMetaEnum::fromType<SystemSetting::SystemSettingKey>().valueToKey(int(key)));
}

void SystemSettingHelper::InitSettings()
{
    QMutexLocker lock(&store().mutex);
    settingsLocked();
}

QVariant SystemSettingHelper::GetXtPzValue(SystemSetting::SystemSettingKey key)
{
    const QString name = KeyName(key);
    if (name.isEmpty())
        return QVariant();
    QMutexLocker lock(&store().mutex);
    return settingsLocked().value(name);
}

void SystemSettingHelper::SetXtPzValue(SystemSetting::SystemSettingKey key, const QVariant& value)
{
    const QString name = KeyName(key);
    if (name.isEmpty()) {
        qCWarning(lcSystemSetting) << "no system setting has the key" << int(key);
        return;
    }
    QMutexLocker lock(&store().mutex);
    QSettings& s = settingsLocked();
    s.setValue(name, value);
    // Syncing right after setValue lets status() report the result of this write.
    s.sync();
    if (s.status() != QSettings::NoError)
        qCWarning(lcSystemSetting) << "cannot write the system options file" << s.fileName();
}
