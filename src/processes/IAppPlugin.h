#pragma once

#include <QString>
#include <QStringList>
#include <QtPlugin>

class QWidget;

/**
 * The interface of a companion program: a Qt plugin, loaded by
 * AppPluginManager from "<application directory>/<process name>lib.dll",
 * whose root object implements this interface under the id
 * "org.qt-project.Qt.IAppPlugin/1.0".
 *
 * The virtual members keep this order (a plugin built against an older
 * header must still work): the destructor, type(), start(), stop(), page().
 *
 * Life of a program: the manager loads the plugin, asks type(), and calls
 * start() once; the program runs (shows its page) until stop(). After stop()
 * the manager forgets the plugin but keeps its library loaded, so a later
 * start of the same type calls start() on the same object again.
 *
 * A program runs inside the host's process. The manager catches an exception
 * thrown from start() (a failed start, reported with its text) or stop()
 * (logged); anything else a program does wrong, a crash or an exception
 * thrown from its own slots or pages, ends the host with it.
 */
class IAppPlugin
{
public:
    /// Stops the program if it still runs.
    virtual ~IAppPlugin() = default;
    /// The program type this plugin serves: one of the flags 4, 8, 16, 32.
    virtual int type() const = 0;
    /**
     * Starts the program with \a args: creates and shows its page when a
     * widget application runs, does nothing visible otherwise. Returns false
     * when the program cannot run (it is then not started); true when it runs
     * or already ran. An exception thrown here counts as a failed start.
     */
    virtual bool start(const QStringList& args) = 0;
    /// Stops the program and closes its page; nothing when it does not run.
    virtual void stop() = 0;
    /// The program's page while it runs in a widget application; null otherwise.
    virtual QWidget* page() const = 0;
};

#define IAppPlugin_iid "org.qt-project.Qt.IAppPlugin/1.0"
Q_DECLARE_INTERFACE(IAppPlugin, IAppPlugin_iid)
