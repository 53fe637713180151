/* The C interface of the service library zTranKal.
 *
 * Conventions (shared by every entry):
 *  - a text argument is two words: a pointer to UTF-8 bytes and their count
 *    (no terminating NUL required); the bytes belong to the caller;
 *  - a text result comes back through an out pointer (char**) that the caller
 *    presets to NULL; the entry returns the byte count as its int result and
 *    the caller releases the text with GoStringFree;
 *  - a slice is {pointer, count, capacity};
 *  - a 64-bit handle is passed as two 32-bit words, low word first.
 */
#ifndef ZTRANKAL_H
#define ZTRANKAL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZTK_API __attribute__((visibility("default")))

typedef struct
{
    const char* p;
    ptrdiff_t n;
} ZtkString;

typedef struct
{
    void* data;
    ptrdiff_t len;
    ptrdiff_t cap;
} ZtkSlice;

/* Notification and call-back function of the in-process service: two
 * NUL-terminated UTF-8 texts, valid only during the call. A notification
 * passes its text and its data (compact JSON); a call-back passes the cookie
 * given to ZIRovoradDataCall and its data (compact JSON). Called on the
 * service's delivery thread, never on the caller's. */
typedef void (*ZtkNotifyFunc)(const char* text, const char* data);

/* Library life. TranWorkBegin(areaVer, appDir) returns 0; TranWorkEnd stops
 * the in-process service's delivery thread. GoStringFree releases a text
 * result (NULL is ignored). */
ZTK_API int TranWorkBegin(const char* areaVer, ptrdiff_t areaVerLen, const char* appDir, ptrdiff_t appDirLen);
ZTK_API void TranWorkEnd(void);
ZTK_API void GoStringFree(char* text);

/* Numbers: half away from zero on the shortest decimal form of the value.
 * RoundAsStr flag 1 = exactly decimals places, 0 = trailing zeros removed.
 * Exponent = floor(log10 |v|) of the decimal value, 0 for 0. */
ZTK_API double RoundFloat(double value, int decimals);
ZTK_API int RoundAsStr(double value, int flag, int decimals, char** out);
ZTK_API int Exponent(double value);
ZTK_API int Exponent0(const char* text, ptrdiff_t len);

/* In-process service (commands in docs/standins.md). Data and DataCall
 * return the reply's byte count; Init and Heart return 0. */
ZTK_API int ZIRovoradInit(ZtkNotifyFunc notify);
ZTK_API int ZIRovoradData(const char* cmd, ptrdiff_t cmdLen, char** out);
ZTK_API int ZIRovoradDataCall(const char* cmd, ptrdiff_t cmdLen, const char* cookie, ptrdiff_t cookieLen,
                              ZtkNotifyFunc callback, char** out);
ZTK_API int ZIRovoradHeart(const char* text, ptrdiff_t len, char** out);

/* Transaction lock service: one lock per key, across threads and processes,
 * released by the holder's death. SignalLock returns 0 when refused. */
ZTK_API uint64_t SignalLock(const char* key, ptrdiff_t keyLen);
ZTK_API void SignalStart(uint32_t handleLow, uint32_t handleHigh);
ZTK_API void SignalClose(uint32_t handleLow, uint32_t handleHigh);

/* Switches and miscellany. CallMethod answers "JudageValue" (arg = key "\n"
 * value) from cfg/switches.ini; TranUnzipSingle returns 0 on success, else an
 * error code with a message in out. */
ZTK_API int CallMethod(const char* areaVer, ptrdiff_t areaVerLen, const char* name, ptrdiff_t nameLen, const char* arg,
                       ptrdiff_t argLen, char** out);
ZTK_API int getVersion(char** out);
ZTK_API void UseFuncStart(const char* text, ptrdiff_t len);
ZTK_API int GetIpsetUrl(const char* a, ptrdiff_t aLen, const char* b, ptrdiff_t bLen, const char* c, ptrdiff_t cLen,
                        char** out);
ZTK_API int TranUnzipSingle(const char* zipPath, ptrdiff_t zipLen, const char* entry, ptrdiff_t entryLen,
                            const char* destDir, ptrdiff_t destLen, char** out);
ZTK_API void CallType(int appType);
ZTK_API void TranLogError(const char* text, ptrdiff_t len);
ZTK_API void TranLogInfo(const char* text, ptrdiff_t len);

#ifdef __cplusplus
}
#endif

#endif
