#include "HttpUtil/TranMiUtil.h"

// Never called: taking the addresses is enough to keep the names.
void api_bridge()
{
    (void)&TranMiUtilAction::Instance;
    (void)&TranMiUtilAction::GetLibrary;
    (void)&TranMiUtilAction::TranIsSucess;
    (void)&TranMiUtilAction::RoundFloat;
    (void)&TranMiUtilAction::RoundAsStr;
    (void)&TranMiUtilAction::Exponent;
    (void)&TranMiUtilAction::Exponent0;
    (void)&TranMiUtilAction::ZIRovoradInit;
    (void)&TranMiUtilAction::ZIRovoradData;
    (void)&TranMiUtilAction::ZIRovoradDataCall;
    (void)&TranMiUtilAction::ZIRovoradHeart;
    (void)&TranMiUtilAction::SignalLock;
    (void)&TranMiUtilAction::SignalStart;
    (void)&TranMiUtilAction::SignalClose;
    (void)&TranMiUtilAction::CallMethod;
    (void)&TranMiUtilAction::JudageValue;
    (void)&TranMiUtilAction::UseFunc;
    (void)&TranMiUtilAction::UseFuncStart;
    (void)&TranMiUtilAction::GetIpsetUrl;
    (void)&TranMiUtilAction::UnzipSingleFile;
    (void)&TranMiUtilAction::SetAppType;
    (void)&TranMiUtilAction::LogError;
    (void)&TranMiUtilAction::LogInfo;
    (void)&TranMiUtilAction::GetVersion;
    (void)&TranMiUtilAction::SetCallBackByPostion;
    (void)&TranMiUtilAction::SetCallSend;
    (void)&TranMiUtilAction::SetCallToBo;
    (void)&TranMiUtilAction::SetEndStep;
}
