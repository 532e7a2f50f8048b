#include "account/src/services/cloud_crypto_service.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kCryptoPassword = u"登录-Passw0rd"_s;
const QString kCryptoSalt = u"0123456789abcdef0123456789abcdef"_s;
const CloudCryptoService kCrypto{};

QString encryptText(const QString& plain, const QString& salt = kCryptoSalt)
{
    return runTask(kCrypto.encrypt(plain, kCryptoPassword, salt));
}

std::optional<QString> decryptText(const QString& blob, const QString& password = kCryptoPassword)
{
    return runTask(kCrypto.decrypt(blob, password));
}

// Runs the openssl command; its standard output, or the test fails.
QByteArray openssl(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(u"openssl"_s, arguments);
    process.write(input);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(60000);
    EXPECT_TRUE(finished && process.exitCode() == 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// PBKDF2-HMAC-SHA256, 100000 rounds, by the openssl command, as hex.
QString opensslKeyHex(const QString& password, const QString& salt)
{
    const QByteArray out = openssl({u"kdf"_s, u"-keylen"_s, u"32"_s, u"-kdfopt"_s, u"digest:SHA256"_s,
                                    u"-kdfopt"_s, u"pass:"_s + password, u"-kdfopt"_s, u"salt:"_s + salt,
                                    u"-kdfopt"_s, u"iter:100000"_s, u"PBKDF2"_s});
    return QString::fromLatin1(out).trimmed().remove(u':');
}

} // namespace

TEST(CloudCryptoServiceTest, RoundTripsAnyTextAndSizesTheBlob)
{
    for (const QString& plain : {QString(), u"{\"cloud\":{}}"_s, u"云同步 凭据 ✓"_s, QString(16, u'x')}) {
        const QString blob = encryptText(plain);
        EXPECT_EQ(decryptText(blob), plain);
        const qsizetype plainBytes = plain.toUtf8().size();
        const qsizetype padded = (plainBytes / 16 + 1) * 16;
        const QByteArray bytes = QByteArray::fromBase64(blob.toLatin1());
        EXPECT_EQ(bytes.size(), 32 + 16 + padded) << plain.toStdString();
        EXPECT_EQ(bytes.first(32), kCryptoSalt.toUtf8());
    }
}

TEST(CloudCryptoServiceTest, FreshVectorEveryTime)
{
    const QString first = encryptText(u"同一段文字"_s);
    const QString second = encryptText(u"同一段文字"_s);
    EXPECT_NE(first, second);
    EXPECT_NE(QByteArray::fromBase64(first.toLatin1()).sliced(32, 16),
              QByteArray::fromBase64(second.toLatin1()).sliced(32, 16));
    EXPECT_EQ(decryptText(second), u"同一段文字"_s);
}

TEST(CloudCryptoServiceTest, WrongPasswordAndDamagedBlobsOpenToNothing)
{
    const QString blob = encryptText(u"{\"cloud\":{\"type\":\"webdav\"}}"_s);
    const std::optional<QString> wrong = decryptText(blob, u"another password"_s);
    EXPECT_NE(wrong, u"{\"cloud\":{\"type\":\"webdav\"}}"_s);

    const QByteArray bytes = QByteArray::fromBase64(blob.toLatin1());
    QByteArray tampered = bytes;
    tampered[tampered.size() - 1] = static_cast<char>(tampered.back() ^ 0x5a);
    const struct {
        const char* name;
        QString blob;
    } cases[] = {
        {"47 bytes", QString::fromLatin1(bytes.first(47).toBase64())},
        {"48 bytes, no ciphertext", QString::fromLatin1(bytes.first(48).toBase64())},
        {"not Base64", u"这不是*Base64!"_s},
        {"Base64 with a stray character", blob.left(20) + u"*"_s + blob.mid(20)},
        {"empty", QString()},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(decryptText(entry.blob), std::nullopt) << entry.name;
    EXPECT_NE(decryptText(QString::fromLatin1(tampered.toBase64())), u"{\"cloud\":{\"type\":\"webdav\"}}"_s);
}

TEST(CloudCryptoServiceTest, RefusesASaltThatIsNot32Bytes)
{
    for (const QString& salt : {u"short"_s, QString(33, u'a'), u"盐"_s.repeated(11)}) {
        try {
            runTask(kCrypto.encrypt(u"{}"_s, kCryptoPassword, salt));
            ADD_FAILURE() << "encrypted with a salt of " << salt.toUtf8().size() << " bytes";
        } catch (const CloudCryptoException& error) {
            EXPECT_EQ(error.message(), u"加密失败"_s);
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(kCryptoPassword));
        }
    }
}

TEST(CloudCryptoServiceTest, OpensslOpensOurBlobAndWeOpenItsBlob)
{
    const QString keyHex = opensslKeyHex(kCryptoPassword, kCryptoSalt);
    ASSERT_EQ(keyHex.size(), 64);

    const QString plain = u"{\"cloud\":{\"type\":\"s3\",\"bucket\":\"书架\"}}"_s;
    const QByteArray ours = QByteArray::fromBase64(encryptText(plain).toLatin1());
    const QByteArray opened = openssl({u"enc"_s, u"-d"_s, u"-aes-256-cbc"_s, u"-K"_s, keyHex, u"-iv"_s,
                                       QString::fromLatin1(ours.sliced(32, 16).toHex())},
                                      ours.sliced(48));
    EXPECT_EQ(QString::fromUtf8(opened), plain);

    const QByteArray iv = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray theirs =
        openssl({u"enc"_s, u"-aes-256-cbc"_s, u"-K"_s, keyHex, u"-iv"_s, QString::fromLatin1(iv.toHex())},
                plain.toUtf8());
    const QString blob = QString::fromLatin1(QByteArray(kCryptoSalt.toUtf8() + iv + theirs).toBase64());
    EXPECT_EQ(decryptText(blob), plain);
}
