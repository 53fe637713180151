#pragma once
// Path and name constants published by the application's core library.
// Paths are relative to the application directory and start with "/"
// (SystemSetFilePath and SysFieldDefineValueFileProfix are names below GCSZDir);
// a library database is C_Database_Dir + short name + C_Db_Sqlite_Suffix.

#if defined(ZUDERA_BUILD)
#define ZUDERA_EXPORT __attribute__((visibility("default")))
#else
#define ZUDERA_EXPORT
#endif

extern ZUDERA_EXPORT const char* const CommonConfigFilePath;
extern ZUDERA_EXPORT const char* const OptionConfigFilePath;
extern ZUDERA_EXPORT const char* const OptionConfigBcyFilePath;
extern ZUDERA_EXPORT const char* const UserOptionConfigFilePath;
extern ZUDERA_EXPORT const char* const UserOptionConfigBcyFilePath;
extern ZUDERA_EXPORT const char* const SystemSetConfigFilePath;
extern ZUDERA_EXPORT const char* const SystemSetFilePath;
extern ZUDERA_EXPORT const char* const JLMoBanConfigFilePath;
extern ZUDERA_EXPORT const char* const SjWhFilePath;
extern ZUDERA_EXPORT const char* const SysFieldDefineValueFileProfix;
extern ZUDERA_EXPORT const char* const TemplateProDir;
extern ZUDERA_EXPORT const char* const GCSZDir;
extern ZUDERA_EXPORT const char* const C_Database_Dir;
extern ZUDERA_EXPORT const char* const C_Db_Sqlite_Suffix;
extern ZUDERA_EXPORT const char* const ProgramTransitionDir;

// Short names of the standard library databases.
extern ZUDERA_EXPORT const char* const CDESC04EnName;
extern ZUDERA_EXPORT const char* const CDESC09EnName;
extern ZUDERA_EXPORT const char* const CDESC15EnName;
extern ZUDERA_EXPORT const char* const CDESC20EnName;
extern ZUDERA_EXPORT const char* const CDESC21EnName;
extern ZUDERA_EXPORT const char* const CDESC95EnName;
extern ZUDERA_EXPORT const char* const CDE19GYEnName;
extern ZUDERA_EXPORT const char* const CDEKZJGEnName;
extern ZUDERA_EXPORT const char* const CXMN3QDEnName;
extern ZUDERA_EXPORT const char* const CXMN8QDEnName;
extern ZUDERA_EXPORT const char* const CXMQGQDEnName;
extern ZUDERA_EXPORT const char* const CXMZJXQDAEnName;
extern ZUDERA_EXPORT const char* const CXMZJXQDBEnName;
