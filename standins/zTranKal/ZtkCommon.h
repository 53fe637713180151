#pragma once
// Internals shared by the entries of the service-library stand-in.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstddef>

namespace ztk {

// Hands text to the caller through the out pointer as a malloc'ed,
// NUL-terminated copy that the caller gives back with GoStringFree. Returns the
// byte count. Empty text allocates nothing and returns 0; so does a null out.
int giveText(const QByteArray& text, char** out);

// A text argument (pointer + byte count) as UTF-8; a null pointer or a
// non-positive count is empty text.
QString textArg(const char* p, std::ptrdiff_t n);
QByteArray bytesArg(const char* p, std::ptrdiff_t n);

// The application directory given to TranWorkBegin, else the folder of the
// running program.
QString appDir();
// The edition's "AreaVer" given to TranWorkBegin.
QByteArray areaVer();
void setWorkContext(const QByteArray& areaVer, const QString& appDir);

// Figures the service command "stats" reports.
struct Counters
{
    std::atomic<long long> textsGiven{0};
    std::atomic<long long> textsFreed{0};
    std::atomic<long long> nullFrees{0};
    std::atomic<long long> useFuncStart{0};
    std::atomic<int> appType{0};
};
Counters& counters();

// Stops the in-process service's delivery thread (TranWorkEnd).
void stopService();

// The version text answered by getVersion.
inline const char* versionText()
{
    return "zTranKal stand-in 1.0";
}

} // namespace ztk
