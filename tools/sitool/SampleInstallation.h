#pragma once
// A complete sample application directory: option documents, system
// settings, regulation documents, library databases, data definitions,
// works types, field values and templates, written by the library's own
// writers, plus the programs so that DIR/sitool runs there.

#include <QString>
#include <QStringList>

#include <functional>

class QJsonObject;

namespace sitool {

class SampleInstallation
{
public:
    explicit SampleInstallation(const QString& dir);

    /// The regional editions an installation can be: "JL", "SC", "YN".
    static QStringList knownAreas();
    /// Writes a regional edition file cfg/area.ini (one of knownAreas()); none by default.
    void setArea(const QString& code) { m_area = code; }
    /// Writes everything (and, without an area, removes a cfg/area.ini left by an
    /// earlier installation); false (with error()) for an empty directory name or an
    /// unknown area, and on the first failure.
    bool write();
    /// Copies sitool, the library and the stand-ins from \a fromDir, and the reference
    /// services ZIRovorad.exe and vuradorar.exe when they are there; false on a failure.
    bool copyPrograms(const QString& fromDir);

    QString error() const { return m_error; }
    /// The files written, relative to the directory, in order.
    QStringList written() const { return m_written; }

private:
    bool writeOptionDocuments();
    bool writeSystemDocuments();
    bool writeDatabases();
    bool writeDefinitions();
    bool writeFieldValues();
    bool writeTemplates();

    /// Writes a file to the absolute path it gets; false, with the error set, on a failure.
    using WriteFunction = std::function<bool(const QString& path, QString& error)>;
    /// Writes the file \a relative (a leading "/" is dropped) with \a write and records it.
    bool writeFile(const QString& relative, const WriteFunction& write);
    bool saveJson(const QString& relative, const QJsonObject& obj);
    bool saveText(const QString& relative, const QByteArray& bytes);
    bool makeDirFor(const QString& relative);
    bool fail(const QString& message);

    QString m_dir;
    QString m_area;
    QString m_error;
    QStringList m_written;
};

} // namespace sitool
