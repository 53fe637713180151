#pragma once

#include "sharedinterface_export.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTime>
#include <QVariant>

class QWidget;

/**
 * The in-process message bus: the main window and the plug-ins (page modules)
 * of one process exchange messages through it and keep there the record of
 * which page widgets are active.
 *
 * A message carries an application flag (a value of VevMain::VEV_APP_TYPE), a
 * command code (a value of PipeDataHelper::PipeCmd) and a JSON object (or any
 * variant for the manager channel). The bus stamps, writes a debug line and
 * re-emits; receivers connect to its signals, which are emitted on the
 * caller's thread.
 *
 * One instance per process, created by the first GetInstance() call (made on
 * the main thread at start-up) and kept until the process ends.
 *
 * \code
 * Communication* bus = Communication::GetInstance();
 * bus->SetMainWindow(&mainWindow);
 * QObject::connect(bus, &Communication::MainAcceptMsg, &mainWindow, &MainWindow::onPluginMsg);
 * bus->SendMsgToMain(VevMain::APP_PAGE, PipeDataHelper::Client_Init, QJsonObject());
 * \endcode
 */
class SHAREDINTERFACE_EXPORT Communication : public QObject
{
    Q_OBJECT
public:
    /// The process-wide bus; null until GetInstance() has been called.
    static Communication* s_pCommunicationInstance;
    /// Declared for callers that time their own work; the bus never touches it.
    static QTime s_DebugeTime;

    // The process-wide bus, created on the first call (without a lock: the
    // first call must come before other threads use the bus). Never null.
    static Communication* GetInstance();
    // The bus when it has been created, else nullptr; never creates it.
    static Communication* existingInstance();

    /// @{
    /// Records / answers the index of the active project widget; -1 when none is active.
    void SaveActiveProWidgetIndex(int index);
    int GetCurActiveProWidgetIndex() const;
    /// @}
    /// Issues a new project-widget index: 1 on the first call in a process, then 2, 3, ...
    int GetNewProWidgetIndex();

    /// @{
    /// Record the active top-level, first-level and second-level widget of the
    /// current project widget, replacing an earlier one. The widgets are not
    /// owned; a widget that is destroyed reads back as null.
    void SaveActiveTopLevelWidget(QWidget* widget);
    void SaveActiveFirstLevelWidget(QWidget* widget);
    void SaveActiveSecondLevelWidget(QWidget* widget);
    /// @}
    /// @{
    /// The widget recorded for the current project widget, or null.
    QWidget* GetActiveTopLevelWidget() const;
    QWidget* GetActiveFirstLevelWidget() const;
    QWidget* GetActiveSecondLevelWidget() const;
    /// @}
    /// Forget the widgets of the current project widget; when no project widget
    /// has a top-level widget recorded any more the current index becomes -1.
    void ClearCurrentActiveWidget();
    /// The same for project widget index.
    void ClearProActiveWidgetRecord(int index);

    // Records the main window. The first window recorded stays (later calls are
    // ignored) until it is destroyed; it is not owned.
    void SetMainWindow(QWidget* mainWindow);
    /// The recorded main window, or null when none is recorded or it was destroyed.
    QWidget* GetMainWindow() const;

    /// @{
    /// Set / read the plain permits for callers; the bus never consults them. Both start true.
    void SetPermitSwitchProTab(bool permit);
    bool GetPermitSwitchProTab() const;
    void SetPermitSwitchProWidget(bool permit);
    bool GetPermitSwitchProWidget() const;
    /// @}

public slots:
    /// Emits SendMsgToManager with the same arguments.
    void SendMsg(int appFlag, int code, const QVariant& msg);
    // A plug-in's message to the main window: stamps "client_pid" = appFlag
    // unless msg carries a "client_pid" of at least 1, writes a debug line and
    // emits MainAcceptMsg.
    void SendMsgToMain(int appFlag, int code, const QJsonObject& msg);
    /// The main window's message to a plug-in: writes a debug line and emits
    /// PluginAcceptMsg with msg unchanged.
    void SendMsgToPlugin(int appFlag, int code, const QJsonObject& msg);

signals:
    /// Emitted by SendMsg with its arguments.
    void SendMsgToManager(int appFlag, int code, QVariant msg);
    /// Emitted by SendMsgToMain: a plug-in's message (code a PipeDataHelper::PipeCmd value)
    /// for the main window, sendAppFlag the sender's VevMain::VEV_APP_TYPE.
    void MainAcceptMsg(int sendAppFlag, int code, QJsonObject msg);
    /// Emitted by SendMsgToPlugin: the main window's message for the plug-ins of kind
    /// acceptAppFlag.
    void PluginAcceptMsg(int acceptAppFlag, int code, QJsonObject msg);

private:
    explicit Communication(QObject* parent = nullptr);
    ~Communication() override;
    Q_DISABLE_COPY(Communication)

    void clearIndex(int index);

    QMap<int, QPointer<QWidget>> m_activeTopLevel;
    QMap<int, QPointer<QWidget>> m_activeFirstLevel;
    QMap<int, QPointer<QWidget>> m_activeSecondLevel;
    QPointer<QWidget> m_mainWindow;
    bool m_permitSwitchProWidget = true;
    bool m_permitSwitchProTab = true;
    int m_curActiveProWidgetIndex = -1;
    int m_lastProWidgetIndex = 0;
};
