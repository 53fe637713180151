#include "ProjectSettingHelper/PasswordVault_p.h"

#include "ProjectSettingHelper/SystemSettingHelper.h"
#include "project_definitions/BoDecryption.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <sodium.h>

Q_LOGGING_CATEGORY(lcPasswordVault, "ProjectSettingHelper.PasswordVault")

namespace si {

namespace {

const char kSealed[] = "sbx1:";
const char kScrambled[] = "enc:";

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key of the key file; empty when there is none or it is not a key.
QByteArray readKey(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed());
    if (key.size() != int(crypto_secretbox_KEYBYTES))
        return QByteArray();
    return key;
}

// A new random key written to path, readable and writable by the owner only.
QByteArray makeKey(const QString& path)
{
    QByteArray key(int(crypto_secretbox_KEYBYTES), '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QByteArray();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QByteArray();
    // The temporary file gets the owner-only mode before the key is in it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QByteArray();
    const QByteArray text = key.toBase64() + '\n';
    if (file.write(text) != text.size() || !file.commit())
        return QByteArray();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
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
    QByteArray key = readKey(path);
    if (key.isEmpty() && !QFileInfo::exists(path))
        key = makeKey(path);
    if (key.isEmpty()) {
        qCWarning(lcPasswordVault) << "no usable key file" << path << "; the remembered password is not written";
        return QString();
    }
    const QByteArray message = clear.toUtf8();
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
    const int overhead = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    QByteArray key = sodiumReady() ? readKey(keyFilePath()) : QByteArray();
    if (key.isEmpty() || box.size() < overhead) {
        qCWarning(lcPasswordVault) << "the remembered password does not unscramble with this user's key"
                                   << "(no key file or a damaged value); it reads as empty";
        return QString();
    }
    QByteArray clear(box.size() - overhead, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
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
