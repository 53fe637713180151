#pragma once

#include "sharedinterface_export.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class IAppPlugin;
class QPluginLoader;

/**
 * Loads the application's companion programs, which are Qt plugins
 * implementing IAppPlugin, and keeps track of the ones that run.
 *
 * Program types are the flags 4 ("ys"), 8 ("js"), 16 ("zcb") and 32 ("qgc");
 * the plugin of a type is "<application directory>/<process name>lib.dll".
 * Failures to find or load a plugin are reported through sigProcessCrashed.
 * docs/programtypes.md lists which project-file suffix opens which program.
 *
 * \code
 * AppPluginManager* m = AppPluginManager::instance();
 * QObject::connect(m, &AppPluginManager::sigProcessCrashed, [](qint64, const QString& text) { warn(text); });
 * const int type = m->GetProgramTypeByFile(path);
 * if (type && m->StartProgram(type)) { ... }
 * \endcode
 *
 * Use it from the thread that runs the widgets (the main thread).
 */
class SHAREDINTERFACE_EXPORT AppPluginManager : public QObject
{
    Q_OBJECT

public:
    /// The process-wide manager, created on first use (safe from any thread).
    static AppPluginManager* instance();

    /// True when a plugin of \a type (normalised as find() does) is loaded.
    virtual bool CheckProgramStarted(int type);
    /**
     * The program type that opens the project file \a path, by its suffix
     * compared without regard to case (see docs/programtypes.md); 0 when no
     * file is there (a folder is no project file, whatever its name) or its
     * suffix belongs to no program.
     */
    virtual int GetProgramTypeByFile(QString path);
    /// "ys", "js", "zcb" or "qgc" for the flags 4, 8, 16, 32; empty for any other value.
    virtual QString GetProcessNameByType(int type);
    /**
     * Loads the plugin of \a type and starts it. True when it runs (also when
     * it already ran). False, after emitting sigProcessCrashed with the text
     * that says why:
     * - "系统插件 '<path>' 丢失, 建议重新安装程序." when the plugin file is missing;
     * - "加载系统插件 <path> 失败" when it cannot be loaded, is not an
     *   IAppPlugin or serves another type;
     * - "系统插件 <path> 启动失败" when its start() refuses;
     * - "系统插件 <path> 启动时出错: <reason>" when its start() throws (the
     *   exception's text, "未知异常" for one that is not a std::exception).
     *
     * The program runs inside this process: only an exception thrown from its
     * start() or stop() is caught. A program that crashes (a bad pointer, an
     * abort) or throws from anywhere else ends the host with it.
     */
    virtual bool StartProgram(int type);
    /// Stops every loaded program and empties the list of loaded plugins (an exception from a stop() is logged).
    virtual void StopRunningProcess();

    /// The name of the PipeDataHelper::PipeCmd value \a cmd; empty when it names none.
    QString GetPipeCmdName(int cmd) const;

    ~AppPluginManager() override;

signals:
    /// A program could not be started: \a type is its program type, \a text says why.
    void sigProcessCrashed(qint64 type, QString text);
    /// Asks the host to close the application.
    void sig_closeApp();

protected:
    AppPluginManager();

    /**
     * Normalises \a type to one flag (8, then 16, then 32 when set, otherwise
     * 4), writes it back, and returns the loaded plugin of that type or null.
     */
    IAppPlugin* find(int& type);

private:
    QList<IAppPlugin*> m_plugins;
    QMutex m_lock; // guards m_plugins
};
