/*
 * Seals and opens the remembered password. seal reads the per-user key file through readKey, asks
 * makeKey for a new key only when nothing exists at the path, and returns sealedPrefix followed by
 * Base64 of a random nonce and the secretbox output. open tells the three stored forms apart by
 * prefix: "enc:" is scrambled, "sbx1:" is sealed, and anything else is taken as clear text. It
 * reads the key afresh for each sealed value. Key bytes and key-file text are wiped with
 * sodium_memzero once seal, open and readKey are done with them, and every failure yields empty
 * text.
 */
#include "ProjectSettingHelper/PasswordVault_p.h"

#include "ProjectSettingHelper/SystemSettingHelper.h"
#include "platform/os/FileAttributes.h"
#include "project_definitions/BoDecryption.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <sodium.h>

Q_LOGGING_CATEGORY(lcPasswordVault, "ProjectSettingHelper.PasswordVault")

namespace si {

namespace {

const char kSealed[] = "sbx1:";
const char kScrambled[] = "enc:";

bool sodiumReady()
{
    // The static is initialised once, so sodium_init runs on the first call only; a negative
    // result makes seal and open give up for the rest of the process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key of the key file; empty, with the reason in *why, when there is
// none, it is not a key, or it is refused (not the user's own, open to
// others, a link that leads nowhere). *missing: nothing is at the path.
QByteArray readKey(const QString& path, QString* why, bool* missing = nullptr)
{
    if (missing)
        *missing = false;
    QByteArray text;
    // Refused returns with the reason readPrivateFile put into *why; only Missing writes its own
    // reason here, and *missing is what lets seal create a key.
    switch (os::readPrivateFile(path, &text, why)) {
    case os::PrivateFile::Missing:
        if (missing)
            *missing = true;
        *why = QStringLiteral("there is no key file %1").arg(path);
        return QByteArray();
    case os::PrivateFile::Refused:
        return QByteArray();
    case os::PrivateFile::Read:
        break;
    }
    // Surrounding whitespace, such as the newline makeKey appends, is trimmed before decoding; any
    // decoded length other than crypto_secretbox_KEYBYTES (32) is refused.
    const QByteArray key = QByteArray::fromBase64(text.trimmed());
    sodium_memzero(text.data(), size_t(text.size()));
    if (key.size() != int(crypto_secretbox_KEYBYTES)) {
        *why = QStringLiteral("the key file %1 does not hold a key").arg(path);
        return QByteArray();
    }
    return key;
}

// A new random key written to path, readable and writable by the owner only;
// never through a link. When another process made one just before, that one.
QByteArray makeKey(const QString& path, QString* why)
{
    QByteArray key(int(crypto_secretbox_KEYBYTES), '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *why = QStringLiteral("cannot make the folder of %1").arg(path);
        return QByteArray();
    }
    QByteArray text = key.toBase64() + '\n';
    bool exists = false;
    // If creation fails because a file appeared in the meantime, that file's key is read and
    // returned, so both processes seal under one key; any other failure returns empty with the
    // reason in *why.
    const bool made = os::createPrivateFile(path, text, why, &exists);
    sodium_memzero(text.data(), size_t(text.size()));
    if (made)
        return key;
    return exists ? readKey(path, why) : QByteArray();
}

} // namespace

const char* PasswordVault::sealedPrefix()
{
    return kSealed;
}

QString PasswordVault::keyFilePath()
{
    const QString setting = SystemSettingHelper::GetXtPzValue(SystemSetting::PasswordKeyFile).toString();
    if (!setting.isEmpty())
        return setting;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/SharedInterface/password.key");
}

QString PasswordVault::seal(const QString& clear)
{
    if (clear.isEmpty())
        return QString();
    if (!sodiumReady()) {
        qCWarning(lcPasswordVault) << "no encryption available; the remembered password is not written";
        return QString();
    }
    const QString path = keyFilePath();
    QString why;
    bool missing = false;
    QByteArray key = readKey(path, &why, &missing);
    // Only where nothing is: a refused file or a dangling link is never replaced.
    if (key.isEmpty() && missing)
        key = makeKey(path, &why);
    if (key.isEmpty()) {
        qCWarning(lcPasswordVault).noquote()
            << "no usable key for the remembered password:" << why << "; the password is not written";
        return QString();
    }
    const QByteArray message = clear.toUtf8();
    // Layout: the nonce (24 bytes), then the MAC (16) and the ciphertext. A 5-byte UTF-8 password
    // gives 24 + 16 + 5 = 45 bytes before Base64.
    QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    return QLatin1String(kSealed) + QString::fromLatin1(out.toBase64());
}

QString PasswordVault::open(const QString& stored, bool* legacy)
{
    if (legacy)
        *legacy = false;
    if (stored.isEmpty())
        return QString();
    if (stored.startsWith(QLatin1String(kScrambled))) {
        if (legacy)
            *legacy = true;
        bool ok = false;
        // The prefix is removed before BoDecryption sees the text; a failure returns empty rather
        // than the scrambled text.
        const QString clear = BoDecryption::getInstance()->Cl_Decrypt(stored.mid(int(qstrlen(kScrambled))), &ok);
        if (!ok) {
            qCWarning(lcPasswordVault) << "the remembered password does not unscramble; it reads as empty";
            return QString();
        }
        return clear;
    }
    if (!stored.startsWith(QLatin1String(kSealed))) {
        // An older document held the password as typed.
        if (legacy)
            *legacy = true;
        return stored;
    }
    const QByteArray text = stored.mid(int(qstrlen(kSealed))).toLatin1();
    QByteArray box = QByteArray::fromBase64(text);
    // Only the exact text a seal wrote: the lenient decoder skips stray characters.
    if (box.toBase64() != text)
        box.clear();
    // Anything shorter than nonce plus MAC (40 bytes) cannot hold even an empty password; text
    // rejected by the Base64 round trip above was cleared and also ends here.
    const int overhead = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (box.size() < overhead) {
        qCWarning(lcPasswordVault)
            << "the remembered password does not unscramble (a damaged value); it reads as empty";
        return QString();
    }
    QString why = QStringLiteral("no encryption available");
    // why starts with the no-encryption reason, so the warning still names a cause when readKey is
    // skipped.
    QByteArray key = sodiumReady() ? readKey(keyFilePath(), &why) : QByteArray();
    if (key.isEmpty()) {
        qCWarning(lcPasswordVault).noquote()
            << "the remembered password does not unscramble:" << why << "; it reads as empty";
        return QString();
    }
    QByteArray clear(box.size() - overhead, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    // The length passed covers MAC plus ciphertext; clear was sized as box minus both overheads. A
    // nonzero result means the MAC did not verify, for example under another user's key.
    const bool ok =
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(box.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) == 0;
    sodium_memzero(key.data(), size_t(key.size()));
    if (!ok) {
        qCWarning(lcPasswordVault)
            << "the remembered password does not unscramble with this user's key (another account's document?);"
            << "it reads as empty";
        return QString();
    }
    return QString::fromUtf8(clear);
}

} // namespace si
