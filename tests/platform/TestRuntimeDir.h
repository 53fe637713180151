#pragma once
// The runtime directory of a test of the OS layer (where it keeps its mutex,
// shared-memory and window files): a folder below a temporary folder of the
// test's own, named to the process by KAL_RUNTIME_DIR.

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class TestRuntimeDir
{
public:
    // Points KAL_RUNTIME_DIR at the folder name below the temporary folder
    // (made by the OS layer when it first needs it); false when there is no
    // temporary folder.
    bool use(const QString& name = QStringLiteral("rt"))
    {
        if (!m_dir.isValid())
            return false;
        m_path = m_dir.filePath(name);
        qputenv("KAL_RUNTIME_DIR", QFile::encodeName(m_path));
        return true;
    }

    // The runtime directory.
    QString path() const { return m_path; }
    // The temporary folder that holds it, free for the test's other files.
    QString tempPath() const { return m_dir.path(); }

    // The permission bits of path, without the special ones.
    static QFile::Permissions mode(const QString& path)
    {
        return QFileInfo(path).permissions() & QFile::Permissions(0x7777);
    }

    // A file only its owner reads and writes, and a folder only its owner enters.
    static constexpr QFile::Permissions PrivateFile =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    static constexpr QFile::Permissions PrivateDir = PrivateFile | QFile::ExeOwner | QFile::ExeUser;

private:
    QTemporaryDir m_dir;
    QString m_path;
};
