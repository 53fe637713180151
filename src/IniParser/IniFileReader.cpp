#include "IniParser/IniFileReader.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTextCodec>

Q_LOGGING_CATEGORY(lcIniFileReader, "IniParser.IniFileReader")

/*!
  Reads and parses the INI file \a path. The bytes are decoded as UTF-8, or
  as GBK when they are not valid UTF-8. A file that cannot be opened gives an
  empty reader and the warning "Faild to open file:" with the path.
*/
IniFileReader::IniFileReader(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcIniFileReader) << "Faild to open file:" << path;
        return;
    }
    const QByteArray bytes = file.readAll();
    QTextCodec::ConverterState state;
    QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        if (QTextCodec* gbk = QTextCodec::codecForName("GBK"))
            text = gbk->toUnicode(bytes);
    }

    Section* current = nullptr;
    const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
    for (const QStringRef& raw : lines) {
        const QStringRef line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).toString();
            current = FindSection(name);
            if (!current) {
                m_sections.append(Section(name, QVector<KeyValue>()));
                current = &m_sections.last();
            }
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !current)
            continue;
        current->second.append(KeyValue(line.left(eq).trimmed().toString(), line.mid(eq + 1).trimmed().toString()));
    }
}

/*!
  The section names in file order, each once.
*/
QStringList IniFileReader::GetSections() const
{
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section& s : m_sections)
        names << s.first;
    return names;
}

/*!
  The keys of \a section in file order (a repeated key appears each time);
  an empty list when the section is missing.
*/
QStringList IniFileReader::GetKeys(const QString& section) const
{
    QStringList keys;
    if (const Section* s = FindSection(section)) {
        for (const KeyValue& kv : s->second)
            keys << kv.first;
    }
    return keys;
}

/*!
  The key/value pairs of \a section in file order, or nullptr when the
  section is missing. The pointer stays valid while the reader lives.
*/
QVector<IniFileReader::KeyValue>* IniFileReader::GetSection(const QString& section)
{
    Section* s = FindSection(section);
    return s ? &s->second : nullptr;
}

const QVector<IniFileReader::KeyValue>* IniFileReader::GetSection(const QString& section) const
{
    const Section* s = FindSection(section);
    return s ? &s->second : nullptr;
}

/*!
  The value of the first \a key in \a section, or \a defaultValue when the
  section or the key is missing.
*/
QString IniFileReader::GetValue(const QString& section, const QString& key, QString defaultValue) const
{
    QString value;
    if (TryGetValue(section, key, value))
        return value;
    return defaultValue;
}

/*!
  Sets \a value to the value of the first \a key in \a section and returns
  true; returns false, leaving \a value untouched, when either is missing.
*/
bool IniFileReader::TryGetValue(const QString& section, const QString& key, QString& value) const
{
    const Section* s = FindSection(section);
    if (!s)
        return false;
    for (const KeyValue& kv : s->second) {
        if (kv.first == key) {
            value = kv.second;
            return true;
        }
    }
    return false;
}

IniFileReader::Section* IniFileReader::FindSection(const QString& section)
{
    for (Section& s : m_sections) {
        if (s.first == section)
            return &s;
    }
    return nullptr;
}

const IniFileReader::Section* IniFileReader::FindSection(const QString& section) const
{
    for (const Section& s : m_sections) {
        if (s.first == section)
            return &s;
    }
    return nullptr;
}
