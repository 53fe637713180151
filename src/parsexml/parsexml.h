#pragma once

#include "sharedinterface_export.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <pugixml.hpp>

#include <memory>

/**
 * One XML document held in memory (pugixml), loaded from a file or a string,
 * queried and edited with XPath, and saved.
 *
 * Queries and edits take an XPath expression and work on every node it
 * selects, in document order; each returns true when the expression selected
 * something. An expression that the XPath engine rejects selects nothing.
 * Edits change the document in memory only; saveFile() writes it.
 *
 * \code
 * Parsexml xml;
 * QStringList names;
 * if (xml.loadFile(path) && xml.queryAttribute("//item[@type='fee']", "name", names))
 *     ...;
 * xml.modifyAttribute("//item[@code='A01']", "price", "12.5");
 * xml.saveFile(false);
 * \endcode
 */
class SHAREDINTERFACE_EXPORT Parsexml
{
public:
    /// Where insertElement() puts the new nodes, relative to each selected node.
    enum INSERT_FLAG {
        INSERT_FIRST_CHILD = 0, // as the first children of the node
        INSERT_LAST_CHILD = 1,  // as the last children of the node
        INSERT_BEFORE = 2,      // before the node, in its parent
        INSERT_AFTER = 3        // after the node, in its parent
    };

    Parsexml();
    // Loads fileName (see loadFile()); the second argument is not used.
    Parsexml(const QString& fileName, const QString& unused);
    /// @{
    /// Copies hold a document of their own.
    Parsexml(const Parsexml& other);
    Parsexml& operator=(const Parsexml& other);
    /// @}
    ~Parsexml();

    /// The deepest nesting of elements that is read or saved (512): the top
    /// element is level 1.
    static constexpr int maxDepth() { return 512; }

    // Remembers fileName and loads it, decoding it with the encoding its first
    // line declares (encoding="..." or encoding='...'; UTF-8 when it names none
    // that is known). False, with errorString() saying why and the document
    // empty, when the file cannot be opened, is not well-formed XML or nests
    // elements deeper than maxDepth().
    bool loadFile(const QString& fileName) const;
    // Loads xml and puts a declaration (version 1.0, UTF-8) before it; false
    // when it is not well-formed or nests elements deeper than maxDepth().
    bool loadString(const QString& xml) const;
    // Why the last loadFile(), loadString() or saveFile() failed; empty after
    // one that succeeded.
    QString errorString() const;
    // Saves to the remembered file name (see the other overload).
    bool saveFile(bool removeFirst) const;
    // Writes the document to fileName in UTF-8, indented with tabs, replacing
    // the file atomically (the old file is replaced whole whatever removeFirst
    // says; with removeFirst a read-only file is removed first). False when it
    // cannot be written, nests elements deeper than maxDepth() or its text
    // does not fit in memory; an existing file is then left as it was.
    bool saveFile(const QString& fileName, bool removeFirst) const;

    /// The document node.
    pugi::xpath_node getRootNode() const;
    // The first node xpath selects; an empty node when none (or bad xpath).
    pugi::xpath_node selectNode(QString xpath) const;
    // The nodes xpath selects in document order; empty when none (or bad xpath).
    pugi::xpath_node_set selectNodes(QString xpath) const;

    // Attribute name of the top element; invalid when missing.
    QVariant NodeAttr(const QString& name);
    // Attribute name of the first element child of the first node xpath
    // selects; invalid when missing.
    QVariant NodeAttr(QString xpath, const QString& name);
    // Attribute name of the first element child of node, as text; an invalid
    // variant when node is empty, has no element child, or it lacks the
    // attribute.
    QVariant NodeAttr(pugi::xpath_node node, const QString& name);

    // Appends attribute name of each node (empty text when missing).
    bool queryAttribute(QString xpath, QString name, QStringList& values) const;
    // Appends one map of all attributes per node.
    bool queryAttributes(QString xpath, QList<QMap<QString, QString>>& rows) const;
    // Appends each node's XML text as pugixml prints it, indented with tabs
    // (the value, for a selected attribute).
    bool queryElement(QString xpath, QStringList& texts) const;
    // Appends the text of each node's first text child (the value, for a
    // selected attribute).
    bool queryElementText(QString xpath, QStringList& texts) const;
    // Appends one map per node from each child element's name to its text (a
    // repeated name keeps the last text).
    bool queryElementMap(QString xpath, QList<QMap<QString, QString>>& rows) const;

    // Copies the top-level nodes of the fragment xml to the position flag
    // names, for every selected node; true when at least one copy was made
    // (false also for a fragment that is not well-formed or nests deeper than
    // maxDepth()).
    bool insertElement(QString xpath, QString xml, INSERT_FLAG flag) const;
    // Sets attribute name to value on each node, adding it when missing.
    bool insertAttribute(QString xpath, QString name, QString value) const;
    bool modifyAttribute(QString xpath, QString name, QString value) const;
    // Sets the text of each node.
    bool modifyElementText(QString xpath, QString text) const;
    // Removes attribute name from each node.
    bool deleteAttribute(QString xpath, QString name) const;
    // Removes each selected node (element or attribute) from its parent.
    bool deleteElement(QString xpath) const;
    // Replaces each selected node by the top-level nodes of the fragment xml
    // (an empty fragment changes nothing; a malformed one, or one nested
    // deeper than maxDepth(), gives false).
    bool updateElementContent(QString xpath, QString xml) const;

private:
    bool select(const QString& xpath, pugi::xpath_node_set& nodes) const;

    mutable QString m_fileName;
    mutable QString m_error;
    std::unique_ptr<pugi::xml_document> m_document;
};
