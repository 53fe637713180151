#include "SharedInterface/SharedInterface.h"

// Never called: taking the addresses is enough to keep the names.
void api_numbers()
{
    using SI = SharedInterface;
    // Application directory.
    (void)&SI::GetAppPath;
    (void)&SI::AppDirPath;
    (void)&SI::GetMainExePath;
    (void)&SI::GetAppDirPathByDll;
    (void)&SI::CheckAndMakeDir;
    // Rounding and display.
    (void)static_cast<QString (*)(double, int, bool)>(&SI::Round);
    (void)static_cast<double (*)(double, int)>(&SI::Round);
    (void)static_cast<QString (*)(QString, int, const QString&)>(&SI::Round);
    (void)static_cast<QString (*)(QString, int, bool, const QString&)>(&SI::Round);
    (void)&SI::FloatFormatToStr;
    (void)&SI::RadixFormatToStr;
    (void)&SI::FloatFormatToModelStr;
    (void)static_cast<double (*)(double, int, bool)>(&SI::FloatFormatToFloat);
    (void)static_cast<double (*)(QString, int, bool)>(&SI::FloatFormatToFloat);
    (void)&SI::StrToFloat;
    (void)static_cast<QString (*)(double, bool, int)>(&SI::RoundAsStr);
    (void)static_cast<QString (*)(double, int)>(&SI::RoundAsStr);
    (void)&SI::DzbFloatToStr;
    (void)&SI::StrFormatToStr;
    (void)static_cast<QString (*)(double)>(&SI::FloatToStr);
    (void)static_cast<QString (*)(double, int)>(&SI::FloatToStr);
    (void)&SI::FloatToDisPlayStr;
    (void)&SI::GjdToFloat;
    (void)&SI::GetYXXSW;
    (void)&SI::Exponent;
    (void)&SI::Exponent0;
    (void)&SI::Compare;
    (void)&SI::StrToInt;
    (void)&SI::StrToQInt32;
    (void)&SI::StrToQInt64;
    (void)&SI::getDoubleFromQString;
    (void)&SI::FLContains;
    (void)&SI::IntIn;
    (void)&SI::FloatIn;
    (void)&SI::StrIn;
    (void)&SI::GetZcxXswIndex;
    (void)&SI::SetZcxXswIndex;
    (void)&SI::mZcxXswIndex;
    // Rates, units and amount words.
    (void)&SI::GetRateValue;
    (void)&SI::RateStrToFloat;
    (void)&SI::GetRateRealValue;
    (void)&SI::GetRateStrValue;
    (void)&SI::RateFormatExpre;
    (void)&SI::DwToJbDw;
    (void)&SI::DwToPrintDw;
    (void)&SI::ReplaceFormulaItem;
    (void)&SI::ZBGsfx;
    (void)&SI::GetAltitudeExplain;
    (void)&SI::GetSpcpByBit;
    (void)&SI::NumToChar_;
    (void)&SI::NumToChar_YN;
    (void)&SI::NumToChar_rules;
}
