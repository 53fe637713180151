/*
 * Tests the runtime folder that os uses for named objects. A folder it creates, and each
 * sub-folder, gets mode 700. An existing folder is accepted only when it belongs to the current
 * user and gives group and others no access. A refused folder is reported with its path and mode
 * and left unchanged. The same refusal reaches NamedMutex, SharedMemory and MessageWindow, which
 * return that error and create nothing. objectFileName turns an object name into a file name by
 * keeping a fixed set of characters.
 */
#include "platform/os/MessageWindow.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/RuntimeDir.h"
#include "platform/os/SharedMemory.h"

#include "TestRuntimeDir.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {

// Passes mode to chmod in octal, so 01777 becomes "1777"; true only when chmod exits with 0.
bool setMode(const QString& path, int mode)
{
    return QProcess::execute(QStringLiteral("chmod"), {QString::number(mode, 8), path}) == 0;
}

// The permission bits with the special ones (sticky, set-id), as "1777".
QString modeText(const QString& path)
{
    QProcess stat;
    // stat -c %a prints the octal mode without a leading zero, for example 700 or 1777.
    stat.start(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), path});
    stat.waitForFinished(10000);
    return QString::fromLatin1(stat.readAllStandardOutput().trimmed());
}

} // namespace

class tst_RuntimeDir : public QObject
{
    Q_OBJECT
private slots:
    void newFolderIsPrivate()
    {
        TestRuntimeDir rt;
        QVERIFY(rt.use(QStringLiteral("fresh")));
        QString error;
        // runtimeSubDir creates the missing runtime folder and its sub-folder, returns the
        // sub-folder's path, and leaves error empty on success.
        QCOMPARE(os::runtimeSubDir(QStringLiteral("mutex"), &error), rt.path() + QStringLiteral("/mutex"));
        QVERIFY(error.isEmpty());
        QCOMPARE(modeText(rt.path()), QStringLiteral("700"));
        QCOMPARE(modeText(rt.path() + QStringLiteral("/mutex")), QStringLiteral("700"));
    }

    // An existing folder is used as it is when it is ours and private; one
    // that lets others in is refused with the reason, and its mode stays.
    void existingFolderIsCheckedNotChanged_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("usable");
        QTest::newRow("0700") << 0700 << true;
        // 0500 lacks the owner's write bit but is still accepted, because only group and other
        // access makes a folder refused.
        QTest::newRow("0500, ours and private") << 0500 << true;
        QTest::newRow("1777, shared like /tmp") << 01777 << false;
        QTest::newRow("0750, group may enter") << 0750 << false;
        QTest::newRow("0701, others may pass") << 0701 << false;
        QTest::newRow("0720, group may write") << 0720 << false;
    }

    void existingFolderIsCheckedNotChanged()
    {
        QFETCH(int, mode);
        QFETCH(bool, usable);
        TestRuntimeDir rt;
        QVERIFY(rt.use(QStringLiteral("shared")));
        QVERIFY(QDir().mkpath(rt.path()));
        QVERIFY(setMode(rt.path(), mode));
        const QString before = modeText(rt.path());
        // Checks the setup first, so a failure further down cannot come from chmod.
        QCOMPARE(before, QString::number(mode, 8));

        QString error;
        const QString dir = os::runtimeDir(&error);
        // An empty path means the folder was refused.
        QCOMPARE(dir.isEmpty(), !usable);
        QCOMPARE(modeText(rt.path()), before);
        if (usable) {
            QCOMPARE(dir, rt.path());
            QVERIFY(error.isEmpty());
            return;
        }
        // The reason names the folder, its mode as stat prints it, and the group and others rule.
        QVERIFY2(error.contains(rt.path()) && error.contains(before) && error.contains("group and others"),
                 qPrintable(error));

        // Every user of the folder fails with that reason and creates nothing.
        os::NamedMutex mutex;
        QVERIFY(!mutex.open(QStringLiteral("m")));
        QCOMPARE(mutex.errorString(), error);
        os::SharedMemory shm;
        QVERIFY(!shm.create(QStringLiteral("s"), 16));
        QCOMPARE(shm.errorString(), error);
        os::MessageWindow window;
        QVERIFY(!window.create(QStringLiteral("w"), nullptr));
        QCOMPARE(window.errorString(), error);
        // Hidden entries are counted too, so nothing at all may appear in the refused folder.
        QVERIFY(QDir(rt.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        QCOMPARE(modeText(rt.path()), before);
    }

    // A sub-folder made by someone else with a wider mode is refused too.
    void subFolderIsCheckedNotChanged()
    {
        TestRuntimeDir rt;
        QVERIFY(rt.use());
        QVERIFY(QDir().mkpath(rt.path() + QStringLiteral("/mutex")));
        QVERIFY(setMode(rt.path(), 0700));
        // The top folder is private but the mutex sub-folder lets group and others in.
        QVERIFY(setMode(rt.path() + QStringLiteral("/mutex"), 0755));
        os::NamedMutex mutex;
        QVERIFY(!mutex.open(QStringLiteral("m")));
        // The error names the sub-folder and gives its mode with a leading zero, as in 0755.
        QVERIFY2(mutex.errorString().contains("/mutex") && mutex.errorString().contains("0755"),
                 qPrintable(mutex.errorString()));
        QCOMPARE(modeText(rt.path() + QStringLiteral("/mutex")), QStringLiteral("755"));
        QVERIFY(os::runtimeSubDir(QStringLiteral("shm")).endsWith(QStringLiteral("/shm"))); // the others still work
    }

    void folderOfAnotherUserIsRefused()
    {
        TestRuntimeDir rt;
        QString foreign = QStringLiteral("/"); // root's, when this is not root
        if (QFileInfo(foreign).ownerId() == QFileInfo(rt.tempPath()).ownerId()) {
            // Running as root: give a private folder to "nobody".
            QVERIFY(rt.use(QStringLiteral("nobodys")));
            QVERIFY(QDir().mkpath(rt.path()));
            QVERIFY(setMode(rt.path(), 0700));
            if (QProcess::execute(QStringLiteral("chown"), {QStringLiteral("65534"), rt.path()}) != 0)
                QSKIP("cannot give a folder to another user");
            foreign = rt.path();
        }
        // KAL_RUNTIME_DIR points runtimeDir at the foreign folder, which must be refused because
        // of who owns it.
        qputenv("KAL_RUNTIME_DIR", QFile::encodeName(foreign));
        const QString before = modeText(foreign);
        QString error;
        QVERIFY(os::runtimeDir(&error).isEmpty());
        QVERIFY2(error.contains("belongs to user"), qPrintable(error));
        QCOMPARE(modeText(foreign), before);
    }

    void fileInsteadOfFolderIsRefused()
    {
        TestRuntimeDir rt;
        QVERIFY(rt.use());
        // A plain file sits where the runtime folder should be, and it must be refused, not
        // replaced.
        QFile file(rt.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString error;
        QVERIFY(os::runtimeDir(&error).isEmpty());
        QVERIFY2(error.contains("not a folder"), qPrintable(error));
    }

    // Each character outside the kept set becomes one "_": a character beyond
    // U+FFFF (two UTF-16 code units) too.
    void objectFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("kernel-object name")
            << QStringLiteral("Global\\golang_qt_sharer") << QStringLiteral("Global_golang_qt_sharer");
        QTest::newRow("kept characters") << QStringLiteral("Az09._-") << QStringLiteral("Az09._-");
        // The two Chinese characters and the space each become one _, so the result is ___1.
        QTest::newRow("Chinese") << QStringLiteral("\u8ba1\u4ef7 1") << QStringLiteral("___1");
        QTest::newRow("beyond U+FFFF") << QStringLiteral("a\U0001F600b\U00020000") << QStringLiteral("a_b_");
        // A lone surrogate is outside the kept set as well, so each becomes one _.
        QTest::newRow("unpaired surrogates") << QString::fromUtf16(u"a\xD800"
                                                                   u"b\xDC00")
                                             << QStringLiteral("a_b_");
        // An empty name maps to an empty file name.
        QTest::newRow("empty") << QString() << QString();
    }

    void objectFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QCOMPARE(os::objectFileName(name), fileName);
    }
};

QTEST_GUILESS_MAIN(tst_RuntimeDir)
#include "tst_runtimedir.moc"
