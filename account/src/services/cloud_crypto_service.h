#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

// Encryption refused, with the text of what caused it. Never carries the password or the key.
class CloudCryptoException : public std::runtime_error {
public:
    CloudCryptoException(const QString& message, const QString& cause);

    QString message() const { return message_; }
    QString cause() const { return cause_; }

private:
    QString message_;
    QString cause_;
};

// The blob of the user's cloud configuration: Base64 of salt (32 bytes, the salt text's UTF-8) +
// IV (16) + AES-256-CBC/PKCS#7 ciphertext, keyed by PBKDF2-HMAC-SHA256 (100000 rounds) of the login
// password and that salt. The key derivation runs on the thread pool; nothing is cached, so one
// instance serves any number of callers; the account container holds the launch's.
class CloudCryptoService {
public:
    // Throws CloudCryptoException "加密失败", also for a salt whose UTF-8 form is not 32 bytes:
    // such a blob would open nowhere.
    [[nodiscard]] QCoro::Task<QString> encrypt(QString plain, QString password, QString salt) const;
    // Absent when the blob cannot be opened with `password`; never throws.
    [[nodiscard]] QCoro::Task<std::optional<QString>> decrypt(QString blob, QString password) const;

    static constexpr int kSaltBytes = 32;
    static constexpr int kIvBytes = 16;
    static constexpr int kIterations = 100000;

private:
    // Throws CloudCryptoException "密钥派生失败".
    QCoro::Task<QByteArray> deriveKey(QString password, QByteArray salt) const;
};
