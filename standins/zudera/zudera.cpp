// Our values for the core library's constants. They only have to concatenate
// as callers expect: application directory + path constant, and
// C_Database_Dir + short name + C_Db_Sqlite_Suffix for a library database.
//
// Shapes the settings store relies on: the two "Bcy" paths are prefixes that
// take a product-mode suffix and ".json"; SystemSetFilePath and
// SysFieldDefineValueFileProfix are names below GCSZDir (no leading "/");
// the quota and bill-item library short names have the form type + "_" +
// English name, which is what a data definition's getDataBaseName() gives.
#include "platform/zudera.h"

const char* const CommonConfigFilePath = "/cfg/CommonConfig.json";
const char* const OptionConfigFilePath = "/cfg/option/OptionConfig.json";
const char* const OptionConfigBcyFilePath = "/cfg/option/bcy/OptionConfig";
const char* const UserOptionConfigFilePath = "/cfg/option/OptionConfigUser.json";
const char* const UserOptionConfigBcyFilePath = "/cfg/option/bcy/OptionConfigUser";
const char* const SystemSetConfigFilePath = "/cfg/SystemSetConfig.json";
const char* const SystemSetFilePath = "SystemSet.ini";
const char* const JLMoBanConfigFilePath = "/cfg/JLMoBanConfig.json";
const char* const SjWhFilePath = "/cfg/SjWh.json";
const char* const SysFieldDefineValueFileProfix = "FieldValue_";
const char* const TemplateProDir = "/Template/";
const char* const GCSZDir = "/GCSZ/";
const char* const C_Database_Dir = "/DATABASE/";
const char* const C_Db_Sqlite_Suffix = ".DB3";
const char* const ProgramTransitionDir = "/Transition/";

const char* const CDESC04EnName = "DE_SC04";
const char* const CDESC09EnName = "DE_SC09";
const char* const CDESC15EnName = "DE_SC15";
const char* const CDESC20EnName = "DE_SC20";
const char* const CDESC21EnName = "DE_SC21";
const char* const CDESC95EnName = "DE_SC95";
const char* const CDE19GYEnName = "DE_19GY";
const char* const CDEKZJGEnName = "DE_KZJG";
const char* const CXMN3QDEnName = "XM_N3QD";
const char* const CXMN8QDEnName = "XM_N8QD";
const char* const CXMQGQDEnName = "XM_QGQD";
const char* const CXMZJXQDAEnName = "XMZJXQDA";
const char* const CXMZJXQDBEnName = "XMZJXQDB";
