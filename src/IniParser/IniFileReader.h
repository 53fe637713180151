#pragma once

#include "sharedinterface_export.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

/**
 * A read-only INI reader that keeps sections and keys in file order.
 *
 * The file is decoded as UTF-8, or as GBK when it is not valid UTF-8. Lines
 * are trimmed; empty lines and lines starting with ";" are skipped; "[name]"
 * opens a section (a repeated name continues the earlier section); other
 * lines count when they hold "=": the key before the first "=", the value
 * after it, both trimmed. Key lines before the first section are dropped;
 * repeated keys are kept, and lookups find the first.
 *
 * \code
 * IniFileReader ini(path);
 * QString v = ini.GetValue("switches", "e1", "0");
 * \endcode
 */
class SHAREDINTERFACE_EXPORT IniFileReader
{
public:
    /// A key and its value, trimmed.
    using KeyValue = QPair<QString, QString>;
    /// A section name and its key/value pairs in file order.
    using Section = QPair<QString, QVector<KeyValue>>;

    // Reads path at once; a file that cannot be opened gives an empty reader
    // (and a warning).
    explicit IniFileReader(QString path);

    // Section names in file order.
    QStringList GetSections() const;
    // Keys of section in file order; empty when the section is missing.
    QStringList GetKeys(const QString& section) const;
    // The key/value pairs of section, or nullptr when it is missing.
    QVector<KeyValue>* GetSection(const QString& section);
    /// The same, read-only: the key/value pairs of section, or nullptr when it is missing.
    const QVector<KeyValue>* GetSection(const QString& section) const;
    // The value of key in section, or defaultValue when either is missing.
    QString GetValue(const QString& section, const QString& key, QString defaultValue = QString()) const;
    // True, with value set, when section holds key; false and value
    // untouched otherwise. Names compare exactly.
    bool TryGetValue(const QString& section, const QString& key, QString& value) const;

    /// @{
    /// The sections in file order, for range loops over the whole file.
    QVector<Section>::const_iterator cbegin() const { return m_sections.cbegin(); }
    QVector<Section>::const_iterator cend() const { return m_sections.cend(); }
    /// @}

protected:
    /// @{
    /// The section called section (exact name), or nullptr when it is missing.
    Section* FindSection(const QString& section);
    const Section* FindSection(const QString& section) const;
    /// @}

private:
    QVector<Section> m_sections;
};
