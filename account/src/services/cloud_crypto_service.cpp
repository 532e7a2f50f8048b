#include "account/src/services/cloud_crypto_service.h"

#include "account/src/async/background_work.h"

#include <QStringDecoder>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

using namespace Qt::StringLiterals;

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

constexpr int kKeyBytes = 32;

// Runs the AES-256-CBC pass; throws std::runtime_error on any refusal (bad padding included).
QByteArray aesCbc(const QByteArray& key, const QByteArray& iv, const QByteArray& input, bool encrypting)
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        throw std::runtime_error("cipher context unavailable");
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keyBytes, ivBytes, encrypting ? 1 : 0) !=
        1)
        throw std::runtime_error("cipher init failed");
    QByteArray output(input.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    if (EVP_CipherUpdate(context.get(), out, &written,
                         reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(input.size())) != 1)
        throw std::runtime_error("cipher update failed");
    int tail = 0;
    if (EVP_CipherFinal_ex(context.get(), out + written, &tail) != 1)
        throw std::runtime_error("cipher final failed");
    output.truncate(written + tail);
    return output;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

CloudCryptoException::CloudCryptoException(const QString& message, const QString& cause)
    : std::runtime_error(
          QString(u"CloudCryptoException: "_s + message + u" ("_s + cause + u")"_s).toStdString())
    , message_(message)
    , cause_(cause)
{}

QCoro::Task<QByteArray> CloudCryptoService::deriveKey(QString password, QByteArray salt) const
{
    QByteArray secret = password.toUtf8();
    try {
        auto derive = [secret, salt] {
            QByteArray key(kKeyBytes, Qt::Uninitialized);
            if (PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                                  reinterpret_cast<const unsigned char*>(salt.constData()),
                                  static_cast<int>(salt.size()), kIterations, EVP_sha256(), kKeyBytes,
                                  reinterpret_cast<unsigned char*>(key.data())) != 1)
                throw std::runtime_error("PBKDF2 failed");
            return key;
        };
        QByteArray key = co_await runInBackground(std::move(derive));
        co_return key;
    } catch (const std::exception& error) {
        throw CloudCryptoException(u"密钥派生失败"_s, QString::fromUtf8(error.what()));
    }
}

QCoro::Task<QString> CloudCryptoService::encrypt(QString plain, QString password, QString salt) const
{
    try {
        const QByteArray saltBytes = salt.toUtf8();
        if (saltBytes.size() != kSaltBytes)
            throw std::runtime_error("salt is not 32 bytes");
        const QByteArray key = co_await deriveKey(std::move(password), saltBytes);
        QByteArray iv(kIvBytes, Qt::Uninitialized);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), kIvBytes) != 1)
            throw std::runtime_error("no random bytes");
        const QByteArray cipher = aesCbc(key, iv, plain.toUtf8(), true);
        co_return QString::fromLatin1(QByteArray(saltBytes + iv + cipher).toBase64());
    } catch (const std::exception& error) {
        throw CloudCryptoException(u"加密失败"_s, QString::fromUtf8(error.what()));
    }
}

QCoro::Task<std::optional<QString>> CloudCryptoService::decrypt(QString blob, QString password) const
{
    try {
        const auto decoded =
            QByteArray::fromBase64Encoding(blob.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() < kSaltBytes + kIvBytes || blob.isEmpty())
            co_return std::nullopt;
        const QByteArray& bytes = decoded.decoded;
        const QByteArray saltBytes = bytes.first(kSaltBytes);
        if (!strictUtf8(saltBytes))
            co_return std::nullopt;
        const QByteArray iv = bytes.sliced(kSaltBytes, kIvBytes);
        const QByteArray cipher = bytes.sliced(kSaltBytes + kIvBytes);
        if (cipher.isEmpty())
            co_return std::nullopt;
        const QByteArray key = co_await deriveKey(std::move(password), saltBytes);
        co_return strictUtf8(aesCbc(key, iv, cipher, false));
    } catch (...) {
        // A wrong password ends here; the caller records the failed decryption, without the key.
        co_return std::nullopt;
    }
}
