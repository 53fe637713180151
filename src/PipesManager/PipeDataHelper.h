#pragma once

#include "sharedinterface_export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class QLocalSocket;

/**
 * Framing of the commands that the main process and the page processes
 * exchange over local sockets.
 *
 * One message is the UTF-8 text of a compact JSON object
 * `{"cmd": <PipeCmd name>, "msg": <payload object>}` with, in frames built by
 * combineClientCmd, "winid": <sending window's identifier as decimal text>.
 * The name of the command, not its number, travels on the wire. There is no
 * length prefix or delimiter: splitting a buffer that holds several frames is
 * the receiver's business.
 *
 * \code
 * QJsonObject payload{{"tab", 3}};
 * SocketInfo::Create(socket, true)->AddJsonVerify(payload);
 * PipeDataHelper::WriteBuffer(socket, PipeDataHelper::combineCmd(PipeDataHelper::Server_Close_Exe, payload).toUtf8());
 * \endcode
 */
class SHAREDINTERFACE_EXPORT PipeDataHelper : public QObject
{
    Q_OBJECT
public:
    /// The commands of the channel. The values run 0 to 13 and 99 to 190; the
    /// names are spelled as the peers spell them.
    enum PipeCmd {
        // Frames without a known command.
        Unknow = 0,
        Init_Create_Tab,
        Exit_Process,
        Event_Loop,
        Process_SaveState,
        Process_Save,
        Process_Change_Skin,
        Create_New_Page,
        Change_Page,
        Change_Project_SaveState,
        Add_Tab_Finished,
        BroadCast_Client_EventLoop,
        Get_MainProcessWidget_Rect,
        Update_Child_Process,

        // Commands from the main process.
        Server_Create_GcCK = 99,
        Server_Create_YsGc,
        Server_Create_Ljyt,
        Server_Create_GsGc,
        Server_Create_ShGc,
        Server_Create_JsGc,
        Server_Create_ZcbGc,
        Server_Create_Qgc,
        Server_Import_CJZ,
        Server_Create_ByMb,
        Server_Request_Close_Tab,
        Server_Open_Project,
        Server_Open_Qgc_Project,
        Server_Create_ZcbGcByOpenGcfx,
        Server_CurTab_Changed,
        Server_Close_All_Tab,
        Server_Close_Exe,
        Server_zAzeUtil_Msg,
        Server_Skin_Changed,
        Server_Login_Close,
        Server_Orr_Login_Close,
        Server_Login,
        Server_Hf,
        Server_ZAze_Msg,
        Server_ZAze_Sync,
        Server_ZTran_Msg,
        Server_Xx_Msg,
        Server_XxXh_Msg,
        Server_CjwLogin_Msg,
        Server_YcHf_Msg,
        Server_QxyGyqeList_Close,
        Server_FileDialogPath_Msg,
        Server_YcHfButton_Msg,
        Server_JLDRQD_Msg,
        Server_JLDRQDFile_Msg,
        Server_YNDRQDFile_Msg,
        Server_TableFactor_Msg,
        Server_JdfhZcx_Msg,
        Server_GcSetting_Msg,
        Server_LockCl_Msg,
        Server_ZdBc_Msg,
        Server_GcZj_Msg,
        Server_XxXsw_Msg,
        Server_TszfChange_Msg,
        Server_RemoveTabComplete_Msg,
        Server_AddMainWindowFinish,
        Server_WindowActivate,
        Server_RequstUserLogin_Msg,
        Server_LocalPriceRefreshPriceList_Msg,

        // Commands from the page processes.
        Client_Init,
        Client_AddMainWindow,
        Client_Add_Tab,
        Client_Close_Tab,
        Client_Change_Cur_Tab,
        Client_History_Record_Changed,
        Client_Cancel_Close_Pro,
        Client_Change_Tab_Title,
        Client_Process_End,
        Client_Dialog_Exec,
        Client_Dialog_Close,
        Client_zAzeUtil_Msg,
        Client_Login_Msg,
        Client_Orr_Login_Msg,
        Client_Cdl_Msg,
        Client_ZAze_Msg,
        Client_ZAze_Sync,
        Client_ZTran_Msg,
        Client_Xx_Msg,
        Client_LsjlGl_Msg,
        Client_Exit_Msg,
        Client_CjwLogin_Msg,
        Client_YcHf_Msg,
        Client_QxyGyqeList_Msg,
        Client_OpenFileDialogPath_Msg,
        Client_TableFactor_Msg,
        Client_GcSetting_Msg,
        Client_ChangeGcSetting_Msg,
        Client_ZjGsMB_Msg,
        Client_CreateGsFinished_Msg,
        Client_CreateShFinished_Msg,
        Client_CreateJsFinished_Msg,
        Client_CreateZcbOpenGcrxFinished_Msg,
        Client_ZdBc_Msg,
        Client_GcZjFinish_Msg,
        Client_XxXsw_Msg,
        Client_XxXswClose_Msg,
        Client_OpenProOver_Msg,
        Client_TellMainToOpenPro_Msg,
        Client_hfOver_Msg,
        Client_CloseAllFinish_Tab,
        Client_Refersh_Active_Widget,

        UnKnow_Cmd
    };
    Q_ENUM(PipeCmd)

    /// A helper with no state of its own; its functions are static.
    explicit PipeDataHelper(QObject* parent = nullptr);
    ~PipeDataHelper() override;

    // The frame {"cmd": name of cmd, "msg": msg} as compact JSON text. A value
    // that is no member of PipeCmd gives an empty "cmd".
    static QString combineCmd(PipeCmd cmd, const QJsonObject& msg);
    // The frame {"cmd": name, "msg": msg, "winid": decimal text of winId} as
    // compact JSON text ("winid" is a string, never a number).
    static QString combineClientCmd(PipeCmd cmd, unsigned int winId, const QJsonObject& msg);

    // The top-level object of the JSON document in bytes; an empty object when
    // bytes are not JSON or hold something other than an object.
    static QJsonObject byte2Json(const QByteArray& bytes);
    // Replaces obj by the object in its "msg" member (an empty object when there
    // is none or it is no object) and returns a copy of it.
    static QJsonObject removeJsonCmd(QJsonObject& obj);
    /// The payload of the frame in bytes: removeJsonCmd(byte2Json(bytes)).
    static QJsonObject byte2RemoveCmdJson(const QByteArray& bytes);

    // The command named by obj["cmd"] (exact, case-sensitive); Unknow when the
    // name is missing, empty or names no command.
    static PipeCmd cmdType(const QJsonObject& obj);
    /// cmdType(byte2Json(bytes)); Unknow for bytes that are no JSON object.
    static PipeCmd cmdType(const QByteArray& bytes);
    // The name of cmd; empty text for a value that is no command.
    static QString cmdName(int cmd);

    /// The low 32 bits of a 64-bit window identifier, the value for "winid".
    static unsigned int tranInt64WinId(quint64 winId);

    // Appends what socket has received to buffer, waiting 10 ms at a time (at
    // most 100 times) while more keeps arriving. Call on the socket's thread. A
    // null socket appends nothing.
    static void ReadBuffer(QLocalSocket* socket, QByteArray& buffer);
    // Writes data to socket and waits, 10 ms at a time and at most 5 times, for
    // it to leave; what is still waiting then stays in the socket's buffer. Call
    // on the socket's thread. A null socket writes nothing.
    static void WriteBuffer(QLocalSocket* socket, const QByteArray& data);
};
