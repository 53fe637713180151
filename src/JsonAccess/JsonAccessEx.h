#pragma once

#include "sharedinterface_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// Which writer of the common configuration file a call to
// JsonAccessEx::WriteCommonConfigFIle is; each has its own cross-process lock.
// Any other value takes no lock of its own (the file's lock is always taken).
enum TYSETTING_XHL_ID {
    TY_BBExcelSetting = 1, // "KalBBExcelSettingKey"
    TY_BBPdfSetting = 2,   // "KalBBPdfSettingKey"
    TY_CwddrsjSetting = 3, // "KalCwddrsjSettingKey"
    TY_DrCjzSetting = 4,   // "KalDrCjzSettingKey"
    TY_ScjCjwSetting = 5   // "KalScjCjwSettingKey"
};

/**
 * Reads and edits the application's JSON configuration files in place, with
 * Qt's JSON classes.
 *
 * A value is addressed by a file, a key and a list of parent keys leading from
 * the root object down through nested objects (empty: the root). Every write
 * re-reads the whole file, changes one entry and replaces the file
 * atomically, in Qt's indented format.
 *
 * \code
 * JsonAccessEx::AddOrUpdateKeyValue(path, "Decimals", "2", {"Display", "Money"});
 * QString v;
 * if (JsonAccessEx::GetKeyValue(path, "Decimals", v, {"Display", "Money"}))
 *     ...;
 * \endcode
 */
class SHAREDINTERFACE_EXPORT JsonAccessEx
{
public:
    // The whole file decoded as UTF-8; false (content untouched) when it
    // cannot be opened.
    static bool ReadContent(QString path, QString& content);
    // Reads and parses path; obj receives the root object (empty for a root
    // array). False when the file cannot be opened or parsed, with an error
    // record; a missing common configuration file gives false without one.
    static bool GetFileObject(const QString& path, QJsonObject& obj);
    // Parses JSON text; obj receives the root object. False on a parse error.
    static bool GetContentObject(const QString& content, QJsonObject& obj);
    // Parses JSON text; arr receives the root array. False on a parse error.
    static bool GetContentArray(const QString& content, QJsonArray& arr);

    // The value of key under parents as text (numbers, booleans, arrays and
    // objects give empty text). False, value untouched, when the file cannot
    // be read or a parent or the key is missing.
    static bool GetKeyValue(QString path, QString key, QString& value,
                            const QList<QString>& parents = QList<QString>());
    // Appends the elements of the array under key, as text, to values. False,
    // values untouched, when missing or not an array.
    static bool GetKeyArrayValue(QString path, QString key, QList<QString>& values,
                                 const QList<QString>& parents = QList<QString>());
    // Inserts every text entry of the object reached by parents into map
    // (other entries are skipped). False when the file or a parent is missing.
    static bool GetMapValue(QString path, QMap<QString, QString>& map,
                            const QList<QString>& parents = QList<QString>());

    // Sets key under parents to the text value, creating missing parent
    // objects. A missing or unparsable file is replaced by a document holding
    // only key at the root (an unparsable one is first copied to path +
    // ".bad"). False when the file cannot be written (left as it was).
    static bool AddOrUpdateKeyValue(QString path, QString key, const QString& value,
                                    const QList<QString>& parents = QList<QString>());
    // The same with an array of texts.
    static bool AddOrUpdateKeyArrayValue(QString path, QString key, const QList<QString>& values,
                                         const QList<QString>& parents = QList<QString>());
    // Removes key under parents and rewrites the file (also when key was not
    // there). False, file untouched, when the file cannot be read or parsed or
    // a parent is missing, or when it cannot be written.
    static bool DeleteKeyValue(QString path, QString key, const QList<QString>& parents = QList<QString>());

    // Stores obj under key in the common configuration file, holding the
    // cross-process locks of id and of the file while it reads and rewrites
    // the file, so that concurrent writers lose nothing. Returns
    // the message for the user: "保存成功！", "写入配置文件失败" or
    // "未完整写入文件" (the failures also write an error record).
    static QString WriteCommonConfigFIle(const QString& key, const QJsonObject& obj, TYSETTING_XHL_ID id);

    // The eight default-open settings from BasicSettings/MoRenDaKaiSZ of the
    // user option file: path with "OptionConfig.json" replaced by
    // "OptionConfigUser.json". Each key holds text; all are empty when the
    // file cannot be read or parsed.
    static QJsonObject getSYSMoRenDaKaiData(QString path);
    // The object BasicSettings/MoRenDaKaiSZ of the option file path as stored
    // (an object of the eight keys, all empty, when the file cannot be read or
    // parsed). map is not used; nothing is written.
    static QJsonObject setMorenDaKai(QString path, QMap<QString, QString> map);

    // Path of the common configuration file: the application directory
    // followed by CommonConfigFilePath.
    static QString commonConfigFilePath();
};
