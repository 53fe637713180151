#pragma once

#include "sharedinterface_export.h"

#include <QDataStream>
#include <QDateTime>
#include <QFont>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <memory>

class QAction;
class QComboBox;
class QIcon;
class QKeySequence;
class QObject;
class QWidget;
class KalSharedMemory;

/**
 * The utility class every module of the application shares: numbers and their
 * display, rates and amount words, files, paths and command objects, and the
 * little process-wide state of the user interface.
 *
 * Almost everything is static. The instance (getInstance()) keeps the list of
 * open project works and the open-project counts.
 *
 * \code
 * SharedInterface::Round(2.675, 2, false);   // "2.68"
 * SharedInterface::NumToChar_(100);          // "壹佰元整"
 * \endcode
 *
 * Numbers are rounded by the service library (TranMiUtilAction); without it
 * rounded values are 0 and display texts are empty.
 */
class SHAREDINTERFACE_EXPORT SharedInterface
{
public:
    // ---- Application directory -------------------------------------------
    static QString GetAppPath();
    static QString AppDirPath(const QString& name = QString());
    static QString GetMainExePath();
    static QString GetAppDirPathByDll(QString path);
    static bool CheckAndMakeDir(const QString& dir);

    // ---- Numeric rounding and display -------------------------------------
    static QString Round(double value, int n, bool keepZeros);
    static QString FloatFormatToStr(double value, int n, bool keepZeros);
    static QString RadixFormatToStr(double value, int n, bool keepZeros);
    static QString FloatFormatToModelStr(double value, int n, bool keepZeros);
    static double Round(double value, int n);
    static double FloatFormatToFloat(double value, int n, bool unused);
    static double FloatFormatToFloat(QString text, int n, bool unused);
    static double StrToFloat(QString text, int n, bool flag);
    static QString Round(QString text, int n, const QString& fallback);
    static QString Round(QString text, int n, bool keepZeros, const QString& fallback);
    static QString RoundAsStr(double value, bool flag, int n);
    static QString RoundAsStr(double value, int i);
    static QString DzbFloatToStr(double value, int n);
    static QString StrFormatToStr(QString text, int n, bool unused);
    static QString FloatToStr(double value);
    static QString FloatToStr(double value, int precision);
    static QString FloatToDisPlayStr(double value);
    static double GjdToFloat(double value);
    static int GetYXXSW(double value);
    static int Exponent(double value);
    static int Exponent0(QString text);
    static bool Compare(const QString& a, const QString& b);
    static int StrToInt(QString text);
    static int StrToQInt32(QString text);
    static qint64 StrToQInt64(QString text);
    static double getDoubleFromQString(QString& text);
    static bool FLContains(const QString& text);
    static bool IntIn(const int& value);
    static bool FloatIn(const double& value);
    static bool StrIn(const QString& value);
    static bool GetZcxXswIndex();
    static void SetZcxXswIndex(int index);

    // ---- Rates, units and amount words ------------------------------------
    static double GetRateValue(QString text);
    static double RateStrToFloat(QString text);
    static double GetRateRealValue(QString text);
    static QString GetRateStrValue(QString text);
    static bool RateFormatExpre(QString& text);
    static QString DwToJbDw(const QString& unit, QString& numberPart);
    static QString DwToPrintDw(const QString& unit);
    static QString ReplaceFormulaItem(QString formula);
    static bool ZBGsfx(QString& text, int& kind);
    static QString GetAltitudeExplain(QString height);
    static QString GetSpcpByBit(int bits);
    static QString NumToChar_(double amount);
    static QString NumToChar_YN(double amount);
    static QString NumToChar_rules(double amount);

    // ---- Files, paths and command objects ---------------------------------
    static QString GetFileName(QString path);
    static void copyFile(const QString& from, const QString& to);
    static bool copyFolder(const QString& from, const QString& to);
    static void deleteFolder(const QString& dir);
    static bool DelFile(const QString& path);
    static bool DeleteFileToTrach(const QString& path);
    static void RemoveFileReadOnlyProperty(QString path);
    static QString getFileMd5(QString path);

    static QJsonObject CmdJson(const QString& cmd, QJsonObject data);
    static QJsonObject CmdJsonNull(const QString& cmd);
    static QJsonObject CmdByteArrayToJson(const QByteArray& reply);
    static QJsonArray CmdByteArrayToJsonArray(const QByteArray& reply);
    static QJsonArray CmdByteArrayToJsonArrayByNode(const QByteArray& reply, const QString& node);
    static QString JsonArrayToString(const QJsonArray& array);
    static QStringList ParseJsonSymbol(const QByteArray& bytes);

    static QString ByteArrayToHexString(QByteArray& bytes);
    static QByteArray HexStringToByteArray(QString text);
    static QString ToSqlInStr(const QStringList& items);
    static QString ToSqlInStr(const QList<int>& items);
    static QDateTime DateTimeStrToDateTime(QString text);
    static QString DateTimeToDateStr(QDateTime dateTime);

    static QString CreateTaskKey();
    static QString GetTaskKey(QString json);

    static QFont GetTableFont(int pointSize = -1, int weight = QFont::Normal);
    static QString LoadFontFamilyFromFiles(const QString& file);
    static QString RgbAdjust(QString colour, double factor);
    static void AdjustComboBoxItemWidth(QComboBox* comboBox);
    static QAction* addActionToWidget(QWidget* widget, const QIcon& icon, const QString& text, const QObject* receiver,
                                      const char* slot, const QKeySequence& shortcut1, const QKeySequence& shortcut2);
    static QAction* addWidgetActionToWidget(QWidget* widget, QWidget* actionWidget, const QString& text,
                                            const QObject* receiver, const char* slot, const QKeySequence& shortcut1,
                                            const QKeySequence& shortcut2);
    static QString GetBrowserPathFromReg();
    static void OpenUrl(const QUrl& url);

    // ---- Process-wide state -----------------------------------------------
    static SharedInterface* getInstance();

    void AppendProjectWorks(void* works);
    bool InsertProjectWorks(int index, void* works);
    bool RemoveProjectWorks(void* works);
    QVector<void*> getlProjectWorks();
    int OpenGcCount();
    void UpdateQbGcCount(bool opened);
    bool IncludeQbGc();
    KalSharedMemory* sharedMemory();

    static bool GetTreeNodeNameIsYx(const QString& name);
    static bool IsZjxQd(QString libName);
    static bool JudgeDbHasGlfLr(QString a, QString b);
    static QString GetTreeKeyVer();
    static bool ReadforChar(QDataStream& stream, char* buf, int n);
    static bool DecrtyptGsString(const QString& text, QStringList& items);
    static QString daShuJuGetIpsetUrl(QString a, QString b, QString c);
    static void setPostList();
    static void changeBackgroundSetIni();

    /// @{
    /// Read / set mIsShowYchfButton (stored only).
    static bool GetIsShowYchfButton();
    static void SetIsShowYchfButton(bool value);
    /// @}
    /// The value of isFirstLoadHuanFu.
    static int getIsFirstLoadHuanFu();
    static void addIsFirstLoadHuanFu();
    /// @{
    /// Read / set isTestGetDate (stored only).
    static bool getIsTestGetDate();
    static void setIsTestGetDate(bool value);
    /// @}
    /// @{
    /// Read / set menuORrightClick (stored only).
    static int getMenuORrightClick();
    static void setMenuORrightClick(int value);
    /// @}
    /// @{
    /// Read / set pageNam (stored only).
    static QString getMenuORrightPage();
    static void setMenuORrightPage(const QString& page);
    /// @}
    /// @{
    /// Read / set backFlag (stored only).
    static int getbackFlag();
    static void setbackFlag(int value);
    /// @}
    /// @{
    /// Read / set backTip (stored only).
    static bool getbackTip();
    static void setbackTip(bool value);
    /// @}

    // ---- Function usage records -------------------------------------------
    static void BeginFunLog(QString name);
    static void InsertFunLog(QString name, int index, const QString& value);
    static void ReplaceFunLog(QString name, int index, const QString& value);
    static void EndFunLog(QString name, bool ok, int kind);
    static void BeginTestFunLog(int id);
    static void EndTestFunLog(int id, bool ok);
    static void InsertTestFunLog(int id, QString& key, QString& value);
    static void UseFunc(int kind, const QString& text);
    static void EndUseFun(int kind, const QString& text);

    // ---- Public static members ----------------------------------------------
    /// Callers' flag behind GetZcxXswIndex(); starts 0.
    static int mZcxXswIndex;
    /// Callers' flag; starts false.
    static bool mIsShowYchfButton;
    /// Callers' counter (addIsFirstLoadHuanFu); starts 0.
    static int isFirstLoadHuanFu;
    /// Callers' flag; starts false.
    static bool isTestGetDate;
    /// Callers' value; starts 0.
    static int menuORrightClick;
    /// The page given to setMenuORrightPage(); starts empty.
    static QString pageNam;
    /// Callers' value; starts 0.
    static int backFlag;
    /// Callers' flag; starts true.
    static bool backTip;
    /// Callers' value; starts 1.
    static int firstOpenClose;
    /// The background version chosen in cfg/backgroundSet.ini (changeBackgroundSetIni()):
    /// 1.4 (the default) or 1.2.
    static double DANGQIANBANBEN_;
    /// Callers' list; the library never reads it.
    static QStringList postList;
    /// The open function usage records by name (BeginFunLog() to EndFunLog()).
    static QMap<QString, QStringList> funclogmap;
    /// The open timing records by id (BeginTestFunLog() to EndTestFunLog()).
    static QMap<int, QJsonObject> funcTestmap;

    ~SharedInterface();

private:
    SharedInterface();
    SharedInterface(const SharedInterface&) = delete;
    SharedInterface& operator=(const SharedInterface&) = delete;

    struct Private;
    std::unique_ptr<Private> d;
};
