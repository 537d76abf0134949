#pragma once
#include "platform/Errors.h"
#include <QString>

// Whole-file encryption of the cash, mobile-cash and mail bases while they are closed:
// AES-256-GCM with a PBKDF2-HMAC-SHA256 key, random salt and nonce, behind a short magic header.
namespace vort::basecipher {

class CipherError : public AppError {
public:
    using AppError::AppError;
};

bool isEncrypted(const QString& path);
bool isEncrypted(const QByteArray& data);
// Encrypts a plain base in place (atomic). A file already encrypted is left as it is.
void encryptFile(const QString& path, const QString& key);
// Decrypts in place (atomic, mode 0600). Wrong key or damaged file: CipherError, file untouched.
void decryptFile(const QString& path, const QString& key);
// Decrypts a sealed file into another file, written with mode 0600 (not atomically: plainPath
// is meant to be a temporary). Wrong key or damaged file: CipherError, nothing written.
void decryptTo(const QString& sealedPath, const QString& plainPath, const QString& key);

QByteArray encrypt(const QByteArray& plain, const QString& key);
QByteArray decrypt(const QByteArray& sealed, const QString& key);

// The mail-account file's stream form, kept so that files the Windows edition writes stay
// readable: Rijndael keyed with the SHA-1 digest of the pass phrase (UTF-16LE), zero-padded to a
// 192-bit key; IV = E(0); CBC over whole blocks; a trailing partial block is XORed with
// E(previous cipher block). The output has the input's length; empty on a failure.
QByteArray accountEncrypt(const QByteArray& plain, const QString& passPhrase);
QByteArray accountDecrypt(const QByteArray& cipher, const QString& passPhrase);

} // namespace vort::basecipher
