#include "account/src/cloud/transport/s3_backend.h"
#include "account/src/utils/clock.h"
#include "tests/account/cloud/dav_fault_proxy.h"
#include "tests/account/cloud/s3rver_peer.h"
#include "tests/account/cloud/sync_convergence_suite.h"
#include "tests/account/cloud/sync_test_device.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const bool kS3rverContract = registerCloudBackendContract("S3BackendContract", openS3rverContractPeer);
const bool kS3rverConvergence = registerSyncConvergenceSuite("S3SyncConvergence", openS3rverContractPeer);

class S3rverBackendTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(peer_.startError().isEmpty()) << peer_.startError().toStdString(); }

    std::unique_ptr<S3Backend> openBackend(const CloudCredential& credential)
    {
        auto backend = std::make_unique<S3Backend>(peer_.network(), Clock::system());
        runTask(backend->init(credential, u"/TvContent"_s));
        return backend;
    }

    S3rverPeer peer_;
};

std::string failureText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

// The emulator really checks signatures: with a wrong secret every request is refused, and the
// failure names the status but none of the secrets.
TEST_F(S3rverBackendTest, RefusesARequestSignedWithAWrongSecret)
{
    auto wrong = openBackend(peer_.credential(u"not-the-SECRET"_s));
    const std::string text = failureText([&] { runTask(wrong->uploadBytes("x", u"articles/1.json"_s)); });
    EXPECT_NE(text.find("HTTP 403"), std::string::npos) << text;
    EXPECT_EQ(text.find("not-the-SECRET"), std::string::npos) << text;
    EXPECT_EQ(text.find("Signature="), std::string::npos) << text;
    EXPECT_FALSE(runTask(wrong->testConnection()));

    auto right = openBackend(peer_.credential());
    EXPECT_TRUE(runTask(right->testConnection()));
}

// Keys the canonical encoding must get right on the wire as well as in the signature: the
// characters that a looser encoding leaves bare, Chinese, blanks and "&".
TEST_F(S3rverBackendTest, KeepsKeysWithAwkwardCharactersThroughUploadListingAndDownload)
{
    auto backend = openBackend(peer_.credential());
    const QStringList names{u"img(1).png"_s,
                            u"a!b*c'd.json"_s,
                            u"读书 笔记.md"_s,
                            u"x&y=z+1.json"_s,
                            u"tilde~under_score-dot.json"_s,
                            u"x%2Fy.png"_s,
                            u"a#b?c%20d.png"_s};
    for (const QString& name : names) {
        const QByteArray bytes = name.toUtf8();
        const std::optional<QString> etag = runTask(backend->uploadBytes(bytes, u"odd/"_s + name));
        ASSERT_TRUE(etag.has_value()) << name.toStdString();
        EXPECT_FALSE(etag->contains(u'"'));
        EXPECT_EQ(runTask(backend->downloadBytes(u"odd/"_s + name)), bytes) << name.toStdString();
    }
    QStringList listed;
    for (const CloudFile& file : runTask(backend->listFiles(u"odd"_s)))
        listed.append(file.name);
    listed.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(listed, expected);
}

// A network's sign-in page answering in the storage's place takes no upload: a PUT answered 200
// with a page (no ETag of the bytes) is read back, and a page or a missing object fails it.
TEST_F(S3rverBackendTest, AnUploadTheStorageDoesNotHoldFails)
{
    const QUrl upstream(peer_.endpoint());
    struct Case {
        QByteArray method;
        DavFault fault;
    };
    for (const Case& one : {Case{"PUT", DavFault::SignInPage}, Case{"", DavFault::SignInPage},
                            Case{"", DavFault::RedirectToSignIn}}) {
        SCOPED_TRACE(one.method.toStdString() + std::to_string(int(one.fault)));
        DavFaultProxy proxy(upstream, [&one](const RawHttpRequest& request, int) {
            return one.method.isEmpty() || request.method == one.method ? one.fault : DavFault::None;
        });
        Json fields = peer_.credential().fields();
        fields["endpoint"] = proxy.urlFor(upstream).toStdString();
        auto backend = openBackend(CloudCredential(u"s3"_s, fields));
        // Refused as a page that is not the storage's, or as a write the storage does not hold.
        EXPECT_THROW(runTask(backend->uploadBytes("picture", u"content/1/images/01.png"_s)), std::exception);
    }
    auto direct = openBackend(peer_.credential());
    EXPECT_THROW(runTask(direct->downloadBytes(u"content/1/images/01.png"_s)), HttpFailure);
    const std::optional<QString> etag = runTask(direct->uploadBytes("picture", u"content/1/images/01.png"_s));
    EXPECT_EQ(etag,
              QString::fromLatin1(QCryptographicHash::hash("picture", QCryptographicHash::Md5).toHex()));
}

// A listing holds the files directly in the folder only: not nested keys, not a sibling folder
// whose name begins with the folder's name.
TEST_F(S3rverBackendTest, ListsOnlyTheFilesDirectlyInTheFolder)
{
    auto backend = openBackend(peer_.credential());
    for (const QString& path :
         {u"articles/1.json"_s, u"articles/2.json"_s, u"articles/deep/3.json"_s, u"articles-old/4.json"_s})
        runTask(backend->uploadBytes("{}", path));
    QStringList listed;
    for (const CloudFile& file : runTask(backend->listFiles(u"articles"_s))) {
        listed.append(file.name);
        EXPECT_TRUE(file.mtime.has_value());
        EXPECT_TRUE(file.etag.has_value());
    }
    listed.sort();
    EXPECT_EQ(listed, (QStringList{u"1.json"_s, u"2.json"_s}));
}

// The folders right below a folder, the way the file sync asks which articles have their texts
// stored; a deleted file is gone, and deleting one that is not there is no failure.
TEST_F(S3rverBackendTest, ListsFolderNamesAndDeletesFiles)
{
    auto backend = openBackend(peer_.credential());
    for (const QString& path :
         {u"content/a1/content.md"_s, u"content/a1/images/1.png"_s, u"content/b2/content.md"_s,
          u"content/loose.md"_s, u"contents/c3/content.md"_s})
        runTask(backend->uploadBytes("x", path));
    std::optional<QStringList> folders = runTask(backend->listFolderNames(u"content"_s));
    ASSERT_TRUE(folders);
    folders->sort();
    EXPECT_EQ(*folders, (QStringList{u"a1"_s, u"b2"_s}));

    runTask(backend->deleteFile(u"content/b2/content.md"_s));
    runTask(backend->deleteFile(u"content/b2/never-there.md"_s));
    EXPECT_EQ(runTask(backend->listFolderNames(u"content"_s)), QStringList{u"a1"_s});
}

// The ETag an upload returns is the one the listing shows, so the run right after a push finds
// nothing to move: one listing request and no download.
TEST(S3rverSync, ARunRightAfterAPushOnlyLists)
{
    TempHome home;
    FakeClock clock;
    const CloudContractPeer peer = openS3rverContractPeer();
    auto plan = std::make_shared<CloudFaultPlan>();
    QList<QByteArray> methods;
    plan->beforeRequest = [&methods](const CloudRequest& request) {
        methods.append(request.method);
    };
    SyncTestDevice device(home.makeFolder(u"device"_s), peer, plan, clock);
    device.makeEngine(u"/lumora-sync/after-push"_s);
    device.store.put(u"r1"_s, u"一"_s, u"2026-01-15T10:00:00.000"_s);
    device.store.put(u"r2"_s, u"二"_s, u"2026-01-15T10:00:01.000"_s);

    const SyncResult push = device.sync();
    ASSERT_FALSE(push.error.has_value()) << push.error->toStdString();
    EXPECT_EQ(push.pushed, 2);

    methods.clear();
    const SyncResult again = device.sync();
    EXPECT_FALSE(again.error.has_value());
    EXPECT_EQ(again.pulled, 0);
    EXPECT_EQ(again.pushed, 0);
    EXPECT_EQ(methods, (QList<QByteArray>{"LIST"}));
    runTask(device.engine->dispose());
}
