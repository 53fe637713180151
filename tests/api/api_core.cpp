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
    LogManagement log(1);
    log << "item" << 1;
    (void)log.file;
    (void)log.stream;
    (void)log.fileName;
    (void)log.recordStart;
}
