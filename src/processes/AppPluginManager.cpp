#include "processes/AppPluginManager.h"

#include "PipesManager/PipeDataHelper.h"
#include "SharedInterface/SharedInterface.h"
#include "processes/IAppPlugin.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPluginLoader>

#include <exception>
#include <mutex>

Q_LOGGING_CATEGORY(lcPlugins, "processes.AppPluginManager")

namespace {

// The project-file suffixes, upper case, and the program each belongs to.
// docs/programtypes.md is the reader's copy of this table; keep both alike.
struct SuffixGroup
{
    int type;
    QStringList suffixes;
};

const QList<SuffixGroup>& suffixGroups()
{
    static const QList<SuffixGroup> groups{
        {4,
         {QStringLiteral("GCF"), QStringLiteral("GCFX"), QStringLiteral("SGCF"), QStringLiteral("SGCFG"),
          QStringLiteral("SGCFX"), QStringLiteral("GCFG"), QStringLiteral("CJZ"), QStringLiteral("VEK"),
          QStringLiteral("SVEK"), QStringLiteral("BAK"), QStringLiteral("SBAK")}},
        {8, {QStringLiteral("GCFJ"), QStringLiteral("SGCFJ")}},
        {16,
         {QStringLiteral("GCFZ"), QStringLiteral("SGCFZ"), QStringLiteral("SBAKZ"), QStringLiteral("BAKZ"),
          QStringLiteral("ZBAK")}},
        {32,
         {QStringLiteral("NQS"), QStringLiteral("SGZNQS"), QStringLiteral("SGNQS"), QStringLiteral("GZNQS"),
          QStringLiteral("SZNQS"), QStringLiteral("GNQS"), QStringLiteral("SNQS"), QStringLiteral("ZNQS")}},
    };
    return groups;
}

} // namespace

AppPluginManager* AppPluginManager::instance()
{
    static std::once_flag once;
    static AppPluginManager* s_pInstance = nullptr;
    std::call_once(once, [] { s_pInstance = new AppPluginManager(); });
    return s_pInstance;
}

AppPluginManager::AppPluginManager() = default;

AppPluginManager::~AppPluginManager() = default;

IAppPlugin* AppPluginManager::find(int& type)
{
    if (type & 8)
        type = 8;
    else if (type & 16)
        type = 16;
    else if (type & 32)
        type = 32;
    else
        type = 4;
    QMutexLocker locker(&m_lock);
    for (IAppPlugin* plugin : qAsConst(m_plugins)) {
        if (plugin->type() == type)
            return plugin;
    }
    return nullptr;
}

bool AppPluginManager::CheckProgramStarted(int type)
{
    return find(type) != nullptr;
}

int AppPluginManager::GetProgramTypeByFile(QString path)
{
    // Only a file is a project: a folder named like one ("d.gcfj") opens nothing.
    const QFileInfo info(path);
    if (!info.isFile())
        return 0;
    // Compared in upper case: the backup suffixes are listed in lower case
    // elsewhere, and a lower-case entry could never match an upper-cased suffix.
    const QString suffix = info.suffix().toUpper();
    if (suffix.isEmpty())
        return 0;
    for (const SuffixGroup& group : suffixGroups()) {
        if (group.suffixes.contains(suffix))
            return group.type;
    }
    return 0;
}

QString AppPluginManager::GetProcessNameByType(int type)
{
    if (type == 4)
        return QStringLiteral("ys");
    if (type == 8)
        return QStringLiteral("js");
    if (type == 16)
        return QStringLiteral("zcb");
    if (type == 32)
        return QStringLiteral("qgc");
    return QString();
}

bool AppPluginManager::StartProgram(int type)
{
    if (find(type))
        return true;

    const QString path =
        SharedInterface::AppDirPath() + QLatin1Char('/') + GetProcessNameByType(type) + QStringLiteral("lib.dll");
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcPlugins) << "plugin missing:" << path;
        emit sigProcessCrashed(type, QStringLiteral("系统插件 '%1' 丢失, 建议重新安装程序.").arg(path));
        return false;
    }

    QPluginLoader loader(path);
    QObject* root = loader.instance();
    IAppPlugin* plugin = qobject_cast<IAppPlugin*>(root);
    if (!plugin || plugin->type() != type) {
        qCWarning(lcPlugins) << "plugin not loaded:" << path
                             << (root ? "not an IAppPlugin of this type" : qPrintable(loader.errorString()));
        if (root)
            loader.unload();
        emit sigProcessCrashed(type, QStringLiteral("加载系统插件 %1 失败").arg(path));
        return false;
    }
    // The program runs inside this process: an exception that leaves its
    // start() would end the host, so it is taken as a failed start.
    QString thrown;
    bool started = false;
    try {
        started = plugin->start(QStringList());
    } catch (const std::exception& e) {
        thrown = QString::fromLocal8Bit(e.what());
        if (thrown.isEmpty())
            thrown = QStringLiteral("std::exception");
    } catch (...) {
        thrown = QStringLiteral("未知异常");
    }
    if (!thrown.isNull()) {
        qCWarning(lcPlugins) << "plugin threw on start:" << path << thrown;
        emit sigProcessCrashed(type, QStringLiteral("系统插件 %1 启动时出错: %2").arg(path, thrown));
        return false;
    }
    if (!started) {
        qCWarning(lcPlugins) << "plugin refused to start:" << path;
        emit sigProcessCrashed(type, QStringLiteral("系统插件 %1 启动失败").arg(path));
        return false;
    }
    qCDebug(lcPlugins) << "started" << path;
    QMutexLocker locker(&m_lock);
    m_plugins.append(plugin);
    return true;
}

void AppPluginManager::StopRunningProcess()
{
    QList<IAppPlugin*> running;
    {
        QMutexLocker locker(&m_lock);
        running.swap(m_plugins);
    }
    // The libraries stay loaded: a page of the program may still be alive in
    // the host, and its code must stay mapped while it is.
    for (IAppPlugin* plugin : qAsConst(running)) {
        try {
            plugin->stop();
        } catch (const std::exception& e) {
            qCWarning(lcPlugins) << "plugin of type" << plugin->type() << "threw on stop:" << e.what();
        } catch (...) {
            qCWarning(lcPlugins) << "plugin of type" << plugin->type() << "threw on stop";
        }
    }
}

QString AppPluginManager::GetPipeCmdName(int cmd) const
{
    return PipeDataHelper::cmdName(cmd);
}
