#include "platform/VevMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QVector>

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

namespace {

// The keys and values of section [area] of an INI text: "key=value" lines,
// both trimmed, a value in double quotes without them; lines starting with
// ";" or "#" are comments, and a key given twice keeps its last value.
QMap<QString, QString> areaSection(const QString& text)
{
    QMap<QString, QString> values;
    bool inArea = false;
    const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
    for (const QStringRef& raw : lines) {
        const QStringRef line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inArea = line.mid(1, line.size() - 2).trimmed() == QLatin1String("area");
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (!inArea || eq <= 0)
            continue;
        QString value = line.mid(eq + 1).trimmed().toString();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        values.insert(line.left(eq).trimmed().toString(), value);
    }
    return values;
}

} // namespace

// The file is read afresh on every reload: QSettings keeps files it has read
// and rereads one only when its size or time stamp changed, so a rewrite of
// the same size within the file-time resolution would go unseen.
void VevMain::Reload()
{
    m_area.clear();
    m_values.clear();
    m_values.insert(QStringLiteral("AreaVer"), QStringLiteral("default"));
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/cfg/area.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QMap<QString, QString> values = areaSection(QString::fromUtf8(file.readAll()));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_values.insert(it.key(), it.value());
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
