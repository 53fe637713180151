// Data definitions, works types and field values, in both file generations.
#include "ProjectSettingHelper/ProjectSettingHelper.h"
#include "project_definitions/BoDecryption.h"
#include "project_definitions/FieldValueContent.h"
#include "project_definitions/KalDecryption.h"
#include "project_definitions/ProjectData.h"
#include "project_definitions/ProjectDataDef.h"
#include "project_definitions/SpecialInfo.h"
#include "project_definitions/WorksType.h"

#include "DefinitionFixtures.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>

using deffixtures::definition;
using deffixtures::Owned;
using deffixtures::spec;
using deffixtures::worksTypes;
using PrjDBDef::ProjectDataDef;
using PrjDBDef::SpecialInfo;
using PrjDBDef::WorksType;

namespace {

// A reader built afresh, so that it reads the scrambling settings again.
class FreshReader : public BoDecryption
{
public:
    // A reader constructed apart from the singleton, used to show that a new reader picks up the
    // reloaded settings.
    FreshReader() = default;
};

// The lines of a definition in the previous generation's layout.
QStringList previousLines(const ProjectDataDef& def)
{
    // Each definition is 11 header lines, then the speciality count at index 11, then nine lines
    // per speciality; two specialities give 12 + 18 = 30 lines.
    QStringList lines{def.mFileType,   def.mVersion,  def.getDbTypeByStr(),
                      def.mCollection, def.mDbChName, def.mDbEnName,
                      def.mDylx,       def.mFileName, def.mPaiXu,
                      def.mDbbzhk,     def.mProgram,  QString::number(def.getSpecList().size())};
    for (const SpecialInfo* s : def.getSpecList())
        lines << s->getName() << s->GetKuDbtype() << s->GetKuEnName() << s->GetKuChName() << s->GetKuCode()
              << s->getSign() << s->getEarmark() << s->getVolume() << s->GetAppType();
    return lines;
}

QByteArray previousFile(const QStringList& lines)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    auto* bo = BoDecryption::getInstance();
    for (const QString& line : lines)
        bo->WriteString(stream, bo->Cl_Encrypt(line));
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Returns true only if the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FieldValueContent fieldValue(const QString& program, const QString& content, int flag, const QString& id, int order)
{
    FieldValueContent v;
    v.SetProgrameName(program);
    v.SetContent(content);
    v.SetSysFlag(flag);
    v.SetSysId(id);
    v.SetIntOrder(order);
    return v;
}

// Builds the little-endian bytes whatever the host's byte order; for example, 258 gives 02 01 00
// 00.
QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xff);
    return b;
}

} // namespace

class tst_ProjectDefinitions : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void dbType_data();
    void dbType();
    void dataBaseName();
    void specialInfoByCode_data();
    void specialInfoByCode();
    void specListAndOwnership();
    void kuInfo();
    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void scrambleRejectsBadInput_data();
    void scrambleRejectsBadInput();
    void scrambleCheckNumber();
    void scrambleSettings();
    void scrambleSettingsReadOnceThereIsAnApplication();
    void xmdfRoundTrip();
    void xmdfProgramFilter();
    void xmdfBadFiles_data();
    void xmdfBadFiles();
    void worksTypeRoundTrip();
    void previousGenerationTwin();
    void previousGenerationGbk();
    void previousGenerationBadFiles_data();
    void previousGenerationBadFiles();
    void previousWorksTypesEmptyFiles_data();
    void previousWorksTypesEmptyFiles();
    void currentGenerationStrings();
    void fieldValueRoundTrip();
    void fieldValueLayout();
    void fieldValueCutOff();
    void fieldValueGbk();
    void fieldValueRejectsZeroCharacter();

private:
    QTemporaryDir m_dir;
};

void tst_ProjectDefinitions::cleanup()
{
    // Runs after every test, so a changed settings file or changed scramble parameters never reach
    // the next test.
    QFile::remove(BoDecryption::scrambleSettingsPath());
    BoDecryption::getInstance()->setScrambleParameters(BoDecryption::defaultScrambleParameters());
}

void tst_ProjectDefinitions::dbType_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("back");
    // The text is trimmed and compared without regard to case: "DE" gives 2 and "XM" gives 1;
    // anything else gives 0 and an empty string back.
    QTest::newRow("de surrounded by blanks") << " de " << 2 << "DE";
    QTest::newRow("XM") << "XM" << 1 << "XM";
    QTest::newRow("xm lower case") << "xm\t" << 1 << "XM";
    QTest::newRow("other text") << "XMX" << 0 << "";
    QTest::newRow("empty") << "" << 0 << "";
}

void tst_ProjectDefinitions::dbType()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, back);
    ProjectDataDef def;
    def.setDbTypeFromStr(text);
    QCOMPARE(def.mDbType, type);
    QCOMPARE(def.getDbTypeByStr(), back);
}

void tst_ProjectDefinitions::dataBaseName()
{
    ProjectDataDef def;
    def.setDbTypeFromStr("XM");
    def.mDbEnName = "abc";
    // The name is "<type>_<English name>.DB3", or "<given>.DB3" when a name is passed, and the
    // path uses one slash whether or not the folder ends with one.
    QCOMPARE(def.getDataBaseName(), QStringLiteral("XM_abc.DB3"));
    QCOMPARE(def.getDataBaseName("MASTER"), QStringLiteral("MASTER.DB3"));
    QCOMPARE(def.getDataBasePath("/app/DATABASE"), QStringLiteral("/app/DATABASE/XM_abc.DB3"));
    QCOMPARE(def.getDataBasePath("/app/DATABASE/"), QStringLiteral("/app/DATABASE/XM_abc.DB3"));
    QVERIFY(!def.IsVirutalDataBase());
    def.mDbbzhk = "1";
    QVERIFY(def.IsVirutalDataBase());
    // GetPaiXu trims the text before parsing it, and gives 0 when it is not a number.
    def.mPaiXu = " 12 ";
    QCOMPARE(def.GetPaiXu(), 12);
    def.mPaiXu = "x";
    QCOMPARE(def.GetPaiXu(), 0);
    // mProgram is split on '|' with each entry trimmed, and names must match an entry whole, so
    // neither "Qx" nor the empty name matches.
    def.mProgram = "Qxys| Qxjs |Qxzcb";
    QVERIFY(def.HasProgram("Qxjs"));
    QVERIFY(!def.HasProgram("Qx"));
    QVERIFY(!def.HasProgram(""));
}

void tst_ProjectDefinitions::specialInfoByCode_data()
{
    QTest::addColumn<QStringList>("earmarks");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("match"); // index of the speciality found, -1 for none
    // In an earmark, '?' matches one decimal digit, '*' matches exactly one character of any kind,
    // and other characters must be equal, case included; the code may run past the pattern ("0157"
    // matches "01?") but may not be shorter.
    const QStringList oneQ{"01?"};
    QTest::newRow("01? matches 015") << oneQ << "015" << 0;
    QTest::newRow("01? matches 0157") << oneQ << "0157" << 0;
    QTest::newRow("01? refuses 01A") << oneQ << "01A" << -1;
    QTest::newRow("01? refuses 01 (shorter)") << oneQ << "01" << -1;
    QTest::newRow("star takes any character") << QStringList{"0*3"} << "0x3" << 0;
    QTest::newRow("star is not a run") << QStringList{"0*3"} << "0xx3" << -1;
    QTest::newRow("empty earmark never matches") << QStringList{""} << "015" << -1;
    QTest::newRow("empty code") << oneQ << "" << -1;
    QTest::newRow("first match wins") << QStringList{"0??", "01?"} << "015" << 0;
    QTest::newRow("later one matches") << QStringList{"02?", "01?"} << "015" << 1;
    QTest::newRow("plain characters must be equal") << QStringList{"A1"} << "a1" << -1;
    QTest::newRow("question mark needs a decimal digit") << QStringList{"?"} << "x" << -1;
}

void tst_ProjectDefinitions::specialInfoByCode()
{
    QFETCH(QStringList, earmarks);
    QFETCH(QString, code);
    QFETCH(int, match);
    ProjectDataDef def;
    for (const QString& e : earmarks)
        def.AppendSpecList(spec("s", "S", e, QString()));
    // The result is the list's own pointer, so it is compared by identity.
    SpecialInfo* found = def.GetSpecialInfoByCode(code);
    if (match < 0)
        QVERIFY(!found);
    else
        QCOMPARE(found, def.getSpecList().at(match));
}

void tst_ProjectDefinitions::specListAndOwnership()
{
    std::unique_ptr<ProjectDataDef> def(definition());
    QCOMPARE(def->getSpecList().size(), 2);
    // The overload that takes an application type returns only the matching specialities: 1, 2 and
    // 0 of the fixture's two for these three names.
    QCOMPARE(def->getSpecList("结算").size(), 1);
    QCOMPARE(def->getSpecList("预算").size(), 2);
    QCOMPARE(def->getSpecList("审核").size(), 0);

    QPointer<SpecialInfo> old = def->getSpecList().first();
    QPointer<SpecialInfo> kept = def->getSpecList().last();
    auto* fresh = spec("安装工程", "AZ", "03?", "预算");
    // setSpecList deletes the old specialities that are not in the new list and keeps the ones
    // that are, which QPointer shows by going null.
    def->setSpecList({kept.data(), fresh});
    QVERIFY(old.isNull());
    QVERIFY(!kept.isNull());
    QCOMPARE(def->getSpecList().size(), 2);
    QPointer<SpecialInfo> watched = fresh;
    // Destroying the definition deletes every speciality in its list, the adopted one included.
    def.reset();
    QVERIFY(watched.isNull());
    QVERIFY(kept.isNull());
}

void tst_ProjectDefinitions::kuInfo()
{
    QList<ProjectDataDef*> defs;
    for (const char* t : {"XM", "DE", "", "DE", "XM"}) {
        defs.append(new ProjectData);
        defs.last()->setDbTypeFromStr(t);
    }
    // XM definitions go to the quota list and DE definitions to the other, in input order; the one
    // with an empty type goes to neither.
    const auto qd = ProjectData::GetProjectQdKuInfo(defs);
    const auto de = ProjectData::GetProjectDeKuInfo(defs);
    QCOMPARE(qd, (QList<ProjectDataDef*>{defs.at(0), defs.at(4)}));
    QCOMPARE(de, (QList<ProjectDataDef*>{defs.at(1), defs.at(3)}));
    qDeleteAll(defs);
}

void tst_ProjectDefinitions::scrambleRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one character") << "a";
    QTest::newRow("ascii") << "filetype";
    QTest::newRow("chinese") << "24清单计价(2020定额)一般计税";
    QTest::newRow("emoji and surrogates") << QString::fromUtf8("工程 \xF0\x9F\x8F\x97 \xF0\x9F\x93\x90");
    QTest::newRow("control characters") << QString::fromUtf8("a\tb\nc\r\x01");
    QTest::newRow("zero characters") << QString::fromUtf8("a\0b\0", 4);
    QTest::newRow("quotes and backslashes") << "{\"a\":\"\\\\\"}";
    QTest::newRow("latin and cyrillic") << QString::fromUtf8("Größe Строка é");
    for (int n : {2, 15, 16, 17, 255, 256, 1000, 65537}) {
        QString s;
        // Seeding with the length makes each row's text the same on every run; the lengths sit on
        // either side of 16, 256 and 65536.
        QRandomGenerator rng{quint32(n)};
        for (int i = 0; i < n; ++i)
            s.append(QChar(ushort(0x4e00 + rng.bounded(0x5000))));
        QTest::newRow(qPrintable(QStringLiteral("%1 random CJK characters").arg(n))) << s;
    }
}

void tst_ProjectDefinitions::scrambleRoundTrip()
{
    QFETCH(QString, text);
    auto* bo = BoDecryption::getInstance();
    const QString scrambled = bo->Cl_Encrypt(text);
    // Even empty text scrambles to at least the 10-digit header.
    QVERIFY(scrambled.size() >= 10);
    for (QChar c : scrambled)
        QVERIFY2(c >= '0' && c <= '9', "scrambled text is decimal digits");
    bool ok = false;
    QCOMPARE(bo->Cl_Decrypt(scrambled, &ok), text);
    QVERIFY(ok);
    // Text longer than four characters must not appear unchanged inside its scrambled form.
    if (text.size() > 4)
        QVERIFY(!scrambled.contains(text));
    // Both generations share the routine: the same key gives the same output.
    auto* kal = KalDecryption::getInstance();
    for (int key : {0, 1, 4242, 65535}) {
        // Both readers give the same digits for the same bytes and key, and each unscrambles the
        // other's output.
        const QString a = bo->Cl_EncryptBytes(text.toUtf8(), key);
        QCOMPARE(kal->Cl_EncryptBytes(text.toUtf8(), key), a);
        QCOMPARE(kal->Cl_Decrypt(a), text);
    }
    if (!text.isEmpty())
        QVERIFY(bo->Cl_EncryptBytes(text.toUtf8(), 1) != bo->Cl_EncryptBytes(text.toUtf8(), 2));
}

void tst_ProjectDefinitions::scrambleRejectsBadInput_data()
{
    QTest::addColumn<QString>("text");
    const QString good = BoDecryption::getInstance()->Cl_EncryptBytes("定额库", 777);
    QString flipped = good;
    // Digit 12 lies inside the three digits of the first byte (digits 10 to 12), so changing it
    // breaks the check number.
    flipped[12] = flipped[12] == '0' ? '1' : '0';
    QTest::newRow("empty") << QString();
    QTest::newRow("too short") << "12345678";
    QTest::newRow("letters") << good.left(10) + "abc";
    // Dropping the last digit leaves a length that is not 10 plus a multiple of 3.
    QTest::newRow("cut inside a byte") << good.left(good.size() - 1);
    QTest::newRow("a changed digit") << flipped;
    // Every three-digit group is one byte, so 999 is out of range.
    QTest::newRow("a byte above 255") << good.left(10) + "999";
    // The first five digits hold the key; 99999 is outside the range the tests use, 0 to 65535.
    QTest::newRow("key out of range") << "99999" + good.mid(5);
    // Full-width digits are not ASCII digits, so they are rejected.
    QTest::newRow("full-width digits") << QString::fromUtf8("１２３４５６７８９０");
}

void tst_ProjectDefinitions::scrambleRejectsBadInput()
{
    QFETCH(QString, text);
    bool ok = true;
    // A rejected input gives a null string and sets ok to false.
    QCOMPARE(BoDecryption::getInstance()->Cl_Decrypt(text, &ok), QString());
    QVERIFY(!ok);
}

// The check number (digits 6 to 10) is the sum of byte * ((i % 251) + 1)
// modulo 100000; files written by other programs carry it, so it must not
// change. 700 bytes of every value: the weights wrap around twice.
void tst_ProjectDefinitions::scrambleCheckNumber()
{
    QByteArray plain;
    for (int i = 0; i < 700; ++i)
        plain.append(char(i % 256));
    auto* bo = BoDecryption::getInstance();
    const QString scrambled = bo->Cl_EncryptBytes(plain, 4242);
    QCOMPARE(scrambled.mid(5, 5), QStringLiteral("92178"));
    // 10 header digits plus 3 digits for each of the 700 bytes gives 2110.
    QCOMPARE(scrambled.size(), 10 + 3 * 700);
    bool ok = false;
    QCOMPARE(bo->Cl_DecryptBytes(scrambled, &ok), plain);
    QVERIFY(ok);
}

void tst_ProjectDefinitions::scrambleSettings()
{
    const auto defaults = BoDecryption::defaultScrambleParameters();
    auto* bo = BoDecryption::getInstance();
    auto* kal = KalDecryption::getInstance();
    QCOMPARE(bo->scrambleParameters().fixedKey, defaults.fixedKey);

    QDir().mkpath(QCoreApplication::applicationDirPath() + "/cfg");
    // Param2 is out of range and Param3 is not a number, so both are ignored with a warning and
    // keep their defaults, while FixedKey and Param1 take effect.
    QVERIFY(writeFile(BoDecryption::scrambleSettingsPath(),
                      "[Scramble]\nFixedKey=1234\nParam1=99\nParam2=70000\nParam3=abc\n"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignoring scramble setting Param2"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignoring scramble setting Param3"));
    // Reloading is static and sets the parameters for every reader, the current-generation
    // singleton included.
    QVERIFY(BoDecryption::reloadScrambleSettings());
    // One set of settings for every reader of the process.
    for (const BoDecryption* reader : {static_cast<const BoDecryption*>(bo), static_cast<const BoDecryption*>(kal)}) {
        QCOMPARE(reader->scrambleParameters().fixedKey, 1234);
        QCOMPARE(reader->scrambleParameters().param1, 99);
        QCOMPARE(reader->scrambleParameters().param2, defaults.param2);
        QCOMPARE(reader->scrambleParameters().param3, defaults.param3);
    }
    FreshReader fresh;
    QCOMPARE(fresh.scrambleParameters().fixedKey, 1234);

    // Text scrambled under other settings does not unscramble.
    const QString s = kal->Cl_Encrypt("工程");
    QCOMPARE(bo->Cl_Decrypt(s), QStringLiteral("工程"));
    // Setting the parameters through one reader changes them for the other as well, as the next
    // check shows.
    bo->setScrambleParameters(defaults);
    QCOMPARE(kal->scrambleParameters().fixedKey, defaults.fixedKey);
    bool ok = true;
    // Text scrambled under FixedKey 1234 fails to unscramble once the defaults are back.
    kal->Cl_Decrypt(s, &ok);
    QVERIFY(!ok);
}

// Readers made before the application object read the settings once there is
// one: a helper takes both readers first, then makes its application object.
void tst_ProjectDefinitions::scrambleSettingsReadOnceThereIsAnApplication()
{
    QDir().mkpath(QCoreApplication::applicationDirPath() + "/cfg");
    QVERIFY(writeFile(BoDecryption::scrambleSettingsPath(), "[Scramble]\nFixedKey=4321\n"));
    QProcess helper;
    // The helper's output shows that both readers, made before its QCoreApplication, ended up with
    // FixedKey 4321.
    helper.start(QCoreApplication::applicationDirPath() + "/scramble_early", QStringList());
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitCode(), 0);
    QCOMPARE(helper.readAllStandardOutput(), QByteArray("4321 4321\n"));
}

void tst_ProjectDefinitions::xmdfRoundTrip()
{
    auto* kal = KalDecryption::getInstance();
    std::unique_ptr<ProjectDataDef> def(definition());
    const QString path = m_dir.filePath("SC20.xmdf");
    // On failure errorString() gives the reason.
    QVERIFY2(kal->SaveDataDefInfo(path, def.get()), qPrintable(kal->errorString()));

    const QByteArray content = readFile(path);
    for (char c : content)
        QVERIFY2(c >= '0' && c <= '9', "the file is the digits of the outer scrambling");
    // The file is one Cl_EncryptBytes layer of digits over JSON; the keys are in clear, and each
    // string value is scrambled again on its own.
    const QJsonObject json = QJsonDocument::fromJson(kal->Cl_DecryptBytes(QString::fromLatin1(content))).object();
    for (const char* key :
         {"filetype", "version", "dbtype", "collection", "chname", "enname", "dylx", "filename", "specslist"})
        QVERIFY2(json.contains(key), key);
    QCOMPARE(kal->Cl_Decrypt(json.value("dbtype").toString()), QStringLiteral("DE"));
    QCOMPARE(kal->Cl_Decrypt(json.value("chname").toString()), def->mDbChName);
    const QJsonObject firstSpec = json.value("specslist").toArray().first().toObject();
    QCOMPARE(kal->Cl_Decrypt(firstSpec.value("earmark").toString()), QStringLiteral("01?"));

    Owned read;
    read.defs.append(new ProjectDataDef); // entries already in the list stay
    // The read appends to the list after the entry already there.
    QVERIFY(kal->OpenDataDefInfo(path, QString(), read.defs, 0));
    QCOMPARE(read.defs.size(), 2);
    QVERIFY(read.defs.at(1)->sameAs(*def));

    // Rewriting replaces the file.
    def->mVersion = "2020.2";
    QVERIFY(kal->SaveDataDefInfo(path, def.get()));
    Owned again;
    QVERIFY(kal->OpenDataDefInfoCustom(path, again.defs, 1));
    QCOMPARE(again.defs.first()->mVersion, QStringLiteral("2020.2"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no definition to write"));
    QVERIFY(!kal->SaveDataDefInfo(path, nullptr));
}

void tst_ProjectDefinitions::xmdfProgramFilter()
{
    auto* kal = KalDecryption::getInstance();
    std::unique_ptr<ProjectDataDef> def(definition());
    const QString path = m_dir.filePath("filter.xmdf");
    QVERIFY(kal->SaveDataDefInfo(path, def.get()));
    Owned read;
    QVERIFY(kal->OpenDataDefInfo(path, "Qxjs", read.defs, 0));
    QCOMPARE(read.defs.size(), 1);
    // A program the definition does not list adds nothing, yet the call still returns true.
    QVERIFY(kal->OpenDataDefInfo(path, "Qxqgc", read.defs, 0));
    QCOMPARE(read.defs.size(), 1);
}

void tst_ProjectDefinitions::xmdfBadFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    auto* kal = KalDecryption::getInstance();
    // Wraps content in a valid outer scrambling, so that only the inner JSON is bad.
    auto wrapJson = [kal](const QByteArray& json) { return kal->Cl_EncryptBytes(json, 5).toLatin1(); };
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("plain JSON") << QByteArray(R"({"dbtype":"XM"})");
    QTest::newRow("scrambled text that is not JSON") << wrapJson("not json");
    QTest::newRow("scrambled JSON array") << wrapJson("[]");
    // Values must be scrambled strings; clear text and numbers are refused.
    QTest::newRow("a value in clear") << wrapJson(R"({"dbtype":"XM"})");
    QTest::newRow("a number value") << wrapJson(R"({"dbtype":1})");
    QTest::newRow("specslist not an array") << wrapJson(R"({"specslist":{}})");
    QTest::newRow("speciality not an object") << wrapJson(R"({"specslist":[1]})");
    QTest::newRow("binary") << QByteArray("\x00\xff\x10", 3);
    std::unique_ptr<ProjectDataDef> def(definition());
    QTest::newRow("a whole file, a zero byte and more")
        << kal->DataDefInfoToBytes(*def) + QByteArray("\0", 1) + kal->DataDefInfoToBytes(*def).left(20);
}

void tst_ProjectDefinitions::xmdfBadFiles()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath("bad.xmdf");
    QVERIFY(writeFile(path, content));
    Owned read;
    auto* kept = new ProjectDataDef;
    read.defs.append(kept);
    auto* kal = KalDecryption::getInstance();
    // The reason logged differs from row to row, so any warning is accepted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    QVERIFY(!kal->OpenDataDefInfoCustom(path, read.defs, 0));
    // A failed read leaves the list exactly as it was, with neither entries added nor the existing
    // one removed.
    QCOMPARE(read.defs, QList<ProjectDataDef*>{kept});
    QVERIFY(!kal->errorString().isEmpty());
    // An empty array is a works-type file without works types.
    QList<WorksType*> works;
    const bool emptyArray = QByteArray(QTest::currentDataTag()) == "scrambled JSON array";
    if (!emptyArray)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    // WorksTypeFromBytes accepts only the row whose inner JSON is an empty array, and even then it
    // yields no works types.
    QCOMPARE(kal->WorksTypeFromBytes(content, works), emptyArray);
    QVERIFY(works.isEmpty());
}

void tst_ProjectDefinitions::worksTypeRoundTrip()
{
    auto* kal = KalDecryption::getInstance();
    Owned src;
    src.works = worksTypes();
    const QString path = m_dir.filePath("WorksType.DAT");
    QVERIFY(kal->SaveWorksType(path, src.works));

    Owned all;
    // With no definitions given, every works type in the file is read back in order.
    QVERIFY(kal->OpenWorksType({}, path, all.works));
    QCOMPARE(all.works.size(), src.works.size());
    for (int i = 0; i < src.works.size(); ++i)
        QVERIFY(all.works.at(i)->sameAs(*src.works.at(i)));

    // Against definitions: "任意" and signs of their specialities pass.
    std::unique_ptr<ProjectDataDef> def(new ProjectDataDef);
    def->AppendSpecList(spec("建筑", "JZ", "01?", ""));
    Owned checked;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("names no speciality"));
    // With a definition given, only works types whose signs name one of its specialities, or "任意",
    // are kept: two of the fixture's three, and a warning is logged for the third.
    QVERIFY(kal->OpenWorksType({def.get()}, path, checked.works));
    QCOMPARE(checked.works.size(), 2);
    QCOMPARE(checked.works.at(0)->mWorkName, QStringLiteral("建筑工程"));
    QCOMPARE(checked.works.at(1)->mWorkName, QStringLiteral("通用工程"));
    // The sign list is split on '|', and one known sign is enough; "AZ" names no speciality of
    // this definition.
    QVERIFY(kal->CheckWorksType({def.get()}, "ZS|JZ"));
    QVERIFY(!kal->CheckWorksType({def.get()}, "AZ"));

    Owned missing;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot open"));
    QVERIFY(!kal->OpenWorksType({}, m_dir.filePath("none.DAT"), missing.works));
}

void tst_ProjectDefinitions::previousGenerationTwin()
{
    std::unique_ptr<ProjectDataDef> def(definition());
    const QString current = m_dir.filePath("twin.xmdf");
    const QString previous = m_dir.filePath("twin.old");
    QVERIFY(KalDecryption::getInstance()->SaveDataDefInfo(current, def.get()));
    const QByteArray old = previousFile(previousLines(*def));
    QVERIFY(writeFile(previous, old));
    // 16-bit units in the stream's byte order (big-endian): every high byte is zero.
    for (int i = 0; i < old.size(); i += 2)
        QCOMPARE(old.at(i), '\0');

    Owned a, b;
    QVERIFY(KalDecryption::getInstance()->OpenDataDefInfoCustom(current, a.defs));
    QVERIFY(BoDecryption::getInstance()->OpenDataDefInfoByNoBusiness(previous, b.defs));
    QCOMPARE(b.defs.size(), 1);
    QVERIFY(a.defs.first()->sameAs(*b.defs.first()));
    // Called on the current-generation object it still reads the previous generation.
    Owned c;
    QVERIFY(KalDecryption::getInstance()->OpenDataDefInfoByNoBusiness(previous, c.defs));
    QVERIFY(c.defs.first()->sameAs(*def));

    // Two definitions in one file, the program filter of OpenDataDefInfo.
    std::unique_ptr<ProjectDataDef> other(definition());
    other->mDbEnName = "SC15";
    other->mProgram = "Qxzcb";
    // Two definitions follow each other in one file, and the first one's speciality count tells
    // where the second begins.
    QVERIFY(writeFile(previous, previousFile(previousLines(*def) + previousLines(*other))));
    Owned two, filtered;
    QVERIFY(BoDecryption::getInstance()->OpenDataDefInfoByNoBusiness(previous, two.defs));
    QCOMPARE(two.defs.size(), 2);
    QVERIFY(two.defs.at(1)->sameAs(*other));
    // OpenDataDefInfo on the previous generation applies the same program filter and returns only
    // the Qxzcb definition.
    QVERIFY(BoDecryption::getInstance()->OpenDataDefInfo(previous, "Qxzcb", filtered.defs, 0));
    QCOMPARE(filtered.defs.size(), 1);
    QCOMPARE(filtered.defs.first()->mDbEnName, QStringLiteral("SC15"));

    // Works types of the previous generation: six lines each.
    Owned works;
    works.works = worksTypes();
    QStringList lines;
    for (const WorksType* w : works.works)
        lines << w->mWorkName << w->mQuota << w->mMoneyBase << w->mSysSign << w->mSpecialSign << w->mFlLb;
    QVERIFY(writeFile(previous, previousFile(lines)));
    Owned readWorks;
    QVERIFY(BoDecryption::getInstance()->OpenWorksType({}, previous, readWorks.works));
    QCOMPARE(readWorks.works.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(readWorks.works.at(i)->sameAs(*works.works.at(i)));
}

void tst_ProjectDefinitions::previousGenerationGbk()
{
    // Older programs scrambled GBK bytes; the reader takes them as GBK.
    auto* bo = BoDecryption::getInstance();
    std::unique_ptr<ProjectDataDef> def(definition());
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    QVERIFY(gbk);
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The key changes from line to line, so the reader must take each string's key from its own
    // header.
    int key = 100;
    for (const QString& line : previousLines(*def))
        QVERIFY(bo->WriteString(stream, bo->Cl_EncryptBytes(gbk->fromUnicode(line), key++)));
    Owned read;
    QVERIFY(bo->DataDefInfoFromBytes(bytes, read.defs));
    QVERIFY(read.defs.first()->sameAs(*def));

    // The string routine itself: GBK low bytes, a zero unit at the end.
    QByteArray raw;
    QDataStream w(&raw, QIODevice::WriteOnly);
    QVERIFY(bo->WriteString(w, QStringLiteral("定额")));
    // Each GBK byte of the two characters is written as a big-endian 16-bit unit with a zero high
    // byte, then 0000 ends the string: 4 bytes become 10.
    QCOMPARE(raw, QByteArray::fromHex("00b600a800b600ee0000"));
    QDataStream r(raw);
    QString back;
    QVERIFY(bo->ReadString(r, back));
    QCOMPARE(back, QStringLiteral("定额"));
    // At the end of the stream there is nothing left to read, so the call fails.
    QVERIFY(!bo->ReadString(r, back));
    // A zero character would end the string early, so it cannot be written.
    QVERIFY(!bo->WriteString(w, QString(QChar(0))));
}

void tst_ProjectDefinitions::previousGenerationBadFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    std::unique_ptr<ProjectDataDef> def(definition());
    const QStringList lines = previousLines(*def);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one definition cut short") << previousFile(lines.mid(0, lines.size() - 1));
    QStringList badCount = lines;
    // Index 11 holds the speciality count; 9 asks for far more lines than the file holds.
    badCount[11] = "x";
    QTest::newRow("speciality count not a number") << previousFile(badCount);
    badCount[11] = "9";
    QTest::newRow("speciality count too large") << previousFile(badCount);
    badCount[11] = "-1";
    QTest::newRow("negative speciality count") << previousFile(badCount);
    QByteArray clear;
    QDataStream s(&clear, QIODevice::WriteOnly);
    BoDecryption::getInstance()->WriteString(s, "filetype");
    // A string written without scrambling is refused.
    QTest::newRow("a string not scrambled") << clear;
    // A single byte cannot form a 16-bit unit.
    QTest::newRow("odd byte") << QByteArray("\x00", 1);
    QTest::newRow("zero-filled") << QByteArray(4096, '\0');
}

void tst_ProjectDefinitions::previousGenerationBadFiles()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath("bad.old");
    QVERIFY(writeFile(path, content));
    Owned read;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    // A refused file adds no definition to the list.
    QVERIFY(!BoDecryption::getInstance()->OpenDataDefInfoByNoBusiness(path, read.defs));
    QVERIFY(read.defs.isEmpty());
}

// What a crash leaves of a file, empty or zero-filled, holds no works type:
// refused as the definition readers refuse it, not read as an empty list.
void tst_ProjectDefinitions::previousWorksTypesEmptyFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("zero-filled") << QByteArray(4096, '\0');
    QTest::newRow("one zero byte") << QByteArray(1, '\0');
}

void tst_ProjectDefinitions::previousWorksTypesEmptyFiles()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath("WorksType.old");
    QVERIFY(writeFile(path, content));
    auto* bo = BoDecryption::getInstance();
    Owned read;
    QVERIFY(!bo->OpenWorksType({}, path, read.works));
    QVERIFY(read.works.isEmpty());
    // The error text says that the file holds no works type.
    QVERIFY2(bo->errorString().contains("no works type"), qPrintable(bo->errorString()));
    QVERIFY(!bo->WorksTypeFromBytes(content, read.works));
}

void tst_ProjectDefinitions::currentGenerationStrings()
{
    auto* kal = KalDecryption::getInstance();
    QByteArray bytes;
    QDataStream w(&bytes, QIODevice::WriteOnly);
    QVERIFY(kal->WriteString(w, QStringLiteral("工程")));
    QVERIFY(kal->WriteString(w, QString()));
    QVERIFY(kal->WriteString(w, QStringLiteral("b")));
    QVERIFY(!kal->WriteString(w, QStringLiteral("a") + QChar(0)));
    // The current generation writes UTF-8 bytes with one zero byte at the end, so the empty string
    // is a single zero byte, and the refused write adds nothing: 7 + 1 + 2 = 10 bytes.
    QCOMPARE(bytes, QByteArray("\xe5\xb7\xa5\xe7\xa8\x8b\0\0b\0", 10));
    QDataStream r(bytes);
    QString s;
    QVERIFY(kal->ReadString(r, s));
    QCOMPARE(s, QStringLiteral("工程"));
    // ReadString returns false for the empty string, but the stream moves past it, so the next
    // call reads "b".
    QVERIFY(!kal->ReadString(r, s));
    QVERIFY(kal->ReadString(r, s));
    QCOMPARE(s, QStringLiteral("b"));
    // strToByte and byteToStr convert to and from UTF-8.
    QCOMPARE(kal->strToByte("工"), QByteArray("\xe5\xb7\xa5"));
    QCOMPARE(kal->byteToStr("\xe5\xb7\xa5"), QStringLiteral("工"));
}

void tst_ProjectDefinitions::fieldValueRoundTrip()
{
    const QList<FieldValueContent> list{fieldValue("Qxys|Qxjs", "市区", 1, "101", 1),
                                        fieldValue("Qxys", "县城、镇", 1, "101", 2), fieldValue("", "", -7, "", -1)};
    const QString path = m_dir.filePath("FieldValue_101");
    QVERIFY(FieldValueContent::WriteContents(path, list));
    QList<FieldValueContent> read{fieldValue("x", "earlier", 0, "0", 0)};
    // ReadContents appends to the list and returns the number of records read; a missing file
    // returns 0 and leaves the list unchanged.
    QCOMPARE(ProjectSettingHelper::ReadContents(path, read), 3);
    QCOMPARE(read.mid(1), list);
    QCOMPARE(ProjectSettingHelper::ReadContents(m_dir.filePath("FieldValue_none"), read), 0);
    QCOMPARE(read.size(), 4);
}

void tst_ProjectDefinitions::fieldValueLayout()
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    QVERIFY(fieldValue("Qxys", "市区", 1, "101", 258).WritetoStream(s));
    // A record is the program name, the content and the id, each as UTF-8 ending in a zero byte,
    // with the flag after the content and the order after the id as little-endian int32; 258 is 02
    // 01 00 00.
    QCOMPARE(bytes, QByteArray("Qxys\0", 5) + QByteArray("\xe5\xb8\x82\xe5\x8c\xba\0", 7) + le32(1) +
                        QByteArray("101\0", 4) + le32(258));
    // An empty string field is a single zero byte.
    QByteArray empty;
    QDataStream e(&empty, QIODevice::WriteOnly);
    QVERIFY(fieldValue("", "", 0, "", 0).WritetoStream(e));
    QCOMPARE(empty, QByteArray("\0\0", 2) + le32(0) + QByteArray("\0", 1) + le32(0));
    // Whatever the stream's byte order, integers are little-endian.
    QByteArray big;
    QDataStream b(&big, QIODevice::WriteOnly);
    b.setByteOrder(QDataStream::BigEndian);
    QVERIFY(fieldValue("", "", -2, "", 0).WritetoStream(b));
    // After the two empty names, one byte each, the flag starts at offset 2.
    QCOMPARE(big.mid(2, 4), le32(-2));
}

void tst_ProjectDefinitions::fieldValueCutOff()
{
    const QList<FieldValueContent> list{fieldValue("Qxys", "一类", 1, "102", 1),
                                        fieldValue("Qxys", "二类", 1, "102", 2)};
    const QString path = m_dir.filePath("FieldValue_102");
    QVERIFY(FieldValueContent::WriteContents(path, list));
    const QByteArray whole = readFile(path);
    // First record: "Qxys\0" is 5 bytes, "一类\0" is 7, the flag 4, "102\0" 4 and the order 4, 24
    // bytes in all.
    const int firstSize = 5 + 7 + 4 + 4 + 4;
    // Every cut inside the last record leaves the first one only.
    for (int cut = 1; cut < whole.size() - firstSize; ++cut) {
        QVERIFY(writeFile(path, whole.left(whole.size() - cut)));
        QList<FieldValueContent> read;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ends inside record 2"));
        QCOMPARE(ProjectSettingHelper::ReadContents(path, read), 1);
        QCOMPARE(read, list.mid(0, 1));
    }
    // A record cut short leaves a record read into unchanged.
    FieldValueContent r = fieldValue("a", "b", 3, "c", 4);
    // 10 bytes ends inside the content field, so the read fails and the record keeps its old
    // values.
    QByteArray part = whole.left(10);
    QDataStream s(part);
    QVERIFY(!r.ReadFormStream(s));
    QCOMPARE(r, fieldValue("a", "b", 3, "c", 4));
}

void tst_ProjectDefinitions::fieldValueGbk()
{
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    // The first record is in GBK and the second in UTF-8, and each string is decoded by itself, so
    // both kinds read correctly from one file.
    const QByteArray bytes = gbk->fromUnicode(QStringLiteral("规费取费类别")) + '\0' +
                             gbk->fromUnicode(QStringLiteral("县城、镇")) + '\0' + le32(1) + QByteArray("103\0", 4) +
                             le32(3) + QByteArray("Qxys\0", 5) + QByteArray("\xe5\x85\xb6\xe4\xbb\x96\0", 7) + le32(0) +
                             QByteArray("103\0", 4) + le32(4);
    const QString path = m_dir.filePath("FieldValue_103");
    QVERIFY(writeFile(path, bytes));
    QList<FieldValueContent> read;
    QCOMPARE(ProjectSettingHelper::ReadContents(path, read), 2);
    QCOMPARE(read.at(0).GetProgrameName(), QStringLiteral("规费取费类别"));
    QCOMPARE(read.at(0).GetContent(), QStringLiteral("县城、镇"));
    QCOMPARE(read.at(1).GetContent(), QStringLiteral("其他"));
    QVERIFY(FieldValueContent::isGbk(gbk->fromUnicode(QStringLiteral("市区"))));
    QVERIFY(!FieldValueContent::isGbk(QStringLiteral("市区").toUtf8()));
    QVERIFY(!FieldValueContent::isGbk(QByteArray()));
    // isGbk is false for empty input and for the UTF-8 form, and true for the GBK form and for a
    // UTF-8 sequence cut in the middle of a character.
    QVERIFY(FieldValueContent::isGbk(QByteArray("\xe5\xb8", 2))); // UTF-8 cut inside a character
}

void tst_ProjectDefinitions::fieldValueRejectsZeroCharacter()
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("zero character"));
    QVERIFY(!fieldValue("a", QStringLiteral("x") + QChar(0) + "y", 0, "1", 0).WritetoStream(s));
    // A refused record leaves the stream empty.
    QVERIFY(bytes.isEmpty());
    const QString path = m_dir.filePath("FieldValue_zero");
    QVERIFY(FieldValueContent::WriteContents(path, {fieldValue("a", "b", 1, "1", 1)}));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("zero character"));
    // A failed WriteContents leaves the earlier file in place, which still reads as one record.
    QVERIFY(!FieldValueContent::WriteContents(path, {fieldValue("a", QString(QChar(0)), 1, "1", 1)}));
    QList<FieldValueContent> read;
    QCOMPARE(ProjectSettingHelper::ReadContents(path, read), 1); // the old file stays
}

QTEST_GUILESS_MAIN(tst_ProjectDefinitions)
#include "tst_projectdefinitions.moc"
