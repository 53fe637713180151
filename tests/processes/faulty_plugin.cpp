// A companion program that goes wrong on start, as the environment variable
// FAULTY_PLUGIN_START asks: "throw" (a std::runtime_error), "throw-other"
// (an int), "refuse" (start() returns false); anything else starts.
// Built for type 32 under the test's own file name; copied as "qgclib.dll".
#include "processes/IAppPlugin.h"

#include <QObject>

#include <stdexcept>

class FaultyPlugin : public QObject, public IAppPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IAppPlugin_iid)
    Q_INTERFACES(IAppPlugin)

public:
    int type() const override { return 32; }

    bool start(const QStringList&) override
    {
        const QByteArray how = qgetenv("FAULTY_PLUGIN_START");
        if (how == "throw")
            throw std::runtime_error("the price library is locked");
        if (how == "throw-other")
            throw 42;
        if (how == "refuse")
            return false;
        m_running = true;
        return true;
    }

    void stop() override
    {
        if (qgetenv("FAULTY_PLUGIN_STOP") == "throw")
            throw std::runtime_error("cannot stop");
        m_running = false;
    }

    QWidget* page() const override { return nullptr; }

private:
    bool m_running = false;
};

#include "faulty_plugin.moc"
