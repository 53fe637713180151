#pragma once
// The background service (ZIRovorad.exe) and the batch service
// (vuradorar.exe) of the installation: started with the program, their state
// and notifications shown, and ended again with it when this program
// started them.

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

class QTimer;

class ServicePanel : public QObject
{
    Q_OBJECT
public:
    explicit ServicePanel(QObject* parent = nullptr);
    /// Releases the clients and ends the services this program started.
    ~ServicePanel() override;

    /// Starts both services unless they run; the batch service becomes ready
    /// later (stateChanged()).
    void start();
    /// Sends a command to each service: a "notify" to the background service
    /// (whose notifications come back through notification()) and an "echo"
    /// to the batch service. The replies come back through notification().
    void sendCommand();
    /// Releases the clients and ends the services this program started; safe to call twice.
    void stop();

    QString backgroundState() const { return m_backgroundState; }
    QString batchState() const { return m_batchState; }

signals:
    void stateChanged();
    /// A line for the notification list.
    void notification(const QString& text);

private:
    void waitForBatchWindow();
    void setBackground(const QString& state);
    void setBatch(const QString& state);

    QStringList m_servicesBefore; // background services running before this program
    bool m_batchRanBefore = false;
    bool m_batchReady = false;
    bool m_stopped = false;
    QString m_backgroundState;
    QString m_batchState;
    QTimer* m_batchPoll;
    QElapsedTimer m_batchWait;
};
