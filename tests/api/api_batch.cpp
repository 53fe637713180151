#include "HttpUtil/Prepar.h"
#include "HttpUtil/ServiceReply.h"
#include "HttpUtil/zAzeUtil.h"

// Never called: taking the addresses is enough to keep the names.
void api_batch()
{
    (void)&tasklist::imageName;
    (void)&tasklist::pid;
    (void)&tasklist::cmdLine;
    (void)&Prepar::IsServiceExit;
    (void)&Prepar::_file;
    (void)&Prepar::ZAzeName;
    (void)&Prepar::KalName;
    (void)&Prepar::ZAzePath;
    (void)&Prepar::StartMutex;
    (void)&Prepar::ColseMutex;
    (void)&Prepar::TaskList;
    (void)&Prepar::TaskList2;
    (void)&Prepar::wmiclist;
    (void)&Prepar::wmiclist2;
    (void)&Prepar::filterTask;
    (void)&Prepar::zAzeStartInit;
    (void)&Prepar::isStartZaze;
    (void)&Prepar::IsStartCurrent;
    (void)&Prepar::GetZAzePid;
    (void)&Prepar::startzBat;
    (void)&Prepar::BeginzBat;
    (void)&Prepar::shutDownProcess;
    (void)&Prepar::shutDownProcess2;
    (void)&Prepar::getStartService;
    (void)&Prepar::GetisCopy;
    (void)&Prepar::GetError;
    (void)&Prepar::setError;
    (void)&Prepar::checkFile;
    (void)&Prepar::deleteCheckFile;
    (void)&Prepar::fileCopy;
    (void)&Prepar::fileListCopy;
    (void)&Prepar::dirCopy;
    (void)&Prepar::deleDir;

    (void)&ServiceReply::status;
    (void)&ServiceReply::data;
    (void)&ServiceReply::busy;
    (void)&ServiceReply::ok;
    (void)&QueueShare::sync;
    (void)&QueueShare::guid;
    (void)&QueueShare::data;
    (void)&QueueShare::time;
    (void)&QueueShare::callType;
    (void)&QueueShare::func;
    (void)&QueueShare::funcClass;
    (void)&QueueShare::reply;
    (void)&QueueShare::signals_;
    (void)&QueueShare::stage;
    (void)&QueueShare::kind;
    (void)&QueueShare::isList;
    (void)&zAzeSignals::doReplyMsg;
    (void)&ServiceThread::mode;
    (void)&ServiceThread::isDone;
    (void)&ServiceThread::heartbeatTime;

    (void)&zAzeUtil::SHAREBATNAMER;
    (void)&zAzeUtil::SHAREBATNAMEW;
    (void)&zAzeUtil::lpszClassName;
    (void)&zAzeUtil::lpszMenuName;
    (void)&zAzeUtil::mutexMsgs_;
    (void)&zAzeUtil::ChannelKey;
    (void)&zAzeUtil::GetInstance;
    (void)&zAzeUtil::InitServices;
    (void)&zAzeUtil::ReleaseServices;
    (void)&zAzeUtil::CloseHeart;
    (void)&zAzeUtil::IsHeartbeat;
    (void)&zAzeUtil::SyncReply;
    (void)&zAzeUtil::AsynReply;
    (void)&zAzeUtil::SyncReplyLoop;
    (void)&zAzeUtil::AsynReplyLoop;
    (void)&zAzeUtil::SyncReplyCallLoop;
    (void)&zAzeUtil::AsynReplyCallLoop;
    (void)&zAzeUtil::SyncReplyObjCallLoop;
    (void)&zAzeUtil::AsynReplyObjCallLoop;
    (void)&zAzeUtil::createQueue;
    (void)&zAzeUtil::lastError;
    (void)&zAzeUtil::clientId;
    (void)&zAzeUtil::key;
    (void)&zAzeUtil::clientWindow;
    (void)&zAzeUtil::pendingCount;
    (void)&zAzeUtil::heartbeatCount;
    (void)&zAzeUtil::writeSyncReply;
    (void)&zAzeUtil::writeAsynReply;
    (void)static_cast<bool (zAzeUtil::*)(const QJsonObject&, QueueShare*, funcBack)>(&zAzeUtil::writeSyncReplyCallback);
    (void)static_cast<bool (zAzeUtil::*)(const QJsonObject&, QueueShare*, funcClassBack)>(
        &zAzeUtil::writeSyncReplyCallback);
    (void)static_cast<bool (zAzeUtil::*)(const QJsonObject&, QueueShare*, funcBack)>(&zAzeUtil::writeAsynReplyCallback);
    (void)static_cast<bool (zAzeUtil::*)(const QJsonObject&, QueueShare*, funcClassBack)>(
        &zAzeUtil::writeAsynReplyCallback);
    (void)&zAzeUtil::writeMsgSync;
    (void)&zAzeUtil::writeMsgAsyn;
    (void)&zAzeUtil::doWrite;
    (void)&zAzeUtil::doNotifySend;
    (void)&zAzeUtil::onLoopHeart;
    (void)&zAzeUtil::onLoopProc;
    (void)&zAzeUtil::onLoopBack;
    (void)&zAzeUtil::accept;
    (void)&zAzeUtil::heartbeatTime;
    (void)&zAzeUtil::onInit;
    (void)&zAzeUtil::onRelease;
    (void)&zAzeUtil::onStartMapp;
    (void)&zAzeUtil::SendQueue;
    (void)&zAzeUtil::onCallbackResult;
    (void)&zAzeUtil::doGotMsg;
    (void)&zAzeUtil::doReplyMsg;
    (void)&zAzeUtil::doServiceLost;
    (void)&zAzeUtil::doCallback;
    (void)&zAzeUtil::doNotify;
}
