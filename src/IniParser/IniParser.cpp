#include "IniParser/IniParser.h"

#include "SharedInterface/saveFileAtomically_p.h"
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIniParser, "IniParser.IniParser")

ININode::ININode(std::string section, std::string key, std::string value)
    : section(std::move(section))
    , key(std::move(key))
    , value(std::move(value))
{
}

/*!
  Inserts \a key with \a value into the Qt map, replacing an earlier value.
*/
void SubNode::InsertElement(QString key, QString value)
{
    values.insert(key, value);
}

/*!
  Inserts \a key with \a value into the 8-bit map, replacing an earlier value.
*/
void SubNode::InsertElement(std::string key, std::string value)
{
    localValues[std::move(key)] = std::move(value);
}

namespace {

std::string toLocal(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

QString fromLocal(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), int(text.size()));
}

} // namespace

/*!
  Reads the INI file \a path (its name and text in the locale's code page),
  replacing the document. Returns 1 when the file was read; 0 when it cannot
  be opened, and the document then counts as not loaded.
*/
int IniParser::ReadINI(QString path)
{
    QFile in(path); // QFile passes the name in the locale's code page
    if (!in.open(QIODevice::ReadOnly)) {
        qCDebug(lcIniParser) << "cannot open" << path << in.errorString();
        m_loaded = false;
        return 0;
    }
    m_nodes.clear();
    m_sections.clear();
    std::string section;
    while (!in.atEnd()) {
        QByteArray bytes = in.readLine();
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        // The file may come from a system that ends lines with CR LF; carriage
        // returns at the end of a line are never part of a value.
        while (bytes.endsWith('\r'))
            bytes.chop(1);
        const std::string line = bytes.toStdString();
        const std::size_t open = line.find('[');
        const std::size_t close = open == std::string::npos ? std::string::npos : line.find(']', open + 1);
        if (close != std::string::npos) {
            section = line.substr(open + 1, close - open - 1);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            m_nodes.emplace_back(section, line.substr(0, eq), line.substr(eq + 1));
    }
    for (const ININode& node : m_nodes) {
        SubNode& sub = m_sections[fromLocal(node.section)];
        sub.InsertElement(fromLocal(node.key), fromLocal(node.value));
        sub.InsertElement(node.key, node.value);
    }
    m_loaded = true;
    return 1;
}

/*!
  The value of \a key in \a section. When the document has not been read, or
  \a section is missing, the result is empty text (not \a defaultValue); when
  only \a key is missing it is \a defaultValue.
*/
QString IniParser::GetValue(QString section, QString key, QString defaultValue) const
{
    if (!m_loaded)
        return QString();
    const auto it = m_sections.constFind(section);
    if (it == m_sections.constEnd())
        return QString();
    return it->values.value(key, defaultValue);
}

/*!
  Stores \a value under \a section and \a key in memory, as the locale's code
  page gives it back. Returns 1 when stored; 0, storing nothing, when the
  entry could not be written back as one key line: an empty key, a key
  holding "=", a section holding "]", or a line break in any of the three.
*/
unsigned int IniParser::SetValue(QString section, QString key, QString value)
{
    auto hasBreak = [](const QString& s) { return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')); };
    if (key.isEmpty() || key.contains(QLatin1Char('=')) || section.contains(QLatin1Char(']')) || hasBreak(section) ||
        hasBreak(key) || hasBreak(value)) {
        qCDebug(lcIniParser) << "not stored, not a key line:" << section << key;
        return 0;
    }
    const std::string localSection = toLocal(section);
    const std::string localKey = toLocal(key);
    const std::string localValue = toLocal(value);
    SubNode& sub = m_sections[fromLocal(localSection)];
    sub.InsertElement(fromLocal(localKey), fromLocal(localValue));
    sub.InsertElement(localKey, localValue);
    return 1;
}

/*!
  Writes the document to \a path in the locale's code page: for each section
  in name order a line "[name]", then one line "key=value" per key in key
  order. The file is replaced atomically. Returns 1 on success; 0 when it
  cannot be written, leaving an existing file as it was.
*/
int IniParser::WriteINI(QString path)
{
    QByteArray text;
    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it) {
        text += '[' + it.key().toLocal8Bit() + "]\n";
        const QMap<QString, QString>& keys = it->values;
        for (auto k = keys.cbegin(); k != keys.cend(); ++k)
            text += k.key().toLocal8Bit() + '=' + k.value().toLocal8Bit() + '\n';
    }
    QString error;
    if (!si::saveFileAtomically(path, text, &error)) {
        qCWarning(lcIniParser) << "cannot write" << path << error;
        return 0;
    }
    return 1;
}

/*!
  A copy of the sections of the document, sorted by name.
*/
QMap<QString, SubNode> IniParser::getResultMap() const
{
    return m_sections;
}

/*!
  Empties the document: no sections and no keys remain.
*/
void IniParser::Clear()
{
    m_nodes.clear();
    m_sections.clear();
}
