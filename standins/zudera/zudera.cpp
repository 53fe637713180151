// Our values for the core library's constants. They only have to concatenate
// as callers expect: application directory + path constant, and
// C_Database_Dir + short name + C_Db_Sqlite_Suffix for a library database.
#include "platform/zudera.h"

const char* const CommonConfigFilePath = "/cfg/CommonConfig.json";
const char* const OptionConfigFilePath = "/cfg/option/OptionConfig.json";
const char* const OptionConfigBcyFilePath = "/cfg/option/bcy/OptionConfig.json";
const char* const UserOptionConfigFilePath = "/cfg/option/OptionConfigUser.json";
const char* const UserOptionConfigBcyFilePath = "/cfg/option/bcy/OptionConfigUser.json";
const char* const SystemSetConfigFilePath = "/cfg/SystemSetConfig.json";
const char* const SystemSetFilePath = "/GCSZ/SystemSet.json";
const char* const JLMoBanConfigFilePath = "/cfg/JLMoBanConfig.json";
const char* const SjWhFilePath = "/cfg/SjWh.json";
const char* const SysFieldDefineValueFileProfix = "/GCSZ/FieldValue_";
const char* const TemplateProDir = "/Template/";
const char* const GCSZDir = "/GCSZ/";
const char* const C_Database_Dir = "/DATABASE/";
const char* const C_Db_Sqlite_Suffix = ".DB3";
const char* const ProgramTransitionDir = "/Transition/";

const char* const CDESC04EnName = "DESC04";
const char* const CDESC09EnName = "DESC09";
const char* const CDESC15EnName = "DESC15";
const char* const CDESC20EnName = "DESC20";
const char* const CDESC21EnName = "DESC21";
const char* const CDESC95EnName = "DESC95";
const char* const CDE19GYEnName = "DE19GY";
const char* const CDEKZJGEnName = "DEKZJG";
const char* const CXMN3QDEnName = "XMN3QD";
const char* const CXMN8QDEnName = "XMN8QD";
const char* const CXMQGQDEnName = "XMQGQD";
const char* const CXMZJXQDAEnName = "XMZJXQDA";
const char* const CXMZJXQDBEnName = "XMZJXQDB";
