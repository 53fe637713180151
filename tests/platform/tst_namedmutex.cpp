#include "platform/os/NamedMutex.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class tst_NamedMutex : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        qputenv("KAL_RUNTIME_DIR", QFile::encodeName(m_dir.path() + "/rt"));
    }

    void twoHandlesExcludeEachOther()
    {
        os::NamedMutex a(QStringLiteral("Global\\golang_qt_mutexr"));
        os::NamedMutex b(QStringLiteral("Global\\golang_qt_mutexr"));
        QVERIFY(a.isOpen() && b.isOpen());
        QVERIFY(a.fileName().endsWith("/mutex/Global_golang_qt_mutexr"));
        QVERIFY(a.lock(100));
        QVERIFY(!b.lock(50));
        a.unlock();
        QVERIFY(b.lock(100));
        b.close();
        QVERIFY(a.tryLock());
    }

    void permissions()
    {
        os::NamedMutex a(QStringLiteral("perm"));
        QVERIFY(a.isOpen());
        QCOMPARE(QFileInfo(m_dir.path() + "/rt").permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner
                     | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        QCOMPARE(QFileInfo(a.fileName()).permissions() & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_NamedMutex)
#include "tst_namedmutex.moc"
