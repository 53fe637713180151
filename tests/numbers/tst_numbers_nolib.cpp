// Without zTranKal.dll in the application directory: every bridge member
// answers its neutral result and the rounding functions follow from it.
#include "HttpUtil/TranMiUtil.h"
#include "SharedInterface/SharedInterface.h"

#include <QFileInfo>
#include <QtTest>

namespace {

// Counts calls to the callback handed to the bridge; the test expects it to stay 0.
int notified = 0;
void countNotification(const char*, const char*)
{
    ++notified;
}

} // namespace

class tst_NumbersNoLib : public QObject
{
    Q_OBJECT
private slots:
    // Confirms the library is absent from the application folder, so every result below comes from
    // the unloaded bridge.
    void initTestCase() { QVERIFY(!QFileInfo::exists(SharedInterface::GetAppPath() + "/zTranKal.dll")); }

    void bridgeIsNeutral()
    {
        TranMiUtilAction* b = TranMiUtilAction::Instance();
        // Without the library each bridge call returns its empty value: a null library, false,
        // empty text or zero.
        QCOMPARE(b->GetLibrary(), nullptr);
        QVERIFY(!b->TranIsSucess());
        QCOMPARE(b->GetVersion(), QString());
        QCOMPARE(b->RoundFloat(2.675, 2), 0.0);
        QCOMPARE(b->RoundAsStr(2.675, true, 2), QString());
        QCOMPARE(b->Exponent(1000), 0);
        QCOMPARE(b->Exponent0(QStringLiteral("1000")), 0);
        QVERIFY(!b->ZIRovoradInit(&countNotification));
        // The reply is filled with "stale" first to show that a failing call empties the output.
        QByteArray reply("stale");
        QVERIFY(!b->ZIRovoradData(QStringLiteral(R"({"cmd":"echo","data":1})"), reply));
        QVERIFY(reply.isEmpty());
        reply = "stale";
        QVERIFY(!b->ZIRovoradDataCall(QStringLiteral(R"({"cmd":"callback"})"), QStringLiteral("{}"), &countNotification,
                                      reply));
        QVERIFY(reply.isEmpty());
        QVERIFY(!b->ZIRovoradHeart(QStringLiteral("{}")));
        QCOMPARE(b->SignalLock(QStringLiteral("MASTER")), quint64(0));
        b->SignalStart(0x5A1700000001ull); // returns at once
        b->SignalClose(0x5A1700000001ull);
        QCOMPARE(b->CallMethod(QStringLiteral("JudageValue"), QStringLiteral("e1\n")), QString());
        QCOMPARE(b->JudageValue(QStringLiteral("e1"), QString()), QString());
        QCOMPARE(b->GetIpsetUrl(QStringLiteral("127.0.0.1"), QStringLiteral("80"), QStringLiteral("x")), QString());
        QVERIFY(!b->UnzipSingleFile(QStringLiteral("a.zip"), QStringLiteral("a"), QStringLiteral("/tmp")));
        b->UseFunc(1, QStringLiteral("x"));
        b->UseFuncStart(QStringLiteral("x"));
        b->LogError(QStringLiteral("x"));
        b->LogInfo(QStringLiteral("x"));
        b->SetAppType(3);
        QCOMPARE(b->AppType(), 3); // stored even without the library
        QCOMPARE(notified, 0);
    }

    void roundingIsNeutral()
    {
        for (double v : {2.675, -1.5, 0.0, 1e9}) {
            // Every rounding path through the bridge gives empty text or 0.0 for these values,
            // including 0.0 itself.
            QCOMPARE(SharedInterface::Round(v, 2, true), QString());
            QCOMPARE(SharedInterface::Round(v, 2, false), QString());
            QCOMPARE(SharedInterface::FloatFormatToStr(v, 2, true), QString());
            QCOMPARE(SharedInterface::RadixFormatToStr(v, 2, true), QString());
            QCOMPARE(SharedInterface::FloatFormatToModelStr(v, 2, true), QString());
            QCOMPARE(SharedInterface::Round(v, 2), 0.0);
            QCOMPARE(SharedInterface::FloatFormatToFloat(v, 2, true), 0.0);
            QCOMPARE(SharedInterface::RoundAsStr(v, true, 2), QString());
            QCOMPARE(SharedInterface::RoundAsStr(v, 1), QString());
            // DzbFloatToStr gives "0", its result for zero in the loaded case.
            QCOMPARE(SharedInterface::DzbFloatToStr(v, 2), QStringLiteral("0"));
            QCOMPARE(SharedInterface::Exponent(v), 0);
        }
        QCOMPARE(SharedInterface::FloatFormatToFloat(QStringLiteral("2.675"), 2, true), 0.0);
        QCOMPARE(SharedInterface::StrToFloat(QStringLiteral("2.675"), 2, true), 0.0);
        // The fixed text overload still parses its text: a number comes back as "0.00", while text
        // that is not a number keeps the fallback.
        QCOMPARE(SharedInterface::Round(QStringLiteral("2.675"), 2, QStringLiteral("fb")), QStringLiteral("0.00"));
        QCOMPARE(SharedInterface::Round(QStringLiteral("abc"), 2, QStringLiteral("fb")), QStringLiteral("fb"));
        QCOMPARE(SharedInterface::Round(QStringLiteral("2.675"), 2, true, QStringLiteral("fb")), QString());
        QCOMPARE(SharedInterface::Exponent0(QStringLiteral("1000")), 0);
        // What does not go through the library is unchanged.
        QCOMPARE(SharedInterface::StrFormatToStr(QStringLiteral("2.5"), 2, false), QStringLiteral("2.50"));
        // Functions that do not call the bridge keep their loaded results.
        QCOMPARE(SharedInterface::FloatToDisPlayStr(0.1 + 0.2), QStringLiteral("0.3"));
        QCOMPARE(SharedInterface::GetYXXSW(1.25), 2);
    }

    void amountWritersAreEmpty()
    {
        // The capital-numeral writers all return empty text without the library.
        for (double v : {100.0, -12.3, 0.05, 1234.0, -5.5}) {
            QCOMPARE(SharedInterface::NumToChar_(v), QString());
            QCOMPARE(SharedInterface::NumToChar_YN(v), QString());
            QCOMPARE(SharedInterface::NumToChar_rules(v), QString());
        }
        // Rates do not round.
        QCOMPARE(SharedInterface::GetRateValue(QStringLiteral("5%")), 0.05);
    }
};

QTEST_GUILESS_MAIN(tst_NumbersNoLib)
#include "tst_numbers_nolib.moc"
