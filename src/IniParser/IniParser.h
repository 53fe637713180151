#pragma once

#include "sharedinterface_export.h"

#include <QMap>
#include <QString>

#include <map>
#include <string>
#include <vector>

/**
 * One key line of an INI file as IniParser reads it: section, key and value,
 * each as 8-bit text in the locale's code page.
 */
class SHAREDINTERFACE_EXPORT ININode
{
public:
    /// A node holding the three texts as given.
    ININode(std::string section, std::string key, std::string value);

    /// The section name.
    std::string section;
    /// The key.
    std::string key;
    /// The value as it stands in the line.
    std::string value;
};

/**
 * The keys of one section, kept twice: as 8-bit text in the locale's code
 * page (localValues) and as Qt text (values). Each InsertElement fills the
 * map of its own text kind; inserting an existing key replaces its value.
 */
class SHAREDINTERFACE_EXPORT SubNode
{
public:
    // Inserts or replaces key in values.
    void InsertElement(QString key, QString value);
    // Inserts or replaces key in localValues.
    void InsertElement(std::string key, std::string value);

    /// Keys and values as 8-bit text in the locale's code page.
    std::map<std::string, std::string> localValues;
    /// Keys and values as Qt text.
    QMap<QString, QString> values;
};

/**
 * A reader and writer of INI files that holds sections as sorted maps and
 * reads and writes text in the locale's 8-bit code page.
 *
 * Lines are taken as they stand: no trimming and no comments. A line holding
 * "[" and, after it, "]" names the section (the text between them); any
 * other line holding "=" is a key line (key before the first "=", value after
 * it). A later key of the same name replaces an earlier one.
 *
 * \code
 * IniParser ini;
 * if (ini.ReadINI(path)) {
 *     ini.SetValue("Main", "Count", "3");
 *     ini.WriteINI(path);
 * }
 * \endcode
 */
class SHAREDINTERFACE_EXPORT IniParser
{
public:
    // Reads the file, replacing the document; 1 when read, 0 when it cannot
    // be opened (the document then counts as not loaded).
    int ReadINI(QString path);
    // The value of key in section. Empty text when the document is not loaded
    // or the section is missing; defaultValue when only the key is missing.
    QString GetValue(QString section, QString key, QString defaultValue) const;
    // Stores value under section and key in memory; 1 when stored, 0 when the
    // text could not be written back as one key line (a key that is empty or
    // holds "=", a section that holds "]", or a line break anywhere).
    unsigned int SetValue(QString section, QString key, QString value);
    // Writes the document to path atomically; 1 on success, 0 when the file
    // cannot be written (an existing file is then left as it was).
    int WriteINI(QString path);
    // A copy of the sections, sorted by name.
    QMap<QString, SubNode> getResultMap() const;
    // Empties the document.
    void Clear();

private:
    std::vector<ININode> m_nodes;
    QMap<QString, SubNode> m_sections;
    bool m_loaded = false;
};
