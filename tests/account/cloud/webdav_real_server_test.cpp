#include "account/src/cloud/transport/webdav_backend.h"
#include "account/src/utils/clock.h"
#include "tests/account/cloud/cloud_backend_contract.h"
#include "tests/account/cloud/dav_fault_proxy.h"
#include "tests/account/cloud/dav_test_server.h"
#include "tests/account/cloud/sync_convergence_suite.h"
#include "tests/account/cloud/sync_test_device.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QNetworkAccessManager>
#include <QUuid>
#include <gtest/gtest.h>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// One server of each kind per test binary, started by the first case that needs it and stopped
// after the last case (while the application object still lives).
class DavServers : public testing::Environment {
public:
    // Null when its program is missing; `whyMissing` then says which one.
    DavTestServer* server(DavTestServer::Kind kind, QString* whyMissing)
    {
        if (!servers_.contains(kind) && !missing_.contains(kind)) {
            QString why;
            if (std::unique_ptr<DavTestServer> started = DavTestServer::start(kind, &why))
                servers_[kind] = std::move(started);
            else
                missing_[kind] = why;
        }
        if (missing_.contains(kind)) {
            *whyMissing = missing_[kind];
            return nullptr;
        }
        return servers_[kind].get();
    }

    void TearDown() override { servers_.clear(); }

private:
    std::map<DavTestServer::Kind, std::unique_ptr<DavTestServer>> servers_;
    std::map<DavTestServer::Kind, QString> missing_;
};

DavServers* const kDavServers = static_cast<DavServers*>(testing::AddGlobalTestEnvironment(new DavServers));

DavTestServer* sharedDavServer(DavTestServer::Kind kind, QString* whyMissing)
{
    return kDavServers->server(kind, whyMissing);
}

QNetworkAccessManager& sharedNetwork()
{
    // Made once and kept to the end of the process: transports of every case share it.
    static auto* network = new QNetworkAccessManager;
    return *network;
}

CloudCredential credentialOf(const DavTestServer& server, const QString& password)
{
    return CloudCredential(u"webdav"_s, Json{{"serverUrl", server.serverUrl().toStdString()},
                                             {"username", server.username().toStdString()},
                                             {"password", password.toStdString()}});
}

// A peer on the shared server of `kind`; the case is skipped (with why) when it is not installed.
CloudContractPeerOpener davPeer(DavTestServer::Kind kind)
{
    return [kind] {
        QString whyMissing;
        DavTestServer* server = sharedDavServer(kind, &whyMissing);
        if (server == nullptr) {
            [&] {
                GTEST_SKIP() << whyMissing.toStdString();
            }();
            return CloudContractPeer{CloudCredential(u"webdav"_s, Json::object()), [] {
                                         return nullptr;
                                     }};
        }
        return CloudContractPeer{credentialOf(*server, server->password()), [] {
                                     return std::make_unique<WebDavBackend>(sharedNetwork(), Clock::system());
                                 }};
    };
}

const bool kApacheContract =
    registerCloudBackendContract("WebDavApacheContract", davPeer(DavTestServer::Kind::Apache));
const bool kRcloneContract =
    registerCloudBackendContract("WebDavRcloneContract", davPeer(DavTestServer::Kind::Rclone));
const bool kApacheConvergence =
    registerSyncConvergenceSuite("WebDavApacheConvergence", davPeer(DavTestServer::Kind::Apache));
const bool kRcloneConvergence =
    registerSyncConvergenceSuite("WebDavRcloneConvergence", davPeer(DavTestServer::Kind::Rclone));

// Apache behind the fault proxy: now and then a 503 or a dropped connection on a request the
// transport retries (listing, download, upload), never three in a row, so the retries get through
// and the engine must end the same as without them. (A 429 is a reply, handed to the engine; a cut
// listing fails the run: both have their own case below.)
CloudContractPeer faultyApachePeer()
{
    CloudContractPeer peer = davPeer(DavTestServer::Kind::Apache)();
    const QUrl upstream(peer.credential["serverUrl"].value_or(QString()));
    if (upstream.isEmpty())
        return peer;
    auto proxy = std::make_shared<DavFaultProxy>(upstream, [](const RawHttpRequest& request, int number) {
        const bool retried = request.method == "GET" || request.method == "PUT" ||
                             (request.method == "PROPFIND" && request.headers.value("depth") == "1");
        if (retried && number % 11 == 0)
            return DavFault::ServiceUnavailable;
        if (retried && number % 17 == 0)
            return DavFault::Drop;
        return DavFault::None;
    });
    Json fields = peer.credential.fields();
    fields["serverUrl"] = proxy->urlFor(upstream).toStdString();
    return CloudContractPeer{CloudCredential(u"webdav"_s, fields), [proxy, make = peer.makeBackend] {
                                 return make();
                             }};
}

const bool kFaultyApacheConvergence =
    registerSyncConvergenceSuite("WebDavApacheFaultProxyConvergence", faultyApachePeer, 4);

class WebDavApacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        QString whyMissing;
        server_ = sharedDavServer(DavTestServer::Kind::Apache, &whyMissing);
        if (server_ == nullptr)
            GTEST_SKIP() << whyMissing.toStdString();
        workDir_ = u"/lumora-apache/"_s + QUuid::createUuid().toString(QUuid::Id128);
    }

    // The request lines Apache logged for this case's folder since `from`.
    QStringList requestsSince(qsizetype from) const
    {
        QStringList lines = server_->accessLog().mid(from);
        lines.removeIf([&](const QString& line) { return !line.contains(workDir_); });
        return lines;
    }

    DavTestServer* server_ = nullptr;
    QString workDir_;
    FakeClock clock_;
    TempHome home_;
};

TEST_F(WebDavApacheTest, RunRightAfterAPushMovesNothingAndListsOnce)
{
    const CloudContractPeer peer{credentialOf(*server_, server_->password()), [] {
                                     return std::make_unique<WebDavBackend>(sharedNetwork(), Clock::system());
                                 }};
    SyncTestDevice device(home_.makeFolder(u"device"_s), peer, std::make_shared<CloudFaultPlan>(), clock_);
    device.makeEngine(workDir_);
    device.store.put(u"r1"_s, u"第一条"_s, u"2026-01-15T10:00:00.000Z"_s);
    device.store.put(u"r2"_s, u"第二条"_s, u"2026-01-15T10:00:01.000Z"_s);
    ASSERT_EQ(device.sync().pushed, 2);

    const qsizetype before = server_->accessLog().size();
    const SyncResult second = device.sync();
    EXPECT_EQ(second.pushed + second.pulled, 0);
    const QStringList lines = requestsSince(before);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"PROPFIND "_s)) << lines[0].toStdString();
}

TEST_F(WebDavApacheTest, WrongPasswordFailsTheListingInsteadOfShowingAnEmptyFolder)
{
    WebDavBackend backend(sharedNetwork(), Clock::system());
    const CloudCredential wrong = credentialOf(*server_, u"not-the-password"_s);
    runTask(backend.init(wrong, workDir_));
    try {
        runTask(backend.listFiles(u"articles"_s));
        ADD_FAILURE() << "a wrong password listed a folder";
    } catch (const std::exception& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"HTTP 401"_s)) << error.what();
    }
    EXPECT_FALSE(runTask(backend.testConnection()));
}

TEST_F(WebDavApacheTest, PassingFaultsAreRetriedAndACutListingIsNeverTakenForTheFolder)
{
    WebDavBackend direct(sharedNetwork(), Clock::system());
    const CloudCredential credential = credentialOf(*server_, server_->password());
    runTask(direct.init(credential, workDir_));
    for (const QString& name : {u"1.json"_s, u"2.json"_s})
        runTask(direct.uploadBytes("{}", u"articles/"_s + name));
    const QList<CloudFile> expected = runTask(direct.listFiles(u"articles"_s));
    ASSERT_EQ(expected.size(), 2);

    const QUrl upstream(server_->serverUrl());
    for (const DavFault fault : {DavFault::ServiceUnavailable, DavFault::Drop}) {
        SCOPED_TRACE(int(fault));
        DavFaultProxy proxy(upstream, [fault](const RawHttpRequest&, int number) {
            return number == 1 ? fault : DavFault::None;
        });
        Json fields = credential.fields();
        fields["serverUrl"] = proxy.urlFor(upstream).toStdString();
        WebDavBackend backend(sharedNetwork(), Clock::system());
        runTask(backend.init(CloudCredential(u"webdav"_s, fields), workDir_));
        EXPECT_EQ(runTask(backend.listFiles(u"articles"_s)), expected);
        EXPECT_EQ(proxy.requestCount(), 2);
    }

    // A rate limit reaches the engine with its status; a cut listing is never taken for the folder.
    for (const DavFault fault : {DavFault::TooManyRequests, DavFault::CutReply}) {
        SCOPED_TRACE(int(fault));
        DavFaultProxy proxy(upstream, [fault](const RawHttpRequest&, int) { return fault; });
        Json fields = credential.fields();
        fields["serverUrl"] = proxy.urlFor(upstream).toStdString();
        WebDavBackend backend(sharedNetwork(), Clock::system());
        runTask(backend.init(CloudCredential(u"webdav"_s, fields), workDir_));
        try {
            const QList<CloudFile> listed = runTask(backend.listFiles(u"articles"_s));
            ADD_FAILURE() << "a faulty listing gave " << listed.size() << " files";
        } catch (const std::exception& error) {
            const QString text = QString::fromUtf8(error.what());
            if (fault == DavFault::TooManyRequests) {
                EXPECT_TRUE(text.contains(u"HTTP 429"_s)) << error.what();
            }
            EXPECT_FALSE(text.contains(server_->password())) << error.what();
        }
    }
}

// A network's sign-in page answering in the server's place (200 with a page, a 302 to one) takes
// no upload: the write fails, whatever the page said, and the server holds nothing; through the
// server itself the same write lands.
TEST_F(WebDavApacheTest, AnUploadTheServerDoesNotHoldFails)
{
    const QUrl upstream(server_->serverUrl());
    const CloudCredential credential = credentialOf(*server_, server_->password());
    for (const DavFault page : {DavFault::SignInPage, DavFault::RedirectToSignIn}) {
        SCOPED_TRACE(int(page));
        DavFaultProxy proxy(upstream, [page](const RawHttpRequest& request, int) {
            return request.method == "MKCOL" ? DavFault::None : page;
        });
        Json fields = credential.fields();
        fields["serverUrl"] = proxy.urlFor(upstream).toStdString();
        WebDavBackend backend(sharedNetwork(), Clock::system());
        runTask(backend.init(CloudCredential(u"webdav"_s, fields), workDir_));
        EXPECT_THROW(runTask(backend.uploadBytes("\x89PNG picture", u"content/1/images/01.png"_s)),
                     std::exception);
        if (page == DavFault::SignInPage) {
            EXPECT_THROW(runTask(backend.uploadBytes("\x89PNG picture", u"content/1/images/01.png"_s)),
                         StoredBytesMismatch);
        }
    }
    WebDavBackend direct(sharedNetwork(), Clock::system());
    runTask(direct.init(credential, workDir_));
    EXPECT_THROW(runTask(direct.downloadBytes(u"content/1/images/01.png"_s)), HttpFailure);
    runTask(direct.uploadBytes("\x89PNG picture", u"content/1/images/01.png"_s));
    EXPECT_EQ(runTask(direct.downloadBytes(u"content/1/images/01.png"_s)), QByteArray("\x89PNG picture"));
}

// Names a URL would read as a fragment, a query or an escape are files of their own on both
// servers: each lands under its own name, lists as it is and reads back its own bytes; a folder
// lists its sub-folders, and a deleted file (or one never there) is gone.
TEST(WebDavServers, OddFileNamesStayApartAndFilesAndFoldersCanBeRemoved)
{
    for (const DavTestServer::Kind kind : {DavTestServer::Kind::Apache, DavTestServer::Kind::Rclone}) {
        SCOPED_TRACE(int(kind));
        QString whyMissing;
        DavTestServer* server = sharedDavServer(kind, &whyMissing);
        if (server == nullptr)
            GTEST_SKIP() << whyMissing.toStdString();
        WebDavBackend backend(sharedNetwork(), Clock::system());
        runTask(backend.init(credentialOf(*server, server->password()),
                             u"/lumora-names/"_s + QUuid::createUuid().toString(QUuid::Id128)));
        const QStringList names{u"a#b.png"_s, u"a"_s,          u"x?y.png"_s,   u"x"_s,      u"a%20b.png"_s,
                                u"a b.png"_s, u"读 书%.png"_s, u"x%2Fy.png"_s, u"a+b.png"_s};
        for (const QString& name : names)
            runTask(backend.uploadBytes(name.toUtf8(), u"content/1/images/"_s + name));
        QStringList listed;
        for (const CloudFile& file : runTask(backend.listFiles(u"content/1/images"_s)))
            listed.append(file.name);
        listed.sort();
        QStringList expected = names;
        expected.sort();
        EXPECT_EQ(listed, expected);
        for (const QString& name : names)
            EXPECT_EQ(runTask(backend.downloadBytes(u"content/1/images/"_s + name)), name.toUtf8());

        runTask(backend.uploadBytes("t", u"content/2/content.md"_s));
        std::optional<QStringList> folders = runTask(backend.listFolderNames(u"content"_s));
        ASSERT_TRUE(folders);
        folders->sort();
        EXPECT_EQ(*folders, (QStringList{u"1"_s, u"2"_s}));

        runTask(backend.deleteFile(u"content/1/images/a#b.png"_s));
        runTask(backend.deleteFile(u"content/1/images/never-there.png"_s));
        QStringList left;
        for (const CloudFile& file : runTask(backend.listFiles(u"content/1/images"_s)))
            left.append(file.name);
        EXPECT_FALSE(left.contains(u"a#b.png"_s));
        EXPECT_EQ(left.size(), names.size() - 1);
        EXPECT_EQ(runTask(backend.downloadBytes(u"content/1/images/a"_s)), QByteArray("a"));
        runTask(backend.deleteFile(u"content/1/"_s));
        EXPECT_EQ(runTask(backend.listFolderNames(u"content"_s)), QStringList{u"2"_s});
    }
}

} // namespace
