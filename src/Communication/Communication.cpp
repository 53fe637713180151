#include "Communication/Communication.h"

#include "PipesManager/PipeDataHelper.h"
#include "platform/VevMain.h"

#include <QLoggingCategory>
#include <QMetaEnum>
#include <QWidget>

Q_LOGGING_CATEGORY(lcBus, "Communication.Communication")

Communication* Communication::s_pCommunicationInstance = nullptr;
QTime Communication::s_DebugeTime;

namespace {

// The name of an application flag, or the number when it names no flag.
QString appFlagName(int appFlag)
{
    const char* key = QMetaEnum::fromType<VevMain::VEV_APP_TYPE>().valueToKey(appFlag);
    return key ? QString::fromLatin1(key) : QString::number(appFlag);
}

// The name of a command code, or the number when it names no command.
QString codeName(int code)
{
    const QString name = PipeDataHelper::cmdName(code);
    return name.isEmpty() ? QString::number(code) : name;
}

void debugLine(const char* direction, int appFlag, int code)
{
    qCDebug(lcBus).noquote() << direction << appFlagName(appFlag) << codeName(code);
}

} // namespace

Communication::Communication(QObject* parent)
    : QObject(parent)
{
}

Communication::~Communication() = default;

/*!
 * Returns the process-wide bus, creating it on the first call. Never null. The
 * first call takes no lock and must come from the main thread before other
 * threads use the bus; the bus lives until the process ends.
 */
Communication* Communication::GetInstance()
{
    if (!s_pCommunicationInstance)
        s_pCommunicationInstance = new Communication;
    return s_pCommunicationInstance;
}

/*!
 * Returns the bus when GetInstance() has created it, else nullptr. Code that
 * only reads the bus's state (the main window for a message box) uses this so
 * that it never creates the bus as a side effect.
 */
Communication* Communication::existingInstance()
{
    return s_pCommunicationInstance;
}

void Communication::SaveActiveProWidgetIndex(int index)
{
    m_curActiveProWidgetIndex = index;
}

int Communication::GetCurActiveProWidgetIndex() const
{
    return m_curActiveProWidgetIndex;
}

int Communication::GetNewProWidgetIndex()
{
    return ++m_lastProWidgetIndex;
}

void Communication::SaveActiveTopLevelWidget(QWidget* widget)
{
    m_activeTopLevel.insert(m_curActiveProWidgetIndex, widget);
}

void Communication::SaveActiveFirstLevelWidget(QWidget* widget)
{
    m_activeFirstLevel.insert(m_curActiveProWidgetIndex, widget);
}

void Communication::SaveActiveSecondLevelWidget(QWidget* widget)
{
    m_activeSecondLevel.insert(m_curActiveProWidgetIndex, widget);
}

QWidget* Communication::GetActiveTopLevelWidget() const
{
    return m_activeTopLevel.value(m_curActiveProWidgetIndex).data();
}

QWidget* Communication::GetActiveFirstLevelWidget() const
{
    return m_activeFirstLevel.value(m_curActiveProWidgetIndex).data();
}

QWidget* Communication::GetActiveSecondLevelWidget() const
{
    return m_activeSecondLevel.value(m_curActiveProWidgetIndex).data();
}

void Communication::ClearCurrentActiveWidget()
{
    clearIndex(m_curActiveProWidgetIndex);
}

void Communication::ClearProActiveWidgetRecord(int index)
{
    clearIndex(index);
}

void Communication::clearIndex(int index)
{
    m_activeTopLevel.remove(index);
    m_activeFirstLevel.remove(index);
    m_activeSecondLevel.remove(index);
    if (m_activeTopLevel.isEmpty())
        m_curActiveProWidgetIndex = -1;
}

/*!
 * Records mainWindow as the main window when none is recorded yet: the first
 * call wins. A recorded window that has been destroyed no longer counts, so a
 * new one can then be recorded. A null mainWindow is ignored.
 */
void Communication::SetMainWindow(QWidget* mainWindow)
{
    if (!m_mainWindow)
        m_mainWindow = mainWindow;
}

QWidget* Communication::GetMainWindow() const
{
    return m_mainWindow.data();
}

void Communication::SetPermitSwitchProTab(bool permit)
{
    m_permitSwitchProTab = permit;
}

bool Communication::GetPermitSwitchProTab() const
{
    return m_permitSwitchProTab;
}

void Communication::SetPermitSwitchProWidget(bool permit)
{
    m_permitSwitchProWidget = permit;
}

bool Communication::GetPermitSwitchProWidget() const
{
    return m_permitSwitchProWidget;
}

void Communication::SendMsg(int appFlag, int code, const QVariant& msg)
{
    emit SendMsgToManager(appFlag, code, msg);
}

/*!
 * Forwards a plug-in's message to the main window through MainAcceptMsg. The
 * message names its sender in "client_pid": unless msg carries a "client_pid"
 * that reads as an integer of at least 1, it is set to appFlag.
 */
void Communication::SendMsgToMain(int appFlag, int code, const QJsonObject& msg)
{
    QJsonObject message = msg;
    if (message.value(QLatin1String("client_pid")).toInt(0) < 1)
        message.insert(QStringLiteral("client_pid"), appFlag);
    debugLine("Client -------> Main", appFlag, code);
    emit MainAcceptMsg(appFlag, code, message);
}

void Communication::SendMsgToPlugin(int appFlag, int code, const QJsonObject& msg)
{
    debugLine("Main -------> Client", appFlag, code);
    emit PluginAcceptMsg(appFlag, code, msg);
}
