// The helper-process manager with the real companion-program plugins of the
// build, copied into this test's application directory, and sitool plugin.
#include "processes/AppPluginManager.h"
#include "processes/IAppPlugin.h"

#include "SitoolRunner.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

// QtTest runs these slots in declaration order, and all of them share one AppPluginManager and the
// copied plugin files, so later cases rely on what earlier ones changed: missingPluginFile deletes
// qgclib.dll, fileThatIsNotAPlugin overwrites zcblib.dll, and the faulty plugin is then copied
// into their places.
class tst_AppPlugin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void programTypeByFile_data();
    void programTypeByFile();
    void programTypeOfMissingOrPlainFile();
    void processNames();
    void missingPluginFile();
    void fileThatIsNotAPlugin();
    void startFailuresSayWhy_data();
    void startFailuresSayWhy();
    void stopThatThrows();
    void realPluginLoadsOncePerType();
    void stopRunningProcess();
    void pipeCmdName();
    void sitoolType();
    void sitoolStart();
    void sitoolStartFailuresInSampleInstallation();

private:
    static QString appDir() { return QCoreApplication::applicationDirPath(); }
    // The manager's failure messages name this exact path, so the expected texts are built from
    // it.
    static QString pluginPath(const QString& name) { return appDir() + QLatin1Char('/') + name + "lib.dll"; }
    // Counts the top-level widgets with the given object name, which is how the tests see how many
    // pages a started program created.
    static int pagesNamed(const QString& name)
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == name;
        return n;
    }
    QTemporaryDir m_dir;
};

void tst_AppPlugin::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Fresh copies every run: the failure cases below damage some of them.
    for (const char* name : {"ys", "js", "zcb", "qgc"}) {
        // APP_PLUGIN_DIR is a string literal macro joined to the file pattern at compile time.
        const QString from = QStringLiteral(APP_PLUGIN_DIR "/%1lib.dll").arg(QLatin1String(name));
        // QFile::copy does not overwrite an existing file, so the old copy is removed first.
        QFile::remove(pluginPath(QLatin1String(name)));
        QVERIFY2(QFile::copy(from, pluginPath(QLatin1String(name))), qPrintable(from));
    }
}

void tst_AppPlugin::programTypeByFile_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("type");
    // Each suffix is also added in lower case, so the lookup has to ignore case; the numbers are
    // the program type flags.
    const QList<QPair<int, QStringList>> groups{
        {4, {"GCF", "GCFX", "SGCF", "SGCFG", "SGCFX", "GCFG", "CJZ", "VEK", "SVEK", "BAK", "SBAK"}},
        {8, {"GCFJ", "SGCFJ"}},
        {16, {"GCFZ", "SGCFZ", "SBAKZ", "BAKZ", "ZBAK"}},
        {32, {"NQS", "SGZNQS", "SGNQS", "GZNQS", "SZNQS", "GNQS", "SNQS", "ZNQS"}},
    };
    for (const auto& g : groups) {
        for (const QString& s : g.second) {
            QTest::newRow(qPrintable(s)) << s << g.first;
            QTest::newRow(qPrintable(s.toLower())) << s.toLower() << g.first;
        }
    }
    QTest::newRow("mixed case backup") << "sBakZ" << 16;
    QTest::newRow("unknown") << "txt" << 0;
    // The suffix must match a known one whole: "GCFJZ" starts with "GCFJ" but is not recognised.
    QTest::newRow("near miss") << "GCFJZ" << 0;
}

void tst_AppPlugin::programTypeByFile()
{
    QFETCH(QString, suffix);
    QFETCH(int, type);
    // The file is actually created, because a path that does not exist gives type 0 (see
    // programTypeOfMissingOrPlainFile).
    const QString path = m_dir.filePath("project." + suffix);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(AppPluginManager::instance()->GetProgramTypeByFile(path), type);
}

void tst_AppPlugin::programTypeOfMissingOrPlainFile()
{
    AppPluginManager* m = AppPluginManager::instance();
    QCOMPARE(m->GetProgramTypeByFile(m_dir.filePath("absent.GCF")), 0);
    QCOMPARE(m->GetProgramTypeByFile(QString()), 0);
    // A file named "GCF" has no dot, so it has no suffix to match.
    QFile f(m_dir.filePath("GCF"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(m->GetProgramTypeByFile(f.fileName()), 0); // no suffix at all
    // A folder named like a project file is not one.
    QVERIFY(QDir(m_dir.path()).mkdir("d.gcfj"));
    QCOMPARE(m->GetProgramTypeByFile(m_dir.filePath("d.gcfj")), 0);
}

void tst_AppPlugin::processNames()
{
    AppPluginManager* m = AppPluginManager::instance();
    QCOMPARE(m->GetProcessNameByType(4), QStringLiteral("ys"));
    QCOMPARE(m->GetProcessNameByType(8), QStringLiteral("js"));
    QCOMPARE(m->GetProcessNameByType(16), QStringLiteral("zcb"));
    QCOMPARE(m->GetProcessNameByType(32), QStringLiteral("qgc"));
    for (int other : {0, 1, 12, 64, -4})
        QVERIFY(m->GetProcessNameByType(other).isEmpty());
}

void tst_AppPlugin::missingPluginFile()
{
    AppPluginManager* m = AppPluginManager::instance();
    QVERIFY(QFile::remove(pluginPath("qgc")));
    // The signal carries the program type first and the message text second.
    QSignalSpy spy(m, &AppPluginManager::sigProcessCrashed);
    // A failed start returns false and emits the crash signal exactly once.
    QVERIFY(!m->StartProgram(32));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toLongLong(), 32);
    QCOMPARE(spy.at(0).at(1).toString(),
             QStringLiteral("系统插件 '%1' 丢失, 建议重新安装程序.").arg(pluginPath("qgc")));
    QVERIFY(!m->CheckProgramStarted(32));
}

void tst_AppPlugin::fileThatIsNotAPlugin()
{
    AppPluginManager* m = AppPluginManager::instance();
    QFile f(pluginPath("zcb"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Plain text written in place of a library, so loading it must fail.
    f.write("this is no library\n");
    f.close();
    QSignalSpy spy(m, &AppPluginManager::sigProcessCrashed);
    QVERIFY(!m->StartProgram(16));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("加载系统插件 %1 失败").arg(pluginPath("zcb")));
    QVERIFY(!m->CheckProgramStarted(16));
}

void tst_AppPlugin::startFailuresSayWhy_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<QString>("text");
    const QString path = pluginPath("qgc");
    // Each FAULTY_PLUGIN_START mode has its own message: a refusal, a std::exception with its
    // what() text appended, or any other thrown value with a fixed unknown-exception text.
    QTest::newRow("refuses") << QByteArray("refuse") << QStringLiteral("系统插件 %1 启动失败").arg(path);
    QTest::newRow("throws std::exception")
        << QByteArray("throw") << QStringLiteral("系统插件 %1 启动时出错: the price library is locked").arg(path);
    QTest::newRow("throws something else")
        << QByteArray("throw-other") << QStringLiteral("系统插件 %1 启动时出错: 未知异常").arg(path);
}

void tst_AppPlugin::startFailuresSayWhy()
{
    QFETCH(QByteArray, how);
    QFETCH(QString, text);
    AppPluginManager* m = AppPluginManager::instance();
    // Only the first data row finds the file missing; later rows reuse the faulty plugin already
    // copied there.
    if (!QFileInfo(pluginPath("qgc")).isFile()) // the missing-file case removed it
        QVERIFY(QFile::copy(QStringLiteral(FAULTY_PLUGIN), pluginPath("qgc")));
    qputenv("FAULTY_PLUGIN_START", how);
    QSignalSpy spy(m, &AppPluginManager::sigProcessCrashed);
    // The exception thrown from the plugin's start() is caught inside the manager and turned into
    // the signal.
    QVERIFY(!m->StartProgram(32)); // the host lives on
    // The variable is unset before the checks, so a failing check cannot leave it set for later
    // tests.
    qunsetenv("FAULTY_PLUGIN_START");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toLongLong(), 32);
    QCOMPARE(spy.at(0).at(1).toString(), text);
    QVERIFY(!m->CheckProgramStarted(32));
    // None of them reads like a failed load.
    QVERIFY(text != QStringLiteral("加载系统插件 %1 失败").arg(pluginPath("qgc")));
}

void tst_AppPlugin::stopThatThrows()
{
    AppPluginManager* m = AppPluginManager::instance();
    if (!QFileInfo(pluginPath("qgc")).isFile())
        QVERIFY(QFile::copy(QStringLiteral(FAULTY_PLUGIN), pluginPath("qgc")));
    // The faulty plugin starts normally once FAULTY_PLUGIN_START is unset.
    QVERIFY(m->StartProgram(32)); // the same object starts once nothing goes wrong
    QVERIFY(m->CheckProgramStarted(32));
    qputenv("FAULTY_PLUGIN_STOP", "throw");
    // A throwing stop() is logged as a warning that carries the exception text, does not
    // propagate, and still leaves the program stopped.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("threw on stop.*cannot stop"));
    m->StopRunningProcess();
    qunsetenv("FAULTY_PLUGIN_STOP");
    QVERIFY(!m->CheckProgramStarted(32));

    // The program of another type in the file of this one is a failed load.
    QVERIFY(QFile::remove(pluginPath("zcb")));
    // The faulty plugin reports type 32, so placed in the type 16 file it is refused with a
    // "plugin not loaded" warning and the load-failure message.
    QVERIFY(QFile::copy(QStringLiteral(FAULTY_PLUGIN), pluginPath("zcb")));
    QSignalSpy spy(m, &AppPluginManager::sigProcessCrashed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("plugin not loaded"));
    QVERIFY(!m->StartProgram(16));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("加载系统插件 %1 失败").arg(pluginPath("zcb")));
}

void tst_AppPlugin::realPluginLoadsOncePerType()
{
    AppPluginManager* m = AppPluginManager::instance();
    QSignalSpy spy(m, &AppPluginManager::sigProcessCrashed);
    QVERIFY(!m->CheckProgramStarted(4));
    QVERIFY(m->StartProgram(4));
    QVERIFY(m->CheckProgramStarted(4));
    QVERIFY(m->CheckProgramStarted(1)); // no known flag: normalised to 4
    QVERIFY(!m->CheckProgramStarted(8));
    QCOMPARE(pagesNamed("ysPage"), 1);
    QWidget* page = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ysPage"))
            page = w;
    QVERIFY(page);
    // A started program's page holds a label that reports the program's name and type.
    QCOMPARE(page->findChild<QLabel*>("typeLabel")->text(), QStringLiteral("program ys, type 4"));

    QVERIFY(m->StartProgram(4)); // already running: no second program
    QCOMPARE(pagesNamed("ysPage"), 1);

    QVERIFY(m->StartProgram(8 | 4)); // 8 wins the normalisation
    QVERIFY(m->CheckProgramStarted(8));
    QCOMPARE(pagesNamed("jsPage"), 1);
    // None of the starts in this test emitted the crash signal.
    QCOMPARE(spy.count(), 0);
}

void tst_AppPlugin::stopRunningProcess()
{
    AppPluginManager* m = AppPluginManager::instance();
    // The ys program may still be running from the previous test, so it is started only if needed.
    if (!m->CheckProgramStarted(4))
        QVERIFY(m->StartProgram(4));
    // StopRunningProcess stops both ys and js and closes both of their pages.
    m->StopRunningProcess();
    QVERIFY(!m->CheckProgramStarted(4));
    QVERIFY(!m->CheckProgramStarted(8));
    QCOMPARE(pagesNamed("ysPage"), 0);
    QCOMPARE(pagesNamed("jsPage"), 0);
    // The same program starts again after a stop.
    QVERIFY(m->StartProgram(4));
    QCOMPARE(pagesNamed("ysPage"), 1);
    m->StopRunningProcess();
    QVERIFY(!m->CheckProgramStarted(4));
}

void tst_AppPlugin::pipeCmdName()
{
    AppPluginManager* m = AppPluginManager::instance();
    // Type 0 gives the text "Unknow", while an unknown negative value gives an empty string.
    QCOMPARE(m->GetPipeCmdName(0), QStringLiteral("Unknow"));
    QVERIFY(m->GetPipeCmdName(-12345).isEmpty());
}

void tst_AppPlugin::sitoolType()
{
    QFile f(m_dir.filePath("a.sgcfj"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // "plugin type" prints the type number and the process name, prints only "0" for a file of no
    // known type, and exits with 0 in both cases.
    sitooltest::Run r = sitooltest::sitool({"plugin", "type", f.fileName()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("8 js\n"));

    QFile plain(m_dir.filePath("a.txt"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    r = sitooltest::sitool({"plugin", "type", plain.fileName()});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("0\n"));

    r = sitooltest::sitool({"plugin", "type", m_dir.filePath("absent.GCF")});
    // A missing file and a folder each exit with 1 and a one-line error naming the path.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("sitool: no such file: %1\n").arg(m_dir.filePath("absent.GCF")));
    QVERIFY(QDir(m_dir.path()).mkpath("folder.gcfj"));
    r = sitooltest::sitool({"plugin", "type", m_dir.filePath("folder.gcfj")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("sitool: %1 is a folder, not a project file\n").arg(m_dir.filePath("folder.gcfj")));
    r = sitooltest::sitool({"plugin", "type"});
    // A missing argument and an unknown subcommand are usage errors with exit code 2; the first
    // prints a single line.
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err.count('\n'), 1);
    r = sitooltest::sitool({"plugin", "open", "x"});
    QCOMPARE(r.exitCode, 2);
}

void tst_AppPlugin::sitoolStart()
{
    // sitool's own folder is the build's program folder, where the plugins are built.
    const sitooltest::Run r = sitooltest::sitool({"plugin", "start", "zcb"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("started zcb (type 16)\npage: program zcb, type 16\n"));
    // "plugin start" also accepts a type number; "5", "pdf" and "0" are rejected with exit code 2.
    const sitooltest::Run byFlag = sitooltest::sitool({"plugin", "start", "32"});
    QCOMPARE(byFlag.exitCode, 0);
    QVERIFY(byFlag.out.startsWith("started qgc (type 32)\n"));
    for (const char* bad : {"5", "pdf", "0"}) {
        const sitooltest::Run b = sitooltest::sitool({"plugin", "start", bad});
        QCOMPARE(b.exitCode, 2);
    }
}

void tst_AppPlugin::sitoolStartFailuresInSampleInstallation()
{
    const QString dir = m_dir.filePath("install");
    // The sample-install command builds a complete installation in dir, with a two-minute time
    // limit.
    sitooltest::Run r = sitooltest::run(SITOOL_BIN, {"sample-install", dir}, {}, {}, 120000);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    for (const char* name : {"ys", "js", "zcb", "qgc"})
        QVERIFY(QFileInfo(dir + QStringLiteral("/%1lib.dll").arg(QLatin1String(name))).isFile());
    const QString tool = dir + "/sitool";

    r = sitooltest::run(tool, {"plugin", "start", "ys"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains("page: program ys, type 4"));

    // A real library that is not a companion program, and a missing one.
    QVERIFY(QFile::remove(dir + "/jslib.dll"));
    // libzVev.so is a real shared library but not a companion program, so loading it as jslib.dll
    // must fail.
    QVERIFY(QFile::copy(dir + "/libzVev.so", dir + "/jslib.dll"));
    QVERIFY(QFile::remove(dir + "/qgclib.dll"));
    r = sitooltest::run(tool, {"plugin", "start", "js"});
    QCOMPARE(r.exitCode, 1);
    // The last line is sitool's own; the library's diagnostics may come before it.
    QVERIFY2(r.err.endsWith(QStringLiteral("\nsitool: 加载系统插件 %1 失败\n").arg(dir + "/jslib.dll")) ||
                 r.err == QStringLiteral("sitool: 加载系统插件 %1 失败\n").arg(dir + "/jslib.dll"),
             qPrintable(r.err));
    r = sitooltest::run(tool, {"plugin", "start", "qgc"});
    QCOMPARE(r.exitCode, 1);
    // A deleted plugin gives the missing-plugin message, with the installation's path in it.
    QVERIFY2(r.err.endsWith(QStringLiteral("sitool: 系统插件 '%1' 丢失, 建议重新安装程序.\n").arg(dir + "/qgclib.dll")),
             qPrintable(r.err));
}

QTEST_MAIN(tst_AppPlugin)
#include "tst_appplugin.moc"
