/*
 * Compile-time checks for the plugin manager, the IAppPlugin interface, SystemHelper with its
 * private part, IdleChecker and UiCtrlRecordFile. Names are taken by address, including Qt signals
 * and AppPluginManager's staticMetaObject, which exists only for a class with a Qt meta-object.
 * qobject_interface_iid<IAppPlugin*>() only compiles once IAppPlugin is declared as a Qt
 * interface. Two small blocks build helper objects, so their constructors and destructors are
 * pinned as well.
 */
#include "SystemHelper/IdleChecker.h"
#include "SystemHelper/SystemHelper.h"
#include "SystemHelper/SystemHelperPrivate.h"
#include "SystemHelper/UiCtrlRecordFile.h"
#include "processes/AppPluginManager.h"
#include "processes/IAppPlugin.h"

// Never called: taking the addresses is enough to keep the names.
void api_processes()
{
    (void)&AppPluginManager::instance;
    (void)&AppPluginManager::CheckProgramStarted;
    (void)&AppPluginManager::GetProgramTypeByFile;
    (void)&AppPluginManager::GetProcessNameByType;
    (void)&AppPluginManager::StartProgram;
    (void)&AppPluginManager::StopRunningProcess;
    (void)&AppPluginManager::GetPipeCmdName;
    (void)&AppPluginManager::sigProcessCrashed;
    (void)&AppPluginManager::sig_closeApp;
    (void)&AppPluginManager::staticMetaObject;
    (void)&IAppPlugin::type;
    (void)&IAppPlugin::start;
    (void)&IAppPlugin::stop;
    (void)&IAppPlugin::page;
    (void)qobject_interface_iid<IAppPlugin*>();

    (void)&SystemHelper::instance;
    (void)&SystemHelper::existing;
    (void)&SystemHelper::markAsBusy;
    (void)&SystemHelper::markAsIdle;
    (void)&SystemHelper::isBusy;
    (void)&SystemHelper::markVeto;
    (void)&SystemHelper::markUse;
    (void)&SystemHelper::isVetoed;
    (void)&SystemHelper::markInvoked;
    (void)&SystemHelper::addUiCtrlRecord;
    (void)&SystemHelper::idleChecker;
    (void)&SystemHelper::d;
    (void)&SystemHelper::creatorThreadId;
    {
        // BusyKeeper takes a QString through brace initialisation. The block ends its life
        // straight away, so its destructor must be accessible.
        BusyKeeper keeper{QString()};
    }
    {
        // AutoSysMark must be default-constructible and destructible.
        AutoSysMark mark;
    }
    (void)&SystemHelperPrivate::checker;
    (void)&SystemHelperPrivate::recordFile;
    (void)&SystemHelperPrivate::addControl;
    (void)&SystemHelperPrivate::identityOf;
    (void)&SystemHelperPrivate::clickCount;
    (void)&SystemHelperPrivate::controlClicked;
    (void)&IdleChecker::start;
    (void)&IdleChecker::stop;
    (void)&IdleChecker::setSuspended;
    (void)&IdleChecker::isSuspended;
    (void)&IdleChecker::setMousePeriod;
    (void)&IdleChecker::mousePeriod;
    (void)&IdleChecker::setBackupSettingReader;
    (void)&IdleChecker::backupIntervalSeconds;
    (void)&IdleChecker::setClock;
    (void)&IdleChecker::checkBackup;
    (void)&IdleChecker::isMouseIdle;
    (void)&IdleChecker::storeBackupSetting;
    (void)&IdleChecker::doAppIdle;
    (void)&IdleChecker::doMouseIdle;
    (void)&UiCtrlRecordFile::open;
    (void)&UiCtrlRecordFile::close;
    (void)&UiCtrlRecordFile::isOpen;
    (void)&UiCtrlRecordFile::wasReplaced;
    (void)&UiCtrlRecordFile::isFull;
    (void)&UiCtrlRecordFile::append;
    (void)&UiCtrlRecordFile::contains;
    (void)&UiCtrlRecordFile::lines;
    (void)&UiCtrlRecordFile::count;
    (void)&UiCtrlRecordFile::sync;
    (void)&UiCtrlRecordFile::hashOf;
    (void)&UiCtrlRecordFile::errorString;
}
