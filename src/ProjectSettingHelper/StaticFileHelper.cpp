/*
 * Reads configuration text files whole as UTF-8: menu files from the compiled-in Qt resource tree,
 * and plug-in and table-header files below the application directory. Each public reader builds a
 * path and passes it to readUtf8, which reports only whether the file opened.
 */
#include "ProjectSettingHelper/StaticFileHelper.h"

#include "SharedInterface/SharedInterface.h"

#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStaticFile, "ProjectSettingHelper.StaticFileHelper")

namespace {

bool readUtf8(const QString& path, QString& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcStaticFile) << "cannot open" << path << file.errorString();
        return false;
    }
    // On failure to open, out is left untouched. A file that opens but is empty gives empty text
    // and true.
    out = QString::fromUtf8(file.readAll());
    return true;
}

} // namespace

bool StaticFileHelper::AquireMenuConfig(const QString& folder, const QString& name, QString& out)
{
    return readUtf8(QStringLiteral(":/SF/RibbonMenu/") + QStringLiteral("%1/").arg(folder) + name, out);
}

bool StaticFileHelper::AquirePluginConfig(const QString& name, QString& out)
{
    return readUtf8(SharedInterface::GetAppPath() + QStringLiteral("/cfg/PluginConfig/") + name, out);
}

bool StaticFileHelper::AquireTableHeadConfig(const QString& name, QString& out)
{
    return readUtf8(SharedInterface::GetAppPath() + QStringLiteral("/cfg/TableHead/") + name, out);
}
