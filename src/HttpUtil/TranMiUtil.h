#pragma once

#include "sharedinterface_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLibrary;

/**
 * The one bridge to the service library zTranKal, loaded from the application
 * directory as "zTranKal.dll". Every member converts its arguments to the
 * library's C conventions, calls the entry of the same name (looked up once,
 * when the library is loaded) and releases what the library allocated.
 *
 * When the library or an entry is missing nothing is called and every member
 * returns its neutral result: 0, 0.0, false, empty text, empty bytes or a zero
 * handle.
 *
 * \code
 * double r = TranMiUtilAction::Instance()->RoundFloat(2.675, 2); // 2.68
 * \endcode
 */
class SHAREDINTERFACE_EXPORT TranMiUtilAction
{
public:
    /// Notification or call-back function of the in-process service: text and data.
    using NotifyFunc = void (*)(const char* text, const char* data);

    // The process-wide bridge, created (and the library loaded) on first call.
    static TranMiUtilAction* Instance();

    /// The loaded library, or nullptr when it could not be loaded.
    QLibrary* GetLibrary() const;
    /// True when the library is loaded and "getVersion" answers non-empty text.
    bool TranIsSucess();

    /// Rounds value to decimals places ("RoundFloat"); 0.0 when missing.
    double RoundFloat(double value, int decimals);
    // The value normalised and rounded as text ("RoundAsStr"); empty when missing.
    QString RoundAsStr(double value, bool flag, int decimals);
    /// floor(log10 |value|) as the library computes it ("Exponent"); 0 when missing.
    int Exponent(double value);
    /// The same for a number written as text ("Exponent0"); 0 when missing.
    int Exponent0(const QString& text);

    /// Registers the notification function of the in-process service; true on 0.
    bool ZIRovoradInit(NotifyFunc notify);
    /// Sends a command text to the in-process service; true when a reply came.
    bool ZIRovoradData(const QString& cmd, QByteArray& reply);
    /// As ZIRovoradData with a cookie and a call-back for later call-backs.
    bool ZIRovoradDataCall(const QString& cmd, const QString& cookie, NotifyFunc callback, QByteArray& reply);
    /// Sends a heartbeat text; true when the entry returns 0.
    bool ZIRovoradHeart(const QString& text);

    /// Handle of the cross-process lock named key; 0 when refused or missing.
    quint64 SignalLock(const QString& key);
    /// Acquires the lock of handle (blocks until it is free).
    void SignalStart(quint64 handle);
    /// Releases the lock of handle and frees the handle.
    void SignalClose(quint64 handle);

    /// Calls a named method of the library with the edition's "AreaVer";
    /// the answer is read as Latin-1. Empty when missing.
    QString CallMethod(const QString& name, const QString& arg);
    /// The switch key (CallMethod("JudageValue", ...)); empty when unset.
    QString JudageValue(const QString& key, const QString& value);

    /// Does nothing (kept for callers).
    void UseFunc(int kind, const QString& text);
    /// Reports the start of a function's use ("UseFuncStart"); nothing when missing.
    void UseFuncStart(const QString& text);
    /// The data-service address the library makes of three texts ("GetIpsetUrl",
    /// read as Latin-1); empty when missing.
    QString GetIpsetUrl(const QString& a, const QString& b, const QString& c);
    /// Extracts the entry named entry of the zip file into destDir
    /// ("TranUnzipSingle"); false when the library refuses or is missing.
    bool UnzipSingleFile(const QString& zipPath, const QString& entry, const QString& destDir);
    /// Stores the application type and hands it to the library ("CallType").
    void SetAppType(int type);
    /// The type last given to SetAppType(); 0 before.
    int AppType() const;
    /// @{
    /// Hands an error or information text to the library's log; nothing when missing.
    void LogError(const QString& text);
    void LogInfo(const QString& text);
    /// @}
    /// The library's version text; empty when missing.
    QString GetVersion();

    /// @{
    /// Stored call-backs of the host program, released with the bridge.
    void SetCallBackByPostion(std::function<void(const QString&)> fn);
    void SetCallSend(std::function<void(const QString&)> fn);
    void SetCallToBo(std::function<void(const QString&)> fn);
    void SetEndStep(std::function<void(int)> fn);
    /// @}

    ~TranMiUtilAction();

private:
    TranMiUtilAction();
    TranMiUtilAction(const TranMiUtilAction&) = delete;
    TranMiUtilAction& operator=(const TranMiUtilAction&) = delete;

    void WorkBegin();

    struct Private;
    std::unique_ptr<Private> d;
};
