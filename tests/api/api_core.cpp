/*
 * Compile-time checks that the logging, function-call logging, file and JSON helper, and
 * shared-state APIs still offer the names listed here. Each `(void)&X::y` takes an address, so the
 * build fails if y is renamed, removed or made ambiguous, and the void cast drops the value
 * without a warning. Where a name is overloaded, a static_cast fixes the exact signature. Objects
 * built and operators used in code that never runs also pin the constructors, destructors and
 * operator chains they need.
 */
#include "logging/LogManagement.h"

#include <stdexcept>

// Never called: taking the addresses (or instantiating templates) is enough to
// keep the names.
void api_core_logging()
{
    (void)&LogManagement::getObject;
    (void)&LogManagement::initLog;
    (void)&LogManagement::writeStream;
    (void)&LogManagement::SetVer;
    (void)&LogManagement::version;
    (void)&LogManagement::loadStamp;
    (void)&LogManagement::logFilePath;
    (void)&LogManagement::isEnabled;
    (void)&LogManagement::logRecord<QString, int>;
    (void)&LogManagement::isE1;
    (void)&LogManagement::isE2;
    (void)&LogManagement::isE3;
    (void)&LogManagement::isE4;
    (void)&LogManagement::isE5;
    (void)&LogManagement::isE6;
    (void)&LogManagement::isE7;
    (void)&ProcExceptionNew;
    // Building a LogManagement from the int 1 needs a constructor that accepts an int. Leaving the
    // scope also needs an accessible destructor. Since the function never runs, no log is opened.
    LogManagement log(1);
    // The chain only compiles if operator<< accepts a string literal and returns something that in
    // turn accepts an int; a return type of void would break it.
    log << "item" << 1;
    (void)log.file;
    (void)log.stream;
    (void)log.fileName;
    (void)log.recordStart;
}

#include "SharedInterface/Defer.h"
#include "SharedInterface/FunStackInfo.h"
#include "SharedInterface/ProgramTimer.h"
#include "SharedInterface/PutFuncLog.h"
#include "SharedInterface/SharedInterface.h"

// Same pattern for the function-call logging helpers. The inner blocks construct objects rather
// than only naming them, so their constructors and destructors are pinned too.
void api_core_funclog()
{
    (void)&FunStackInfo::RegisterFun;
    (void)&FunStackInfo::UnregisterFun;
    (void)&FunStackInfo::_STACK_DEPTH;
    (void)&FunStackInfo::C_FORMAT_BEGIN;
    (void)&FunStackInfo::C_FORMAT_END;
    {
        // Takes four arguments in this order: a bool, the file name, the line number and Qt's
        // Q_FUNC_INFO signature string. The inner braces end the object's life at once, so its
        // destructor is also required.
        FunStackInfo info(false, __FILE__, __LINE__, Q_FUNC_INFO);
    }
    {
        // Defer must accept a callable; an empty capture-less lambda is the smallest one that
        // fits.
        Defer d([] {});
        // SetCancelExec must accept a bool on a non-const Defer.
        d.SetCancelExec(true);
        // A second Defer with no arguments pins a default constructor.
        Defer none;
    }
    (void)&ProgramTimer::StartTimer;
    (void)&ProgramTimer::ElapsedTimeSinceLast;
    (void)&ProgramTimer::GetProcessMemmoryInfo;
    (void)&PutFuncLog::getInstance;
    (void)&PutFuncLog::addFuncLog;
    (void)&PutFuncLog::queueFuncLog;
    (void)&PutFuncLog::setExitState;
    (void)&PutFuncLog::exitState;
    (void)&PutFuncLog::closeFuncLog;
    (void)&PutFuncLog::run;
    (void)&PutFuncLog::stop;
    (void)&PutFuncLog::send;
    (void)&PutFuncLog::pendingCount;
    (void)&SharedInterface::BeginFunLog;
    (void)&SharedInterface::InsertFunLog;
    (void)&SharedInterface::ReplaceFunLog;
    (void)&SharedInterface::EndFunLog;
    (void)&SharedInterface::BeginTestFunLog;
    (void)&SharedInterface::EndTestFunLog;
    (void)&SharedInterface::InsertTestFunLog;
    (void)&SharedInterface::UseFunc;
    (void)&SharedInterface::EndUseFun;
    (void)&SharedInterface::funclogmap;
    (void)&SharedInterface::funcTestmap;
}

// The two ToSqlInStr lines need static_cast because the bare address of an overloaded function has
// no single type. The casts also fix each overload's exact parameter and return types.
void api_core_files()
{
    (void)&SharedInterface::GetFileName;
    (void)&SharedInterface::copyFile;
    (void)&SharedInterface::copyFolder;
    (void)&SharedInterface::deleteFolder;
    (void)&SharedInterface::DelFile;
    (void)&SharedInterface::DeleteFileToTrach;
    (void)&SharedInterface::RemoveFileReadOnlyProperty;
    (void)&SharedInterface::getFileMd5;
    (void)&SharedInterface::CmdJson;
    (void)&SharedInterface::CmdJsonNull;
    (void)&SharedInterface::CmdByteArrayToJson;
    (void)&SharedInterface::CmdByteArrayToJsonArray;
    (void)&SharedInterface::CmdByteArrayToJsonArrayByNode;
    (void)&SharedInterface::JsonArrayToString;
    (void)&SharedInterface::ParseJsonSymbol;
    (void)&SharedInterface::ByteArrayToHexString;
    (void)&SharedInterface::HexStringToByteArray;
    (void)static_cast<QString (*)(const QStringList&)>(&SharedInterface::ToSqlInStr);
    (void)static_cast<QString (*)(const QList<int>&)>(&SharedInterface::ToSqlInStr);
    (void)&SharedInterface::DateTimeStrToDateTime;
    (void)&SharedInterface::DateTimeToDateStr;
    (void)&SharedInterface::CreateTaskKey;
    (void)&SharedInterface::GetTaskKey;
    (void)&SharedInterface::GetTableFont;
    (void)&SharedInterface::LoadFontFamilyFromFiles;
    (void)&SharedInterface::RgbAdjust;
    (void)&SharedInterface::AdjustComboBoxItemWidth;
    (void)&SharedInterface::addActionToWidget;
    (void)&SharedInterface::addWidgetActionToWidget;
    (void)&SharedInterface::GetBrowserPathFromReg;
    (void)&SharedInterface::OpenUrl;
}

#include "processes/KalSharedMemory.h"

// Both member functions and data members are named here. For a data member, the address compiles
// whether it is static or not, so only the name is checked.
void api_core_state()
{
    (void)&KalSharedMemory::Instance;
    (void)&KalSharedMemory::Lock;
    (void)&KalSharedMemory::UnLock;
    (void)&SharedInterface::getInstance;
    (void)&SharedInterface::AppendProjectWorks;
    (void)&SharedInterface::InsertProjectWorks;
    (void)&SharedInterface::RemoveProjectWorks;
    (void)&SharedInterface::getlProjectWorks;
    (void)&SharedInterface::OpenGcCount;
    (void)&SharedInterface::UpdateQbGcCount;
    (void)&SharedInterface::IncludeQbGc;
    (void)&SharedInterface::sharedMemory;
    (void)&SharedInterface::GetTreeNodeNameIsYx;
    (void)&SharedInterface::IsZjxQd;
    (void)&SharedInterface::JudgeDbHasGlfLr;
    (void)&SharedInterface::GetTreeKeyVer;
    (void)&SharedInterface::ReadforChar;
    (void)&SharedInterface::DecrtyptGsString;
    (void)&SharedInterface::daShuJuGetIpsetUrl;
    (void)&SharedInterface::setPostList;
    (void)&SharedInterface::changeBackgroundSetIni;
    (void)&SharedInterface::GetIsShowYchfButton;
    (void)&SharedInterface::SetIsShowYchfButton;
    (void)&SharedInterface::getIsFirstLoadHuanFu;
    (void)&SharedInterface::addIsFirstLoadHuanFu;
    (void)&SharedInterface::getIsTestGetDate;
    (void)&SharedInterface::setIsTestGetDate;
    (void)&SharedInterface::getMenuORrightClick;
    (void)&SharedInterface::setMenuORrightClick;
    (void)&SharedInterface::getMenuORrightPage;
    (void)&SharedInterface::setMenuORrightPage;
    (void)&SharedInterface::getbackFlag;
    (void)&SharedInterface::setbackFlag;
    (void)&SharedInterface::getbackTip;
    (void)&SharedInterface::setbackTip;
    (void)&SharedInterface::mIsShowYchfButton;
    (void)&SharedInterface::isFirstLoadHuanFu;
    (void)&SharedInterface::isTestGetDate;
    (void)&SharedInterface::menuORrightClick;
    (void)&SharedInterface::pageNam;
    (void)&SharedInterface::backFlag;
    (void)&SharedInterface::backTip;
    (void)&SharedInterface::firstOpenClose;
    (void)&SharedInterface::DANGQIANBANBEN_;
    (void)&SharedInterface::postList;
}
