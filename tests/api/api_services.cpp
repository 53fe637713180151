#include "HttpUtil/ServicesUtil.h"

// Never called: taking the addresses is enough to keep the names.
void api_services()
{
    (void)&ServicesUtil::instance;
    (void)&ServicesUtil::StartUpService;
    (void)&ServicesUtil::InitServices;
    (void)&ServicesUtil::InitServicesDll;
    (void)&ServicesUtil::IsFileExist;
    (void)&ServicesUtil::ReleaseServices;
    (void)&ServicesUtil::MsgReplyLoop;
    (void)&ServicesUtil::AsyncReplyLoop;
    (void)&ServicesUtil::MsgReplyLoopCJZ;
    (void)&ServicesUtil::MsgReplyCallLoop;
    (void)&ServicesUtil::AsyncCallLoop;
    (void)&ServicesUtil::MsgReplyObjCallLoop;
    (void)&ServicesUtil::ReplyTimeout;
    (void)&ServicesUtil::SetReplyTimeout;
    (void)&ServicesUtil::mode;
    (void)&ServicesUtil::clientId;
    (void)&ServicesUtil::heartBeatsReceived;
    (void)&ServicesUtil::pendingCount;
    (void)&ServicesUtil::callbackCount;
    (void)&ServicesUtil::metaMsgSync;
    (void)&ServicesUtil::metaMsgAsync;
    (void)&ServicesUtil::writeMsgSync;
    (void)&ServicesUtil::writeMsgAsync;
    (void)static_cast<QByteArray (ServicesUtil::*)(const QJsonObject&, funcBack)>(&ServicesUtil::writeMsgCallback);
    (void)static_cast<QByteArray (ServicesUtil::*)(const QJsonObject&, funcObjBack)>(&ServicesUtil::writeMsgCallback);
    (void)&ServicesUtil::writeMsgAsyncCallback;
    (void)&ServicesUtil::writeMsgReply;
    (void)&ServicesUtil::writeAsyncReply;
    (void)static_cast<QByteArray (ServicesUtil::*)(const QJsonObject&, funcBack)>(&ServicesUtil::writeMsgReplyCallback);
    (void)static_cast<QByteArray (ServicesUtil::*)(const QJsonObject&, funcObjBack)>(
        &ServicesUtil::writeMsgReplyCallback);
    (void)static_cast<QByteArray (ServicesUtil::*)(const QJsonObject&, funcBack)>(
        &ServicesUtil::writeAsyncReplyCallback);
    (void)static_cast<QByteArray (ServicesUtil::*)(const QJsonObject&, funcObjBack)>(
        &ServicesUtil::writeAsyncReplyCallback);
    (void)&ServicesUtil::doWrite;
    (void)&ServicesUtil::doNotifySend;
    (void)&ServicesUtil::IsLoop;
    (void)&ServicesUtil::backObjCall;
    (void)&ServicesUtil::onLoopHeart;
    (void)&ServicesUtil::onLoopHearts;
    (void)&ServicesUtil::mainProgramInit;
    (void)&ServicesUtil::subProgramInit;
    (void)&ServicesUtil::doGotMsg;
    (void)&ServicesUtil::doReplyMsg;
    (void)&ServicesUtil::doServiceLost;
    (void)&ServicesUtil::doHeartBeatSent;
    (void)&ServicesUtil::doHeartBeatReceived;
    (void)&ServicesUtil::doCallback;
    (void)&ServicesUtil::doNotify;
    (void)&ServicesUtil::doStatusStart;
    (void)&ServicesUtil::doStatusEnd;
    (void)&ServicesUtil::doRequestDialog;
    (void)&ServicesSignals::doReplyMsg;
    (void)&MyThread::isDone;
    (void)sizeof(ServiceReply);
    (void)sizeof(QueuedMsg);
    (void)qMetaTypeId<ServiceReply>();
    (void)qMetaTypeId<QueuedMsg>();
}
