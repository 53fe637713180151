#include "platform/VevMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

// The edition is described by <application directory>/cfg/area.ini:
//
//   [area]
//   code=JL
//   AreaVer=JL-2024.1
//   <any other key>=<value>
//
// Without the file the default edition runs: empty area code, and
// "AreaVer" = "default".

VevMain* VevMain::GetInstance()
{
    static VevMain* instance = new VevMain;
    return instance;
}

VevMain::VevMain()
{
    Reload();
}

void VevMain::Reload()
{
    m_area.clear();
    m_values.clear();
    m_values.insert(QStringLiteral("AreaVer"), QStringLiteral("default"));
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/area.ini");
    if (!QFile::exists(path))
        return;
    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    ini.beginGroup(QStringLiteral("area"));
    const QStringList keys = ini.childKeys();
    for (const QString& key : keys)
        m_values.insert(key, ini.value(key).toString());
    ini.endGroup();
    m_area = m_values.value(QStringLiteral("code")).trimmed();
}

QString VevMain::GetProdArea() const
{
    return m_area;
}

bool VevMain::IsProdAreaJL() const
{
    return m_area == QLatin1String("JL");
}

bool VevMain::IsProdAreaYN() const
{
    return m_area == QLatin1String("YN");
}

QString VevMain::GetAreaConfigValue(const QString& key) const
{
    return m_values.value(key);
}
