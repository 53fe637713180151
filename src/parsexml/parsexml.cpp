#include "parsexml/parsexml.h"

#include "SharedInterface/saveFileAtomically_p.h"
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTextCodec>
#include <QVector>

#include <cstring>
#include <exception>
#include <limits>
#include <new>

Q_LOGGING_CATEGORY(lcParsexml, "parsexml.parsexml")

namespace {

// Options of loadFile: attribute values keep their tabs and line breaks.
constexpr unsigned int kFileParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol;

// The most a QByteArray can hold, with room for its header.
constexpr qsizetype kMaxText = std::numeric_limits<int>::max() - 64;

// Collects what pugixml prints. Text that would not fit in one QByteArray, or
// in memory, is not collected: the writer then reports failed() and holds
// nothing.
class ByteWriter : public pugi::xml_writer
{
public:
    QByteArray bytes;
    bool failed() const { return m_failed; }
    void write(const void* data, size_t size) override
    {
        if (m_failed)
            return;
        if (size > size_t(kMaxText - bytes.size())) {
            fail();
            return;
        }
        try {
            bytes.append(static_cast<const char*>(data), int(size));
        } catch (const std::bad_alloc&) {
            fail();
        }
    }

private:
    void fail()
    {
        m_failed = true;
        bytes = QByteArray();
    }
    bool m_failed = false;
};

// The deepest level of an element below top (its children are level 1),
// walked without recursion; the walk stops as soon as limit is passed.
int elementDepth(const pugi::xml_node& top, int limit)
{
    int deepest = 0;
    int level = 1;
    pugi::xml_node n = top.first_child();
    while (n) {
        if (n.type() == pugi::node_element && level > deepest) {
            deepest = level;
            if (deepest > limit)
                return deepest;
        }
        if (n.first_child()) {
            n = n.first_child();
            ++level;
            continue;
        }
        while (!n.next_sibling()) {
            n = n.parent();
            --level;
            if (!n || n == top)
                return deepest;
        }
        n = n.next_sibling();
    }
    return deepest;
}

bool tooDeep(const pugi::xml_node& top)
{
    return elementDepth(top, Parsexml::maxDepth()) > Parsexml::maxDepth();
}

QString tooDeepText()
{
    return QStringLiteral("elements nested deeper than %1 levels").arg(Parsexml::maxDepth());
}

// The codec named by encoding="..." or encoding='...' in the (lower-cased)
// first line of a file; null when it names none that is known.
QTextCodec* declaredCodec(const QString& firstLine)
{
    static const QRegularExpression declared(QStringLiteral("encoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    QRegularExpressionMatch last;
    QRegularExpressionMatchIterator it = declared.globalMatch(firstLine);
    while (it.hasNext())
        last = it.next();
    if (!last.hasMatch() || last.capturedRef(2).isEmpty())
        return nullptr;
    return QTextCodec::codecForName(last.captured(2).trimmed().toLatin1());
}

inline QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Attribute and element names repeat from node to node: a few recent ones are
// kept so that each becomes a QString once per query.
class NameCache
{
public:
    QString operator()(const char* name)
    {
        for (const auto& entry : m_entries) {
            if (std::strcmp(entry.first.constData(), name) == 0)
                return entry.second;
        }
        QString text = QString::fromUtf8(name);
        if (m_entries.size() < 16)
            m_entries.append(qMakePair(QByteArray(name), text));
        return text;
    }

private:
    QVector<QPair<QByteArray, QString>> m_entries;
};

// Parses the text xml with pugixml's default options into doc (several
// top-level nodes allowed); false, with doc empty, when it is not well-formed
// or nests elements deeper than Parsexml::maxDepth().
bool loadText(const QString& xml, pugi::xml_document& doc)
{
    const QByteArray utf8 = xml.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
        return false;
    if (tooDeep(doc)) {
        doc.reset();
        return false;
    }
    return true;
}

// Appends to rows one map per node of nodes, filled by fill(node, names, row).
template <typename Fill>
void appendRows(const pugi::xpath_node_set& nodes, QList<QMap<QString, QString>>& rows, Fill fill)
{
    NameCache names;
    for (const pugi::xpath_node& n : nodes) {
        QMap<QString, QString> row;
        fill(n.node(), names, row);
        rows.append(row);
    }
}

// The nodes to edit in reverse document order, so that removing a node never
// frees another selected node (its descendants go first).
template <typename Fn> void forEachReversed(const pugi::xpath_node_set& nodes, Fn fn)
{
    for (size_t i = nodes.size(); i > 0; --i)
        fn(nodes[i - 1]);
}

} // namespace

Parsexml::Parsexml()
    : m_document(std::make_unique<pugi::xml_document>())
{
}

/*!
  Creates the document and loads \a fileName (see loadFile()); the second
  argument is not used.
*/
Parsexml::Parsexml(const QString& fileName, const QString& unused)
    : Parsexml()
{
    Q_UNUSED(unused)
    loadFile(fileName);
}

Parsexml::Parsexml(const Parsexml& other)
    : m_fileName(other.m_fileName)
    , m_document(std::make_unique<pugi::xml_document>())
{
    m_document->reset(*other.m_document);
}

Parsexml& Parsexml::operator=(const Parsexml& other)
{
    if (this != &other) {
        m_fileName = other.m_fileName;
        m_document->reset(*other.m_document);
    }
    return *this;
}

Parsexml::~Parsexml() = default;

/*!
  Remembers \a fileName and loads it. The value of the last encoding="..."
  (or encoding='...') of the (lower-cased) first line names the codec the
  whole file is decoded with; when no known codec is named the file is read
  as UTF-8. Returns false, with errorString() saying why and the document
  empty, when the file cannot be opened, is not well-formed or nests elements
  deeper than maxDepth().
*/
bool Parsexml::loadFile(const QString& fileName) const
{
    m_fileName = fileName;
    m_error.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot open %1: %2").arg(fileName, file.errorString());
        qCDebug(lcParsexml) << m_error;
        m_document->reset();
        return false;
    }
    QTextCodec* codec = declaredCodec(QString::fromLatin1(file.readLine()).toLower());
    if (!codec)
        codec = QTextCodec::codecForName("UTF-8");
    if (!file.seek(0)) {
        m_error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        m_document->reset();
        return false;
    }
    const QByteArray bytes = file.readAll();
    const QByteArray utf8 = codec->name() == "UTF-8" ? bytes : codec->toUnicode(bytes).toUtf8();
    const pugi::xml_parse_result result =
        m_document->load_buffer(utf8.constData(), size_t(utf8.size()), kFileParseOptions, pugi::encoding_utf8);
    if (!result) {
        m_error = QStringLiteral("%1 is not well-formed XML: %2 at offset %3")
                      .arg(fileName, QString::fromUtf8(result.description()))
                      .arg(qint64(result.offset));
    } else if (tooDeep(*m_document)) {
        m_error = QStringLiteral("%1 has %2").arg(fileName, tooDeepText());
        m_document->reset();
    }
    if (!m_error.isEmpty()) {
        qCDebug(lcParsexml) << m_error;
        return false;
    }
    return true;
}

/*!
  Loads \a xml with pugixml's default options and puts a declaration
  (version 1.0, encoding UTF-8) before it. Returns false when \a xml is not
  well-formed.
*/
bool Parsexml::loadString(const QString& xml) const
{
    const bool loaded = loadText(xml, *m_document);
    m_error = loaded ? QString() : QStringLiteral("the text is not well-formed XML or has %1").arg(tooDeepText());
    pugi::xml_node decl = m_document->prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return loaded;
}

/*!
  Why the last loadFile(), loadString() or saveFile() failed, as one line;
  empty text after one that succeeded.
*/
QString Parsexml::errorString() const
{
    return m_error;
}

/*!
  Saves to the file name given to the last loadFile(); see saveFile(const
  QString&, bool).
*/
bool Parsexml::saveFile(bool removeFirst) const
{
    return saveFile(m_fileName, removeFirst);
}

/*!
  Writes the document to \a fileName in UTF-8, indented with one tab per
  level. The file is replaced atomically, so a crash leaves the old or the
  new content. With \a removeFirst, an existing file that is read-only is
  removed first so that it can be replaced. Returns false when the file
  cannot be written, the document nests elements deeper than maxDepth() or
  its text would not fit in memory; an existing file is then left as it was.
*/
bool Parsexml::saveFile(const QString& fileName, bool removeFirst) const
{
    m_error.clear();
    if (fileName.isEmpty()) {
        m_error = QStringLiteral("no file name");
        return false;
    }
    if (tooDeep(*m_document)) {
        m_error = QStringLiteral("the document has %1; %2 not written").arg(tooDeepText(), fileName);
        qCDebug(lcParsexml) << m_error;
        return false;
    }
    ByteWriter writer;
    m_document->save(writer, "\t", pugi::format_indent, pugi::encoding_auto);
    if (writer.failed()) {
        m_error = QStringLiteral("the text of the document does not fit in memory; %1 not written").arg(fileName);
        qCDebug(lcParsexml) << m_error;
        return false;
    }
    if (removeFirst) {
        const QFileInfo info(fileName);
        if (info.exists() && !info.isWritable())
            QFile::remove(fileName);
    }
    QString error;
    if (!si::saveFileAtomically(fileName, writer.bytes, &error)) {
        m_error = QStringLiteral("cannot write %1: %2").arg(fileName, error);
        qCDebug(lcParsexml) << m_error;
        return false;
    }
    return true;
}

pugi::xpath_node Parsexml::getRootNode() const
{
    return pugi::xpath_node(*m_document);
}

bool Parsexml::select(const QString& xpath, pugi::xpath_node_set& nodes) const
{
    try {
        const pugi::xpath_query query(xpath.toUtf8().constData());
        nodes = query.evaluate_node_set(*m_document);
        nodes.sort();
        return true;
    } catch (const pugi::xpath_exception& e) {
        qCDebug(lcParsexml) << "bad XPath" << xpath << e.what();
    } catch (const std::exception& e) {
        qCDebug(lcParsexml) << "XPath failed" << xpath << e.what();
    }
    nodes = pugi::xpath_node_set();
    return false;
}

/*!
  The first node \a xpath selects in document order; an empty node when it
  selects nothing or is not valid XPath.
*/
pugi::xpath_node Parsexml::selectNode(QString xpath) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return pugi::xpath_node();
    return nodes.first();
}

/*!
  The nodes \a xpath selects, in document order; empty when it selects
  nothing or is not valid XPath.
*/
pugi::xpath_node_set Parsexml::selectNodes(QString xpath) const
{
    pugi::xpath_node_set nodes;
    select(xpath, nodes);
    return nodes;
}

/*!
  Attribute \a name of the top element, as text; an invalid variant when the
  document is empty or the attribute is missing.
*/
QVariant Parsexml::NodeAttr(const QString& name)
{
    return NodeAttr(getRootNode(), name);
}

/*!
  Attribute \a name of the first element child of the first node \a xpath
  selects; an invalid variant when there is none.
*/
QVariant Parsexml::NodeAttr(QString xpath, const QString& name)
{
    return NodeAttr(selectNode(xpath), name);
}

/*!
  Attribute \a name of the first element child of \a node, as text (so for
  the document node, of the top element, not the declaration). An invalid
  variant when \a node is empty, has no element child, or the child lacks the
  attribute.
*/
QVariant Parsexml::NodeAttr(pugi::xpath_node node, const QString& name)
{
    const pugi::xml_node n = node.node();
    if (!n)
        return QVariant();
    pugi::xml_node child = n.first_child();
    while (child && child.type() != pugi::node_element)
        child = child.next_sibling();
    if (!child)
        return QVariant();
    const pugi::xml_attribute attr = child.attribute(name.toUtf8().constData());
    if (!attr)
        return QVariant();
    return QVariant(text(attr.value()));
}

/*!
  Appends to \a values attribute \a name of each node \a xpath selects (empty
  text where it is missing). True when something was selected.
*/
bool Parsexml::queryAttribute(QString xpath, QString name, QStringList& values) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return false;
    const QByteArray key = name.toUtf8();
    for (const pugi::xpath_node& n : nodes)
        values.append(text(n.node().attribute(key.constData()).value()));
    return true;
}

/*!
  Appends to \a rows one map of all attributes (name to value) per node
  \a xpath selects. True when something was selected.
*/
bool Parsexml::queryAttributes(QString xpath, QList<QMap<QString, QString>>& rows) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return false;
    appendRows(nodes, rows, [](const pugi::xml_node& node, NameCache& names, QMap<QString, QString>& row) {
        for (const pugi::xml_attribute& a : node.attributes())
            row.insert(names(a.name()), text(a.value()));
    });
    return true;
}

/*!
  Appends to \a texts each selected node printed as XML, indented with tabs
  (a selected attribute gives its value). True when something was selected;
  false, with \a texts unchanged, also when the text of a node would not fit
  in memory.
*/
bool Parsexml::queryElement(QString xpath, QStringList& texts) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return false;
    QStringList printed;
    for (const pugi::xpath_node& n : nodes) {
        if (n.attribute()) {
            printed.append(text(n.attribute().value()));
            continue;
        }
        ByteWriter writer;
        n.node().print(writer, "\t", pugi::format_indent);
        // A QString holds half as many bytes as a QByteArray.
        bool fits = !writer.failed() && writer.bytes.size() < kMaxText / 2;
        if (fits) {
            try {
                printed.append(QString::fromUtf8(writer.bytes.constData(), writer.bytes.size()));
            } catch (const std::bad_alloc&) {
                fits = false;
            }
        }
        if (!fits) {
            qCDebug(lcParsexml) << "the text of a node selected by" << xpath << "does not fit in memory";
            return false;
        }
    }
    texts.append(printed);
    return true;
}

/*!
  Appends to \a texts the text of each selected node's first text child
  (a selected attribute gives its value). True when something was selected.
*/
bool Parsexml::queryElementText(QString xpath, QStringList& texts) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return false;
    for (const pugi::xpath_node& n : nodes)
        texts.append(text(n.attribute() ? n.attribute().value() : n.node().text().get()));
    return true;
}

/*!
  Appends to \a rows, per selected node, a map from each child element's
  name to its text (a repeated name keeps the last). True when something was
  selected.
*/
bool Parsexml::queryElementMap(QString xpath, QList<QMap<QString, QString>>& rows) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return false;
    appendRows(nodes, rows, [](const pugi::xml_node& node, NameCache& names, QMap<QString, QString>& row) {
        for (const pugi::xml_node& child : node.children()) {
            if (child.type() == pugi::node_element)
                row.insert(names(child.name()), text(child.text().get()));
        }
    });
    return true;
}

/*!
  Copies the top-level nodes of the fragment \a xml, in order, to the
  position \a flag names for every node \a xpath selects. Returns true when at
  least one copy was made; false when nothing is selected, the fragment is not
  well-formed or empty, or no position could take it.
*/
bool Parsexml::insertElement(QString xpath, QString xml, INSERT_FLAG flag) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return false;
    pugi::xml_document fragment;
    if (!loadText(xml, fragment))
        return false;
    int copies = 0;
    for (const pugi::xpath_node& xn : nodes) {
        pugi::xml_node node = xn.node();
        if (!node)
            continue;
        pugi::xml_node parent = node.parent();
        pugi::xml_node previous = flag == INSERT_AFTER ? node : pugi::xml_node();
        for (const pugi::xml_node& part : fragment.children()) {
            pugi::xml_node copy;
            switch (flag) {
            case INSERT_FIRST_CHILD:
                copy = previous ? node.insert_copy_after(part, previous) : node.prepend_copy(part);
                break;
            case INSERT_LAST_CHILD:
                copy = node.append_copy(part);
                break;
            case INSERT_BEFORE:
                copy = parent.insert_copy_before(part, node);
                break;
            case INSERT_AFTER:
                copy = parent.insert_copy_after(part, previous);
                break;
            }
            if (copy) {
                previous = copy;
                ++copies;
            }
        }
    }
    return copies > 0;
}

/*!
  Sets attribute \a name to \a value on every node \a xpath selects, adding
  the attribute where it is missing. True when something was selected.
*/
bool Parsexml::insertAttribute(QString xpath, QString name, QString value) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return false;
    const QByteArray key = name.toUtf8();
    const QByteArray val = value.toUtf8();
    for (const pugi::xpath_node& xn : nodes) {
        pugi::xml_node node = xn.node();
        pugi::xml_attribute attr = node.attribute(key.constData());
        if (!attr)
            attr = node.append_attribute(key.constData());
        attr.set_value(val.constData());
    }
    return true;
}

/*!
  As insertAttribute(): sets attribute \a name to \a value on every selected
  node, adding it where missing.
*/
bool Parsexml::modifyAttribute(QString xpath, QString name, QString value) const
{
    return insertAttribute(xpath, name, value);
}

/*!
  Sets the text of every node \a xpath selects (the value, for a selected
  attribute). True when something was selected.
*/
bool Parsexml::modifyElementText(QString xpath, QString text) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return false;
    const QByteArray val = text.toUtf8();
    for (const pugi::xpath_node& xn : nodes) {
        if (xn.attribute()) {
            pugi::xml_attribute attr = xn.attribute();
            attr.set_value(val.constData());
        } else {
            xn.node().text().set(val.constData());
        }
    }
    return true;
}

/*!
  Removes attribute \a name from every node \a xpath selects. True when
  something was selected.
*/
bool Parsexml::deleteAttribute(QString xpath, QString name) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return false;
    const QByteArray key = name.toUtf8();
    for (const pugi::xpath_node& xn : nodes) {
        pugi::xml_node node = xn.node();
        node.remove_attribute(key.constData());
    }
    return true;
}

/*!
  Removes every node \a xpath selects from its parent (a selected attribute
  from its element). False at once when nothing is selected.
*/
bool Parsexml::deleteElement(QString xpath) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return false;
    forEachReversed(nodes, [](const pugi::xpath_node& xn) {
        pugi::xml_node parent = xn.parent();
        if (xn.attribute())
            parent.remove_attribute(xn.attribute());
        else
            parent.remove_child(xn.node());
    });
    return true;
}

/*!
  Replaces every node \a xpath selects by copies of the top-level nodes of the
  fragment \a xml (an empty fragment leaves the nodes alone). True when
  something was selected; false also when the fragment is not well-formed.
*/
bool Parsexml::updateElementContent(QString xpath, QString xml) const
{
    pugi::xpath_node_set nodes;
    if (!select(xpath, nodes) || nodes.empty())
        return false;
    pugi::xml_document fragment;
    if (!loadText(xml, fragment))
        return false;
    if (!fragment.first_child())
        return true;
    forEachReversed(nodes, [&fragment](const pugi::xpath_node& xn) {
        pugi::xml_node node = xn.node();
        pugi::xml_node parent = node.parent();
        if (!node || !parent)
            return;
        pugi::xml_node previous = node;
        for (const pugi::xml_node& part : fragment.children()) {
            pugi::xml_node copy = parent.insert_copy_after(part, previous);
            if (copy)
                previous = copy;
        }
        parent.remove_child(node);
    });
    return true;
}
