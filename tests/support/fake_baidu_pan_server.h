#pragma once

#include "account/src/cloud/transport/baidu_pan_endpoints.h"
#include "account/src/services/cloud_credential.h"
#include "tests/support/fake_http_server.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class Clock;

// The parts of the fake that a test can script or count.
enum class FakeBaiduEndpoint { List, FileMetas, Download, Upload, Create, Delete, Refresh };

// A reply given in place of the fake's own behaviour.
struct FakeBaiduReply {
    int status = 200;
    std::string body;
};

// The Baidu Pan REST subset the transport speaks, and the maker's token refresh, on one loopback
// port: listing with start/limit (errno -9 for a missing folder), file information with a download
// link that redirects once to the content, multipart upload with the part "file" (parent folders
// made), folder creation (errno 0, -8 when it exists), deletion, and "/oauth/baidu/refresh". Access
// tokens are checked on every call (errno -6 in a 403 body when unknown, expired or revoked); each
// refresh token works once. Version times are whole seconds of `clock`, plus the seconds each write
// adds (setSecondsPerWrite). Handlers run on the server's thread; `clock` is read there.
class FakeBaiduPanServer {
public:
    explicit FakeBaiduPanServer(const Clock& clock);

    // Every address on this fake, the download host 127.0.0.1 and the sandbox "/apps/lumora-test".
    BaiduPanEndpoints endpoints() const;
    QString baseUrl() const;

    // A fresh token pair the fake accepts, as a "baidu" credential expiring `expiresInSeconds`
    // from now, with the extra fields given.
    CloudCredential issueCredential(qint64 expiresInSeconds = 30LL * 86400,
                                    Json extraFields = Json::object());
    // What a refresh answers for `expires_in`; none leaves the member out.
    void setRefreshExpiresIn(std::optional<qint64> seconds);
    // Every access token issued so far is refused from now on.
    void revokeAccessTokens();
    // Every `every`-th call of the listing and file information is answered 403 errno 31045 once.
    void setAuthErrorEvery(int every);
    void setSecondsPerWrite(qint64 seconds);
    // The next `count` calls of `endpoint` get `reply`.
    void script(FakeBaiduEndpoint endpoint, FakeBaiduReply reply, int count = 1);

    // Puts `count` files named 0.json … directly in `folder` (an absolute path).
    void addFiles(const std::string& folder, int count);
    bool hasFile(const std::string& path) const;
    std::optional<QByteArray> contentOf(const std::string& path) const;
    std::optional<std::string> fsIdOf(const std::string& path) const;

    // Every access and refresh token the fake ever handed out.
    QStringList issuedSecrets() const;
    int countOf(FakeBaiduEndpoint endpoint) const;
    // Uploads and added files so far.
    int writes() const { return writes_.load(); }
    std::vector<RecordedRequest> requests() const { return http_.requests(); }
    void clearRequests() { http_.clearRequests(); }

private:
    struct StoredFile {
        QByteArray bytes;
        std::string fsId;
        qint64 mtime = 0;
    };
    struct AccessToken {
        qint64 expiresAtMs = 0;
        bool revoked = false;
    };

    void routeApi();
    void routeFiles();
    void routeRefresh();
    // Counts the call; a scripted reply or a storm answer when one is due.
    std::optional<FakeBaiduReply> admit(FakeBaiduEndpoint endpoint);
    bool acceptsToken(const std::string& token) const;
    std::pair<std::string, std::string> issuePair(qint64 expiresInSeconds);
    qint64 stampWrite();
    void makeFolders(const std::string& path);

    const Clock& clock_;
    FakeHttpServer http_;
    mutable std::mutex mutex_;
    std::map<std::string, StoredFile> files_;
    std::set<std::string> folders_;
    std::map<std::string, AccessToken> accessTokens_;
    std::set<std::string> liveRefreshTokens_;
    QStringList issued_;
    std::optional<qint64> refreshExpiresIn_ = 30LL * 86400;
    std::map<FakeBaiduEndpoint, std::deque<FakeBaiduReply>> scripted_;
    std::map<FakeBaiduEndpoint, int> counts_;
    int authErrorEvery_ = 0;
    int stormCounter_ = 0;
    qint64 secondsPerWrite_ = 0;
    qint64 extraSeconds_ = 0;
    std::atomic<int> writes_ = 0;
    long long nextFsId_ = 100000;
    int nextToken_ = 1;
};
