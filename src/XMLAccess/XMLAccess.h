#pragma once

#include "sharedinterface_export.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

/**
 * Static reads and edits of an XML file through Qt's DOM. Each call reads the
 * whole file and, when it changes something, writes it back atomically.
 *
 * Elements are found by tag among the descendants of the document element,
 * in document order. Conditions select elements by attribute values; they can
 * be given as a parameter string "key=value;key=value" (each part needs a key
 * and a value; the value runs from the first "=" to the ";"). An empty
 * parameter string means no conditions; a malformed one is refused with the
 * debug message "参数格式不对".
 *
 * \code
 * XMLAccess::AddOrUpdateKeyValue(path, "item", "price", 12.5, QStringLiteral("code=A01"));
 * \endcode
 */
class SHAREDINTERFACE_EXPORT XMLAccess
{
public:
    XMLAccess();
    // Reads path into the object's document (left empty when it cannot be read).
    explicit XMLAccess(QString path);

    // Sets the text of the child element key of the first tag element (adding
    // the child when missing) and saves. False when the file cannot be read
    // or written, there is no tag element, or the key element holds elements
    // rather than text.
    static bool AddOrUpdateKeyValue(QString path, QString tag, QString key, QString value);
    // Sets attribute attrName of the first tag element meeting the conditions
    // in params and saves. False on a malformed params, an unreadable or
    // unwritable file, or when no element meets the conditions.
    static bool AddOrUpdateKeyValue(QString path, QString tag, QString attrName, QVariant value, QString params);
    static bool AddOrUpdateKeyValue(QString path, QString tag, QString attrName, QVariant value,
                                    QMap<QString, QString>& conditions);
    // Removes the first tag element and saves; false when there is none or the
    // file cannot be read or written.
    static bool DeleteKeyValue(QString path, QString tag);
    // Appends to rows the attributes of each child node of the first tag
    // element (an empty map for a non-element child); false when there is no
    // such element or the file cannot be read.
    static bool GetMapValue(QString path, QString tag, QList<QMap<QString, QVariant>>& rows);
    static bool GetMapValue(QString path, QString tag, QList<QMap<QString, QVariant>>& rows, QString params);
    static bool GetMapValue(QString path, QString tag, QList<QMap<QString, QVariant>>& rows,
                            QMap<QString, QString>& conditions);
    // Copies into attrs all attributes of every tag element that meets any one
    // of the conditions in params; true when something was copied (so an
    // empty params gives false).
    static bool GetTagAttr(QString path, QString tag, QMap<QString, QString>& attrs, QString params);

private:
    static bool GetFileDocument(QString path, QDomDocument& doc);
    static QDomElement getRootElement(QString path);
    static QList<QDomElement> getNodeListByTagName(QDomDocument& doc, const QString& tag);
    static QDomElement firstElementByTagName(const QString& path, const QString& tag, QDomDocument& doc);
    static QDomElement findChildNode(const QDomElement& parent, const QString& name);
    static QList<QDomNode> getChildList(const QDomElement& parent);
    static QDomElement addNode(QDomElement& parent, QString& name);
    static bool removeNode(QDomNode& parent, QDomElement& child);
    static QString getAttribute(QDomElement& element, QString& name);
    static void setAttribute(QDomElement& element, QString name, QString value);
    static void getAttributes(QDomElement& element, QMap<QString, QVariant>& attrs);
    static bool parseParams(QString params, QMap<QString, QString>& conditions);
    static QDomDocument createXMLDocument();
    static bool saveXMLDocument(QDomDocument& doc, QString path);
    static bool meets(const QDomElement& element, const QMap<QString, QString>& conditions);

    QDomDocument m_document;
};
