#pragma once
// Internal: how the remembered login password is kept in the system-settings
// document. It is sealed with libsodium's secretbox under a random key that
// lives in a per-user key file (mode 0600) outside the installation, so the
// documents alone never reveal it.

#include <QString>

namespace si {

class PasswordVault
{
public:
    /// The prefix of a sealed value: "sbx1:" + Base64(nonce + box).
    static const char* sealedPrefix();

    /// Where the key file is: the system setting "PasswordKeyFile" when set,
    /// else "SharedInterface/password.key" in the user's configuration folder
    /// (XDG_CONFIG_HOME, by default ~/.config).
    static QString keyFilePath();

    /// \a clear sealed under the user's key, creating the key file when there
    /// is none yet. Empty text for an empty password, and empty text (with a
    /// warning, never the clear value) when no key can be made.
    static QString seal(const QString& clear);

    /// The clear password of a stored value. Sealed values are opened with the
    /// user's key; the older forms (clear text, "enc:" scrambled) still read and
    /// set \a legacy, so that the next save seals them. A sealed value that
    /// does not open (no key file, another user's key, a damaged value) reads
    /// as empty text with a warning.
    static QString open(const QString& stored, bool* legacy = nullptr);
};

} // namespace si
