// A companion program of one type: a Qt plugin whose page says which program
// it is. Built once per type (APP_PLUGIN_TYPE, APP_PLUGIN_NAME) under the
// file name the manager looks for: "<name>lib.dll".
#include "processes/IAppPlugin.h"

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

class AppPluginStandin : public QObject, public IAppPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IAppPlugin_iid)
    Q_INTERFACES(IAppPlugin)

public:
    ~AppPluginStandin() override { stop(); }

    int type() const override { return APP_PLUGIN_TYPE; }

    bool start(const QStringList& args) override
    {
        Q_UNUSED(args)
        if (m_running)
            return true;
        m_running = true;
        // A page only where widgets can exist; a console host runs the
        // program without one.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            m_page = new QWidget;
            m_page->setObjectName(QStringLiteral(APP_PLUGIN_NAME "Page"));
            m_page->setWindowTitle(QStringLiteral(APP_PLUGIN_NAME));
            auto* layout = new QVBoxLayout(m_page);
            auto* label = new QLabel(reportText(), m_page);
            label->setObjectName(QStringLiteral("typeLabel"));
            layout->addWidget(label);
            m_page->show();
        }
        return true;
    }

    void stop() override
    {
        m_running = false;
        delete m_page.data();
    }

    QWidget* page() const override { return m_page.data(); }

private:
    static QString reportText()
    {
        return QStringLiteral("program %1, type %2").arg(QStringLiteral(APP_PLUGIN_NAME)).arg(APP_PLUGIN_TYPE);
    }

    bool m_running = false;
    QPointer<QWidget> m_page;
};

#include "AppPluginStandin.moc"
