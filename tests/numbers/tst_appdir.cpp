// The application directory and the names made from it.
#include "SharedInterface/SharedInterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class tst_AppDir : public QObject
{
    Q_OBJECT
private slots:
    void appPathIsTheProgramFolder()
    {
        // GetAppPath must equal the folder Qt reports for the running executable, written with
        // forward slashes and no trailing slash, so callers can append "/name" directly.
        const QString path = SharedInterface::GetAppPath();
        QCOMPARE(path, QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
        QVERIFY(!path.endsWith(QLatin1Char('/')));
        QVERIFY(!path.contains(QLatin1Char('\\')));
        // This holds only when the test binary is built into a folder of that name.
        QVERIFY(path.endsWith(QLatin1String("/tst_appdir")));
    }

    void appDirPath()
    {
        // An empty name and the default argument both give the bare application path with no slash
        // added; a name is joined with one slash, so "log" gives GetAppPath() + "/log".
        QCOMPARE(SharedInterface::AppDirPath(QString()), SharedInterface::GetAppPath());
        QCOMPARE(SharedInterface::AppDirPath(), SharedInterface::GetAppPath());
        QCOMPARE(SharedInterface::AppDirPath(QStringLiteral("log")), SharedInterface::GetAppPath() + "/log");
    }

    void mainExePath()
    {
        // With no mainExePath property on the application object the result is empty; setting and
        // then clearing the property shows the value is read on each call.
        QCOMPARE(SharedInterface::GetMainExePath(), QString());
        QCoreApplication::instance()->setProperty("mainExePath", QStringLiteral("/opt/app/main"));
        QCOMPARE(SharedInterface::GetMainExePath(), QStringLiteral("/opt/app/main"));
        QCoreApplication::instance()->setProperty("mainExePath", QVariant());
        QCOMPARE(SharedInterface::GetMainExePath(), QString());
    }

    void dllName()
    {
        // The name gets ".dll" appended even when it already ends in ".dll", and any directory
        // part passes through unchanged.
        QCOMPARE(SharedInterface::GetAppDirPathByDll(QStringLiteral("/a/zTranKal")), QStringLiteral("/a/zTranKal.dll"));
        QCOMPARE(SharedInterface::GetAppDirPathByDll(QStringLiteral("x.dll")), QStringLiteral("x.dll.dll"));
    }

    void checkAndMakeDir()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QVERIFY(SharedInterface::CheckAndMakeDir(tmp.path()));
        const QString deep = tmp.path() + "/a/b/c";
        QVERIFY(SharedInterface::CheckAndMakeDir(deep));
        QVERIFY(QFileInfo(deep).isDir());
        // A second call on a folder that already exists still returns true.
        QVERIFY(SharedInterface::CheckAndMakeDir(deep));

        // A file in the way: the folder cannot be made.
        QFile blocker(tmp.path() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A regular file sits where a folder of the path must be, so creation fails and false
        // comes back.
        QVERIFY(!SharedInterface::CheckAndMakeDir(tmp.path() + "/file/sub"));
    }
};

QTEST_GUILESS_MAIN(tst_AppDir)
#include "tst_appdir.moc"
