#include "XMLAccess/XMLAccess.h"

#include <QDomNamedNodeMap>
#include <QDomNodeList>
#include <QDomProcessingInstruction>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTextStream>
#include <QXmlStreamReader>

Q_LOGGING_CATEGORY(lcXmlAccess, "XMLAccess.XMLAccess")

namespace {

// The deepest nesting of elements read or saved: the document element is
// level 1. Qt's DOM reads and saves by recursion, so deeper documents would
// exhaust the stack.
constexpr int kMaxDepth = 512;

// Whether the XML of file nests elements deeper than kMaxDepth, found by a
// streaming pass that stops at that level (or at the first error, which the
// DOM reader then reports). The file is left at its start.
bool nestedTooDeep(QFile& file)
{
    QXmlStreamReader reader(&file);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxDepth) {
                file.seek(0);
                return true;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    file.seek(0);
    return false;
}

// The deepest level of an element in doc (the document element is level 1),
// walked without recursion; the walk stops as soon as kMaxDepth is passed.
int elementDepth(const QDomDocument& doc)
{
    int deepest = 0;
    int level = 1;
    QDomNode n = doc.firstChild();
    while (!n.isNull()) {
        if (n.isElement() && level > deepest) {
            deepest = level;
            if (deepest > kMaxDepth)
                return deepest;
        }
        if (!n.firstChild().isNull()) {
            n = n.firstChild();
            ++level;
            continue;
        }
        while (n.nextSibling().isNull()) {
            n = n.parentNode();
            --level;
            if (n.isNull() || n.isDocument())
                return deepest;
        }
        n = n.nextSibling();
    }
    return deepest;
}

} // namespace

XMLAccess::XMLAccess() = default;

/*!
  Reads \a path into the object's document; the document stays empty when
  the file cannot be read or parsed.
*/
XMLAccess::XMLAccess(QString path)
{
    GetFileDocument(path, m_document);
}

/*!
  Sets the text of the child element \a key of the first \a tag element to
  \a value: the text node that is its first child is replaced, an empty
  element receives the text, and a missing child is appended. The file is then
  saved. Returns false when the file cannot be read or saved, there is no
  \a tag element, or the \a key element begins with something other than text
  (the file is then left as it was).
*/
bool XMLAccess::AddOrUpdateKeyValue(QString path, QString tag, QString key, QString value)
{
    QDomDocument doc;
    QDomElement parent = firstElementByTagName(path, tag, doc);
    if (parent.isNull())
        return false;
    QDomElement child = findChildNode(parent, key);
    if (child.isNull()) {
        child = addNode(parent, key);
        child.appendChild(doc.createTextNode(value));
    } else if (!child.hasChildNodes()) {
        child.appendChild(doc.createTextNode(value));
    } else if (child.firstChild().isText()) {
        child.replaceChild(doc.createTextNode(value), child.firstChild());
    } else {
        qCDebug(lcXmlAccess) << "element holds no text:" << key << path;
        return false;
    }
    return saveXMLDocument(doc, path);
}

/*!
  Sets attribute \a attrName to \a value (as text) on the first \a tag element
  that meets the conditions of \a params (empty: every element) and saves.
  Returns false for a malformed \a params ("参数格式不对"), an unreadable or
  unwritable file, or when no element meets the conditions.
*/
bool XMLAccess::AddOrUpdateKeyValue(QString path, QString tag, QString attrName, QVariant value, QString params)
{
    QMap<QString, QString> conditions;
    if (!params.isEmpty() && !parseParams(params, conditions)) {
        qCDebug(lcXmlAccess) << "参数格式不对" << params;
        return false;
    }
    return AddOrUpdateKeyValue(path, tag, attrName, value, conditions);
}

/*!
  Sets attribute \a attrName to \a value (as text) on the first \a tag element
  that has every attribute of \a conditions with the value given, and saves.
  Returns false when the file cannot be read or saved or no element meets the
  conditions (nothing is saved then).
*/
bool XMLAccess::AddOrUpdateKeyValue(QString path, QString tag, QString attrName, QVariant value,
                                    QMap<QString, QString>& conditions)
{
    QDomDocument doc;
    if (!GetFileDocument(path, doc))
        return false;
    const QList<QDomElement> elements = getNodeListByTagName(doc, tag);
    for (QDomElement element : elements) {
        if (meets(element, conditions)) {
            setAttribute(element, attrName, value.toString());
            return saveXMLDocument(doc, path);
        }
    }
    return false;
}

/*!
  Removes the first \a tag element from its parent and saves. Returns false
  when there is none or the file cannot be read or saved.
*/
bool XMLAccess::DeleteKeyValue(QString path, QString tag)
{
    QDomDocument doc;
    QDomElement element = firstElementByTagName(path, tag, doc);
    if (element.isNull())
        return false;
    QDomNode parent = element.parentNode();
    if (parent.isNull() || !removeNode(parent, element))
        return false;
    return saveXMLDocument(doc, path);
}

/*!
  Appends to \a rows, for each child node of the first \a tag element in
  order, the map of its attributes (empty for a child that is not an
  element). Returns false when the file cannot be read or there is no \a tag
  element.
*/
bool XMLAccess::GetMapValue(QString path, QString tag, QList<QMap<QString, QVariant>>& rows)
{
    QMap<QString, QString> none;
    return GetMapValue(path, tag, rows, none);
}

/*!
  As GetMapValue() for the first \a tag element meeting the conditions of
  \a params (empty: no conditions); false for a malformed \a params
  ("参数格式不对").
*/
bool XMLAccess::GetMapValue(QString path, QString tag, QList<QMap<QString, QVariant>>& rows, QString params)
{
    QMap<QString, QString> conditions;
    if (!params.isEmpty() && !parseParams(params, conditions)) {
        qCDebug(lcXmlAccess) << "参数格式不对" << params;
        return false;
    }
    return GetMapValue(path, tag, rows, conditions);
}

/*!
  As GetMapValue() for the first \a tag element that has every attribute of
  \a conditions with the value given.
*/
bool XMLAccess::GetMapValue(QString path, QString tag, QList<QMap<QString, QVariant>>& rows,
                            QMap<QString, QString>& conditions)
{
    QDomDocument doc;
    if (!GetFileDocument(path, doc))
        return false;
    const QList<QDomElement> elements = getNodeListByTagName(doc, tag);
    for (const QDomElement& element : elements) {
        if (!meets(element, conditions))
            continue;
        const QList<QDomNode> children = getChildList(element);
        for (const QDomNode& child : children) {
            QMap<QString, QVariant> attrs;
            QDomElement childElement = child.toElement();
            if (!childElement.isNull())
                getAttributes(childElement, attrs);
            rows.append(attrs);
        }
        return true;
    }
    return false;
}

/*!
  For every \a tag element and every condition of \a params that it meets,
  copies all of the element's attributes into \a attrs (replacing equal
  names). Returns true when at least one copy was made: false for an empty or
  malformed \a params ("参数格式不对") or an unreadable file.
*/
bool XMLAccess::GetTagAttr(QString path, QString tag, QMap<QString, QString>& attrs, QString params)
{
    QMap<QString, QString> conditions;
    if (!params.isEmpty() && !parseParams(params, conditions)) {
        qCDebug(lcXmlAccess) << "参数格式不对" << params;
        return false;
    }
    QDomDocument doc;
    if (!GetFileDocument(path, doc))
        return false;
    bool copied = false;
    const QList<QDomElement> elements = getNodeListByTagName(doc, tag);
    for (QDomElement element : elements) {
        for (auto c = conditions.cbegin(); c != conditions.cend(); ++c) {
            if (!element.hasAttribute(c.key()) || element.attribute(c.key()) != c.value())
                continue;
            QMap<QString, QVariant> all;
            getAttributes(element, all);
            for (auto a = all.cbegin(); a != all.cend(); ++a)
                attrs.insert(a.key(), a.value().toString());
            copied = true;
        }
    }
    return copied;
}

// ---- private ------------------------------------------------------------------

bool XMLAccess::GetFileDocument(QString path, QDomDocument& doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcXmlAccess) << "打开文件失败:" << path;
        return false;
    }
    if (nestedTooDeep(file)) {
        qCDebug(lcXmlAccess) << "XML文件解析错误："
                             << QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth) << path;
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(&file, &message, &line, &column)) {
        qCDebug(lcXmlAccess) << "XML文件解析错误：" << message << path << line << column;
        return false;
    }
    return true;
}

QDomElement XMLAccess::getRootElement(QString path)
{
    QDomDocument doc;
    if (!GetFileDocument(path, doc))
        return QDomElement();
    return doc.documentElement();
}

// The descendants of the document element named tag, in document order.
QList<QDomElement> XMLAccess::getNodeListByTagName(QDomDocument& doc, const QString& tag)
{
    QList<QDomElement> result;
    if (doc.isNull())
        return result;
    const QDomNodeList list = doc.documentElement().elementsByTagName(tag);
    result.reserve(list.size());
    for (int i = 0; i < list.size(); ++i)
        result.append(list.item(i).toElement());
    return result;
}

// Reads path into doc and returns its first element named tag; a null
// element when the file cannot be read or has no such element.
QDomElement XMLAccess::firstElementByTagName(const QString& path, const QString& tag, QDomDocument& doc)
{
    if (!GetFileDocument(path, doc))
        return QDomElement();
    const QList<QDomElement> elements = getNodeListByTagName(doc, tag);
    return elements.isEmpty() ? QDomElement() : elements.first();
}

QDomElement XMLAccess::findChildNode(const QDomElement& parent, const QString& name)
{
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && n.nodeName() == name)
            return n.toElement();
    }
    return QDomElement();
}

QList<QDomNode> XMLAccess::getChildList(const QDomElement& parent)
{
    QList<QDomNode> children;
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling())
        children.append(n);
    return children;
}

QDomElement XMLAccess::addNode(QDomElement& parent, QString& name)
{
    QDomElement child = parent.ownerDocument().createElement(name);
    parent.appendChild(child);
    return child;
}

bool XMLAccess::removeNode(QDomNode& parent, QDomElement& child)
{
    return !parent.removeChild(child).isNull();
}

QString XMLAccess::getAttribute(QDomElement& element, QString& name)
{
    return element.attribute(name);
}

void XMLAccess::setAttribute(QDomElement& element, QString name, QString value)
{
    element.setAttribute(name, value);
}

void XMLAccess::getAttributes(QDomElement& element, QMap<QString, QVariant>& attrs)
{
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attr = map.item(i).toAttr();
        attrs.insert(attr.name(), QVariant(attr.value()));
    }
}

// "key=value;key=value": every part needs a key and a value; the key ends at
// the first "=". Any malformed part (an empty string, a trailing ";")
// rejects the whole string.
bool XMLAccess::parseParams(QString params, QMap<QString, QString>& conditions)
{
    QMap<QString, QString> parsed;
    const QStringList parts = params.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0 || eq == part.size() - 1)
            return false;
        parsed.insert(part.left(eq), part.mid(eq + 1));
    }
    conditions = parsed;
    return true;
}

QDomDocument XMLAccess::createXMLDocument()
{
    QDomDocument doc;
    doc.appendChild(
        doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    return doc;
}

// Writes doc to path atomically, indented by 4, in the encoding its
// declaration names; a document without one gets version 1.0 and UTF-8 at
// its very start (a declaration may stand nowhere else). A document nesting
// elements deeper than kMaxDepth is not written (false).
bool XMLAccess::saveXMLDocument(QDomDocument& doc, QString path)
{
    if (elementDepth(doc) > kMaxDepth) {
        qCDebug(lcXmlAccess) << "not written:" << path
                             << QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth);
        return false;
    }
    if (!doc.firstChild().isProcessingInstruction()) {
        doc.insertBefore(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                         QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")),
                         doc.firstChild());
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCDebug(lcXmlAccess) << "cannot write" << path << file.errorString();
        return false;
    }
    {
        QTextStream out(&file);
        doc.save(out, 4);
        out.flush();
        if (out.status() != QTextStream::Ok) {
            file.cancelWriting();
            file.commit();
            return false;
        }
    }
    if (!file.commit()) {
        qCDebug(lcXmlAccess) << "cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

bool XMLAccess::meets(const QDomElement& element, const QMap<QString, QString>& conditions)
{
    for (auto c = conditions.cbegin(); c != conditions.cend(); ++c) {
        if (!element.hasAttribute(c.key()) || element.attribute(c.key()) != c.value())
            return false;
    }
    return true;
}
