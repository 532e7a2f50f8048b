#include "account/src/cloud/cloud_connection_test.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/preferences.h"
#include "account/src/utils/user_facing_error.h"
#include "tests/account/cloud/in_memory_cloud_backend.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kDavPassword = u"dav-SECRET-pw"_s;
const QString kS3Secret = u"s3-SECRET-key"_s;

// A transport whose init fails the way a careless one would: a plain error with the whole URL.
class CarelessBackend final : public CloudBackend {
public:
    explicit CarelessBackend(int& disposed)
        : disposed_(disposed)
    {}
    QCoro::Task<> init(CloudCredential credential, QString) override
    {
        throw std::runtime_error("Error transferring https://alice:" + credential["password"]->toStdString() +
                                 "@dav.example.com/dav?token=abc - server replied");
        co_return;
    }
    QCoro::Task<bool> testConnection() override { co_return true; }
    QCoro::Task<QList<CloudFile>> listFiles(QString) override { co_return {}; }
    QCoro::Task<QByteArray> downloadBytes(QString) override { co_return {}; }
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray, QString) override { co_return std::nullopt; }
    QCoro::Task<> dispose() override
    {
        ++disposed_;
        co_return;
    }

private:
    int& disposed_;
};

class CloudConnectionTest : public testing::Test {
protected:
    CloudConnectionTest()
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        makers_.setMaker(CloudTransportKind::WebDav,
                         [this] { return std::make_unique<InMemoryCloudBackend>(davStorage_); });
        makers_.setMaker(CloudTransportKind::S3,
                         [this] { return std::make_unique<InMemoryCloudBackend>(s3Storage_); });
    }

    static CloudCredential dav(const char* password = nullptr)
    {
        return CloudCredential(
            u"webdav"_s,
            Json{{"serverUrl", "https://alice:" + kDavPassword.toStdString() + "@dav.example.com/dav"},
                 {"username", "alice@example.com"},
                 {"password", password ? password : kDavPassword.toStdString()},
                 {"workDir", " /notes/lumora/ "}});
    }
    static CloudCredential s3(const char* endpoint = "https://oss.example.com")
    {
        return CloudCredential(u"s3"_s, Json{{"endpoint", endpoint},
                                             {"accessKey", "AK"},
                                             {"secretKey", kS3Secret.toStdString()},
                                             {"bucket", "b"}});
    }
    static CloudTestResult test(const CloudBackendMakers& makers, const CloudProviderAdapter& adapter,
                                const CloudCredential& credential)
    {
        return runTask(testCloudConnection(makers, adapter, credential));
    }

    TempHome home_;
    FakeClock clock_;
    std::shared_ptr<InMemoryCloudStorage> davStorage_ = std::make_shared<InMemoryCloudStorage>();
    std::shared_ptr<InMemoryCloudStorage> s3Storage_ = std::make_shared<InMemoryCloudStorage>();
    CloudBackendMakers makers_;
    const WebDavProviderAdapter webdavForm_;
    const S3ProviderAdapter s3Form_;
};

} // namespace

void PrintTo(const CloudTestResult& result, std::ostream* out)
{
    *out << "{" << (result.ok ? "ok" : "failed") << ", " << result.message.toStdString() << "}";
}

TEST_F(CloudConnectionTest, AnIncompleteCredentialIsAnsweredWithoutATransport)
{
    const CloudTestResult expected{false, u"配置还不完整，请填齐再测试"_s};
    EXPECT_EQ(test(makers_, webdavForm_, dav("")), expected);
    EXPECT_EQ(test(makers_, s3Form_, CloudCredential(u"s3"_s, Json{{"endpoint", "https://oss.example.com"}})),
              expected);
    EXPECT_EQ(test(makers_, s3Form_, CloudCredential(u"ftp"_s, s3().fields())), expected);
    EXPECT_EQ(davStorage_->backendsMade + s3Storage_->backendsMade, 0);
    EXPECT_EQ(davStorage_->requests + s3Storage_->requests, 0);
}

TEST_F(CloudConnectionTest, AReachableStorageAnswersSuccessInTheCredentialsWorkFolder)
{
    EXPECT_EQ(test(makers_, webdavForm_, dav()), (CloudTestResult{true, u"连接成功"_s}));
    EXPECT_TRUE(davStorage_->folders.contains(u"notes/lumora"_s)) << "the probe went into cloudWorkDir";
    EXPECT_TRUE(davStorage_->files.isEmpty()) << "the probe was removed";
    EXPECT_EQ(davStorage_->backendsDisposed, 1);

    EXPECT_EQ(test(makers_, s3Form_, s3()), (CloudTestResult{true, u"连接成功"_s}));
    EXPECT_TRUE(s3Storage_->folders.contains(u"TvContent"_s));
    EXPECT_EQ(s3Storage_->backendsMade, 1);
    EXPECT_EQ(s3Storage_->backendsDisposed, 1);
}

TEST_F(CloudConnectionTest, AFailedProbeNamesWhatToCheckByTheForm)
{
    davStorage_->reachable = false;
    s3Storage_->writable = false;
    EXPECT_EQ(test(makers_, webdavForm_, dav()),
              (CloudTestResult{false, u"连接失败：请检查服务地址、账号与应用密码"_s}));
    EXPECT_EQ(test(makers_, s3Form_, s3()), (CloudTestResult{false, u"连接失败：请检查各项配置"_s}));
    EXPECT_EQ(davStorage_->backendsDisposed, 1);
    EXPECT_EQ(s3Storage_->backendsDisposed, 1);
}

TEST_F(CloudConnectionTest, AFailedInitShowsItsMessageAndStillDisposes)
{
    EXPECT_EQ(test(makers_, s3Form_, s3("https://oss.example.com:port")),
              (CloudTestResult{false, u"连接失败：服务地址无效，请填写以 https:// 开头的地址"_s}));
    EXPECT_EQ(s3Storage_->backendsMade, 1);
    EXPECT_EQ(s3Storage_->backendsDisposed, 1);
    EXPECT_EQ(s3Storage_->requests, 0);

    // A technical error is not shown: a fixed text, and the log keeps it without the address.
    int carelessDisposed = 0;
    CloudBackendMakers careless;
    careless.setMaker(CloudTransportKind::WebDav,
                      [&carelessDisposed] { return std::make_unique<CarelessBackend>(carelessDisposed); });
    EXPECT_EQ(test(careless, webdavForm_, dav()),
              (CloudTestResult{false, u"连接失败：无法连接到这个存储，请检查服务地址"_s}));
    EXPECT_EQ(carelessDisposed, 1);

    // A kind this build has no transport for fails in init, never talks to a stand-in.
    EXPECT_EQ(
        test(CloudBackendMakers(), s3Form_, s3()),
        (CloudTestResult{false, u"连接失败：当前版本还不能连接这种云存储（S3 对象存储），请更新后再试"_s}));
}

TEST_F(CloudConnectionTest, TheFactoryMapsEveryOtherTypeToS3)
{
    auto baiduStorage = std::make_shared<InMemoryCloudStorage>();
    makers_.setMaker(CloudTransportKind::BaiduPan,
                     [baiduStorage] { return std::make_unique<InMemoryCloudBackend>(baiduStorage); });
    const std::pair<const char*, InMemoryCloudStorage*> cases[] = {
        {"webdav", davStorage_.get()}, {"baidu", baiduStorage.get()}, {"s3", s3Storage_.get()},
        {"ftp", s3Storage_.get()},     {"", s3Storage_.get()},        {"WebDAV", s3Storage_.get()},
    };
    for (const auto& [type, storage] : cases) {
        const int before = storage->backendsMade;
        EXPECT_NE(createCloudBackend(makers_, CloudCredential(QString::fromLatin1(type), Json::object())),
                  nullptr);
        EXPECT_EQ(storage->backendsMade, before + 1) << type;
    }

    for (const char* type : {"webdav", "baidu", "s3"}) {
        std::unique_ptr<CloudBackend> unavailable = createCloudBackend(
            CloudBackendMakers(), CloudCredential(QString::fromLatin1(type), Json::object()));
        ASSERT_NE(unavailable, nullptr);
        EXPECT_THROW(runTask(unavailable->init(dav(), u"/TvContent"_s)), UserFacingError) << type;
        EXPECT_THROW(runTask(unavailable->listFiles(u"articles"_s)), UserFacingError) << type;
        EXPECT_FALSE(runTask(unavailable->testConnection())) << type;
    }
}

TEST_F(CloudConnectionTest, NoSecretReachesTheLogOrThePreferences)
{
    davStorage_->reachable = false;
    test(makers_, webdavForm_, dav());
    s3Storage_->writable = false;
    test(makers_, s3Form_, s3());
    test(makers_, s3Form_, s3("https://oss.example.com:port"));
    int carelessDisposed = 0;
    CloudBackendMakers careless;
    careless.setMaker(CloudTransportKind::WebDav,
                      [&carelessDisposed] { return std::make_unique<CarelessBackend>(carelessDisposed); });
    test(careless, webdavForm_, dav());
    UnifiedLog::waitForWritesForTesting();

    const std::optional<QString> logDir = UnifiedLog::logDirPath();
    ASSERT_TRUE(logDir);
    QStringList files{Preferences::defaultFilePath()};
    QDirIterator logFiles(*logDir, QDir::Files, QDirIterator::Subdirectories);
    while (logFiles.hasNext())
        files.append(logFiles.next());
    QByteArray everything;
    for (const QString& path : files) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            everything += file.readAll();
    }
    EXPECT_TRUE(everything.contains("连接测试失败")) << "the failures were logged";
    for (const QString& secret : {kDavPassword, kS3Secret, u"token=abc"_s})
        EXPECT_FALSE(everything.contains(secret.toUtf8())) << secret.toStdString();
}
