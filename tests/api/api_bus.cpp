/*
 * Refers to the public members of PipeDataHelper, SocketInfo and Communication so that the build
 * breaks if a listed name is removed, renamed or changes kind. Member pointers check that each
 * name exists, static_cast picks one overload of cmdType apiece, and the enumerator array checks
 * the command names. Two objects are also constructed to check their constructors, and one pointer
 * conversion checks the SocketInfo base class.
 */
#include "Communication/Communication.h"
#include "PipesManager/PipeDataHelper.h"
#include "PipesManager/SocketInfo.h"

// Never called: taking the addresses is enough to keep the names.
void api_bus()
{
    // Constructing with nullptr checks that this constructor exists and accepts a null argument.
    PipeDataHelper helper(nullptr);
    (void)helper;
    (void)&PipeDataHelper::staticMetaObject;
    (void)&PipeDataHelper::combineCmd;
    (void)&PipeDataHelper::combineClientCmd;
    (void)&PipeDataHelper::byte2Json;
    (void)&PipeDataHelper::removeJsonCmd;
    (void)&PipeDataHelper::byte2RemoveCmdJson;
    (void)static_cast<PipeDataHelper::PipeCmd (*)(const QJsonObject&)>(&PipeDataHelper::cmdType);
    (void)static_cast<PipeDataHelper::PipeCmd (*)(const QByteArray&)>(&PipeDataHelper::cmdType);
    (void)&PipeDataHelper::cmdName;
    (void)&PipeDataHelper::tranInt64WinId;
    (void)&PipeDataHelper::ReadBuffer;
    (void)&PipeDataHelper::WriteBuffer;
    // Listing the enumerators checks that each name is still a PipeCmd value convertible to that
    // type; the array is never read.
    PipeDataHelper::PipeCmd cmds[] = {PipeDataHelper::Unknow,
                                      PipeDataHelper::Update_Child_Process,
                                      PipeDataHelper::Server_Create_GcCK,
                                      PipeDataHelper::Server_Close_Exe,
                                      PipeDataHelper::Server_RequstUserLogin_Msg,
                                      PipeDataHelper::Server_LocalPriceRefreshPriceList_Msg,
                                      PipeDataHelper::Client_Init,
                                      PipeDataHelper::Client_Refersh_Active_Widget,
                                      PipeDataHelper::UnKnow_Cmd};
    (void)cmds;

    (void)&SocketInfo::Create;
    (void)&SocketInfo::AddJsonVerify;
    (void)&SocketInfo::VerfifyJson;
    (void)&SocketInfo::m_pSocket;
    (void)&SocketInfo::m_msgList;
    (void)&SocketInfo::m_readMutex;
    (void)&SocketInfo::m_writeMutex;
    (void)&SocketInfo::m_buffer;
    (void)&SocketInfo::m_writeCount;
    (void)&SocketInfo::m_readCount;
    (void)&SocketInfo::m_bWrapped;
    (void)SocketInfo::UserDataSlot;
    // The conversion below compiles only while SocketInfo publicly derives from QObjectUserData,
    // and this constructor takes a pointer and a bool.
    SocketInfo info(nullptr, true);
    (void)static_cast<QObjectUserData*>(&info);

    (void)&Communication::s_pCommunicationInstance;
    (void)&Communication::s_DebugeTime;
    (void)&Communication::GetInstance;
    (void)&Communication::existingInstance;
    (void)&Communication::SendMsg;
    (void)&Communication::SendMsgToMain;
    (void)&Communication::SendMsgToPlugin;
    (void)&Communication::SendMsgToManager;
    (void)&Communication::MainAcceptMsg;
    (void)&Communication::PluginAcceptMsg;
    (void)&Communication::SaveActiveProWidgetIndex;
    (void)&Communication::GetCurActiveProWidgetIndex;
    (void)&Communication::GetNewProWidgetIndex;
    (void)&Communication::SaveActiveTopLevelWidget;
    (void)&Communication::SaveActiveFirstLevelWidget;
    (void)&Communication::SaveActiveSecondLevelWidget;
    (void)&Communication::GetActiveTopLevelWidget;
    (void)&Communication::GetActiveFirstLevelWidget;
    (void)&Communication::GetActiveSecondLevelWidget;
    (void)&Communication::ClearCurrentActiveWidget;
    (void)&Communication::ClearProActiveWidgetRecord;
    (void)&Communication::SetMainWindow;
    (void)&Communication::GetMainWindow;
    (void)&Communication::SetPermitSwitchProTab;
    (void)&Communication::GetPermitSwitchProTab;
    (void)&Communication::SetPermitSwitchProWidget;
    (void)&Communication::GetPermitSwitchProWidget;
}
