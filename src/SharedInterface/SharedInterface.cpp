#include "SharedInterface/SharedInterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QVariant>

// Application directory. Paths are joined by plain concatenation: callers
// append constants that begin with "/" or append "/" themselves.

/*!
  The folder of the running program as Qt reports it: forward slashes, no
  trailing separator. Empty before a QCoreApplication exists.
*/
QString SharedInterface::GetAppPath()
{
    return QCoreApplication::applicationDirPath();
}

/*!
  GetAppPath() when \a name is empty, otherwise GetAppPath() + "/" + \a name.
*/
QString SharedInterface::AppDirPath(const QString& name)
{
    if (name.isEmpty())
        return GetAppPath();
    return GetAppPath() + QLatin1Char('/') + name;
}

/*!
  The application object's property "mainExePath" as text; empty when the host
  program has not set it (or there is no application object).
*/
QString SharedInterface::GetMainExePath()
{
    if (!QCoreApplication::instance())
        return QString();
    return QCoreApplication::instance()->property("mainExePath").toString();
}

/*!
  \a path followed by ".dll", whether or not \a path already names a library.
*/
QString SharedInterface::GetAppDirPathByDll(QString path)
{
    return path + QStringLiteral(".dll");
}

/*!
  True when \a dir exists; otherwise creates it with every missing parent and
  returns whether that worked.
*/
bool SharedInterface::CheckAndMakeDir(const QString& dir)
{
    QDir d(dir);
    if (d.exists())
        return true;
    return d.mkpath(QStringLiteral("."));
}
