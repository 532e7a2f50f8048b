#include "tests/support/fake_baidu_pan_server.h"

#include "account/src/utils/clock.h"

#include <httplib.h>

using namespace Qt::StringLiterals;

namespace {

const std::string kFakeBaiduUserAgent = "pan.baidu.com";
const char* const kFakeBaiduJson = "application/json";

// The status stays 200 unless a caller passes another one, so a failure such as a missing folder
// shows solely in the errno of the body.
void answerJson(httplib::Response& response, const Json& body, int status = 200)
{
    response.status = status;
    response.set_content(body.dump(), kFakeBaiduJson);
}

// "/a/b" gives "/a", while "/a" and a path without a slash give "/". The root is its own parent,
// which loops and listings have to allow for.
std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// "/a//" becomes "/a". The size check keeps "/" from shrinking to an empty path.
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

FakeBaiduPanServer::FakeBaiduPanServer(const Clock& clock)
    : clock_(clock)
{
    // makeFolders stops before the root and so never adds it; without this entry, listing "/"
    // would answer errno -9.
    folders_.insert("/");
    routeApi();
    routeFiles();
    routeRefresh();
}

// The three base addresses are the same server, and the routes tell the calls apart by path. The
// agent is the constant that the gate compares against exactly.
BaiduPanEndpoints FakeBaiduPanServer::endpoints() const
{
    return BaiduPanEndpoints{.apiBaseUrl = baseUrl(),
                             .uploadBaseUrl = baseUrl(),
                             .tokenServerUrl = baseUrl(),
                             .userAgent = QByteArray::fromStdString(kFakeBaiduUserAgent),
                             .defaultSandboxRoot = u"/apps/lumora-test"_s,
                             .downloadHosts = {u"127.0.0.1"_s}};
}

QString FakeBaiduPanServer::baseUrl() const
{
    return http_.url().toString();
}

// The credential holds a pair this server accepts, with expiresAt as milliseconds in text form.
// extraFields goes in last, so a key such as "expiresAt" there replaces the generated value while
// the server's own record of the token stays as issued.
CloudCredential FakeBaiduPanServer::issueCredential(qint64 expiresInSeconds, Json extraFields)
{
    const auto [access, refresh] = issuePair(expiresInSeconds);
    Json fields{{"accessToken", access},
                {"refreshToken", refresh},
                {"expiresAt", std::to_string(clock_.nowMs() + expiresInSeconds * 1000)}};
    for (const auto& [key, value] : extraFields.items())
        fields[key] = value;
    return CloudCredential(u"baidu"_s, std::move(fields));
}

// Locks mutex_ itself, so callers must not hold it. Zero or negative seconds give an access token
// that is already expired.
std::pair<std::string, std::string> FakeBaiduPanServer::issuePair(qint64 expiresInSeconds)
{
    std::lock_guard lock(mutex_);
    const int n = nextToken_++;
    const std::string access = "AT-baidu-" + std::to_string(n) + "-x9Qk";
    // The characters +, /, = and & need percent-encoding in a query. Sent raw, the & would cut the
    // value short and the token would not be found among the live ones.
    const std::string refresh = "RT-baidu-" + std::to_string(n) + "+/=&zP";
    accessTokens_[access] = {clock_.nowMs() + expiresInSeconds * 1000, false};
    liveRefreshTokens_.insert(refresh);
    // Both tokens stay in this list after they expire, are revoked or are spent, so issuedSecrets
    // covers the whole life of the server.
    issued_ << QString::fromStdString(access) << QString::fromStdString(refresh);
    return {access, refresh};
}

// With no value, the refresh reply leaves out expires_in and the new token lives 30 days on the
// server side.
void FakeBaiduPanServer::setRefreshExpiresIn(std::optional<qint64> seconds)
{
    std::lock_guard lock(mutex_);
    refreshExpiresIn_ = seconds;
}

// Touches the access tokens issued so far. Refresh tokens stay live, so a client can still recover
// by refreshing, and the pair it gets then is accepted.
void FakeBaiduPanServer::revokeAccessTokens()
{
    std::lock_guard lock(mutex_);
    for (auto& [token, state] : accessTokens_)
        state.revoked = true;
}

// Zero or less turns the periodic error off.
void FakeBaiduPanServer::setAuthErrorEvery(int every)
{
    std::lock_guard lock(mutex_);
    authErrorEvery_ = every;
}

void FakeBaiduPanServer::setSecondsPerWrite(qint64 seconds)
{
    std::lock_guard lock(mutex_);
    secondsPerWrite_ = seconds;
}

// Queues `count` copies behind replies already waiting for this endpoint; each admitted call uses
// up one.
void FakeBaiduPanServer::script(FakeBaiduEndpoint endpoint, FakeBaiduReply reply, int count)
{
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count; ++i)
        scripted_[endpoint].push_back(reply);
}

// Creates 0.json, 1.json and so on, each holding "{}". The batch counts as one write, so its files
// share one mtime. `folder` must come without a trailing slash: "/a/" would store "/a//0.json",
// which a listing of "/a" does not find. A second call for the same folder replaces the same names
// under new ids.
void FakeBaiduPanServer::addFiles(const std::string& folder, int count)
{
    std::lock_guard lock(mutex_);
    makeFolders(folder);
    const qint64 mtime = stampWrite();
    for (int i = 0; i < count; ++i)
        files_[folder + "/" + std::to_string(i) + ".json"] = {"{}", std::to_string(nextFsId_++), mtime};
}

bool FakeBaiduPanServer::hasFile(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    return files_.contains(path);
}

std::optional<QByteArray> FakeBaiduPanServer::contentOf(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    return found == files_.end() ? std::nullopt : std::optional(found->second.bytes);
}

std::optional<std::string> FakeBaiduPanServer::fsIdOf(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    return found == files_.end() ? std::nullopt : std::optional(found->second.fsId);
}

QStringList FakeBaiduPanServer::issuedSecrets() const
{
    std::lock_guard lock(mutex_);
    return issued_;
}

int FakeBaiduPanServer::countOf(FakeBaiduEndpoint endpoint) const
{
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(endpoint);
    return found == counts_.end() ? 0 : found->second;
}

// An empty result means the call goes on to its normal handling. Locks mutex_ itself, so a handler
// calls it before taking the lock.
std::optional<FakeBaiduReply> FakeBaiduPanServer::admit(FakeBaiduEndpoint endpoint)
{
    std::lock_guard lock(mutex_);
    // Counted before anything can refuse the call, so countOf includes scripted errors and calls
    // later turned down for their agent or token.
    ++counts_[endpoint];
    std::deque<FakeBaiduReply>& queue = scripted_[endpoint];
    if (!queue.empty()) {
        FakeBaiduReply reply = queue.front();
        queue.pop_front();
        return reply;
    }
    const bool stormed = endpoint == FakeBaiduEndpoint::List || endpoint == FakeBaiduEndpoint::FileMetas;
    // Listings and file information share one counter: with 3, the third, sixth and ninth of them
    // together fail. Scripted replies return earlier and do not advance it, nor do calls made
    // while the setting is off.
    if (stormed && authErrorEvery_ > 0 && ++stormCounter_ % authErrorEvery_ == 0)
        return FakeBaiduReply{403, R"({"errno":31045,"errmsg":"access token invalid"})"};
    return std::nullopt;
}

bool FakeBaiduPanServer::acceptsToken(const std::string& token) const
{
    std::lock_guard lock(mutex_);
    const auto found = accessTokens_.find(token);
    // A token is already refused at the exact millisecond of its expiry.
    return found != accessTokens_.end() && !found->second.revoked &&
           clock_.nowMs() < found->second.expiresAtMs;
}

// The caller holds mutex_. The extra seconds add up over writes: with 5 per write and a clock
// standing still, each stamp is 5 seconds after the last. Setting the step back to 0 keeps what
// has accumulated.
qint64 FakeBaiduPanServer::stampWrite()
{
    ++writes_;
    extraSeconds_ += secondsPerWrite_;
    return clock_.nowMs() / 1000 + extraSeconds_;
}

// The caller holds mutex_. Walks upwards, so "/a/b/c" adds "/a/b/c", "/a/b" and "/a"; folders
// already present are left as they are.
void FakeBaiduPanServer::makeFolders(const std::string& path)
{
    for (std::string folder = withoutTrailingSlash(path); folder != "/"; folder = parentOf(folder))
        folders_.insert(folder);
}

void FakeBaiduPanServer::routeApi()
{
    // Answers the call itself when it is scripted, stormed, misses the agent or the token.
    auto gate = [this](FakeBaiduEndpoint endpoint, const httplib::Request& request,
                       httplib::Response& response) {
        // Comes before the agent and token checks, so a scripted reply reaches even a caller whose
        // token is invalid. False means the response is already filled in and the handler must
        // return.
        if (const std::optional<FakeBaiduReply> reply = admit(endpoint)) {
            response.status = reply->status;
            response.set_content(reply->body, kFakeBaiduJson);
            return false;
        }
        if (request.get_header_value("User-Agent") != kFakeBaiduUserAgent) {
            answerJson(response, {{"errno", 2}, {"errmsg", "bad user agent"}}, 400);
            return false;
        }
        if (!acceptsToken(request.get_param_value("access_token"))) {
            answerJson(response, {{"errno", -6}, {"errmsg", "access token invalid"}}, 403);
            return false;
        }
        return true;
    };

    // The handlers outlive this method, so they hold `gate` by copy. In each of them the gate runs
    // before the lock, because admit and acceptsToken lock mutex_ themselves.
    http_.on(
        "GET", "/rest/2.0/xpan/file",
        [this, gate](const httplib::Request& request, httplib::Response& response) {
            if (!gate(FakeBaiduEndpoint::List, request, response))
                return;
            const std::string dir = withoutTrailingSlash(request.get_param_value("dir"));
            const size_t start =
                std::stoul(request.get_param_value("start").empty() ? "0" : request.get_param_value("start"));
            const size_t limit = std::stoul(
                request.get_param_value("limit").empty() ? "1000" : request.get_param_value("limit"));
            std::lock_guard lock(mutex_);
            if (!folders_.contains(dir)) {
                answerJson(response, {{"errno", -9}, {"request_id", 1}});
                return;
            }
            // Folders and files directly inside, by name, as the service orders them.
            std::map<std::string, Json> children;
            for (const std::string& folder : folders_) {
                // The root is its own parent, so without the first test a listing of "/" would
                // contain "/" itself.
                if (folder != "/" && folder != dir && parentOf(folder) == dir)
                    children[folder] = {{"path", folder}, {"fs_id", 7}, {"isdir", 1}, {"server_mtime", 1}};
            }
            for (const auto& [path, file] : files_) {
                if (parentOf(path) == dir)
                    children[path] = {{"path", path},
                                      {"fs_id", std::stoll(file.fsId)},
                                      {"isdir", 0},
                                      {"size", file.bytes.size()},
                                      {"server_mtime", file.mtime}};
            }
            Json list = Json::array();
            size_t index = 0;
            for (const auto& [path, entry] : children) {
                // Pages over the sorted children: start 2 and limit 2 return the third and fourth.
                // A start past the end gives an empty list with errno 0, not an error.
                if (index >= start && index < start + limit)
                    list.push_back(entry);
                ++index;
            }
            answerJson(response, {{"errno", 0}, {"list", list}, {"request_id", 1}});
        });

    http_.on("GET", "/rest/2.0/xpan/multimedia",
             [this, gate](const httplib::Request& request, httplib::Response& response) {
                 if (!gate(FakeBaiduEndpoint::FileMetas, request, response))
                     return;
                 // Parsing without exceptions turns malformed text into a non-array value, which
                 // matches no file and ends in errno 42213.
                 const Json ids = Json::parse(request.get_param_value("fsids"), nullptr, false);
                 std::lock_guard lock(mutex_);
                 Json list = Json::array();
                 for (const auto& [path, file] : files_) {
                     // Looks up the first id of the array alone. dump() writes the number 12 as
                     // 12, equal to the stored text, whereas a JSON string "12" keeps its quotes
                     // and does not match.
                     if (ids.is_array() && !ids.empty() && ids.front().dump() == file.fsId)
                         list.push_back({{"fs_id", std::stoll(file.fsId)},
                                         {"path", path},
                                         {"dlink", baseUrl().toStdString() + "/file/dl?fid=" + file.fsId}});
                 }
                 if (list.empty())
                     answerJson(response, {{"errno", 42213}, {"errmsg", "no such file"}});
                 else
                     answerJson(response, {{"errno", 0}, {"list", list}});
             });

    http_.on("POST", "/rest/2.0/xpan/file",
             [this, gate](const httplib::Request& request, httplib::Response& response) {
                 const std::string method = request.get_param_value("method");
                 // A method other than "create" is counted and handled as a delete.
                 if (!gate(method == "create" ? FakeBaiduEndpoint::Create : FakeBaiduEndpoint::Delete,
                           request, response))
                     return;
                 std::lock_guard lock(mutex_);
                 if (method == "create") {
                     const std::string path = withoutTrailingSlash(request.get_param_value("path"));
                     // Has to be read before makeFolders, after which the folder exists in either
                     // case and the reply would always be -8.
                     const bool exists = folders_.contains(path);
                     makeFolders(path);
                     answerJson(response, {{"errno", exists ? -8 : 0}, {"path", path}});
                     return;
                 }
                 const Json list = Json::parse(request.get_param_value("filelist"), nullptr, false);
                 bool all = list.is_array();
                 // `all` stands last so that erase still runs after an earlier miss: for "/a",
                 // "/missing", "/b" both existing files go and the reply is errno 12. Folders are
                 // not in files_, so naming one counts as a miss, and an empty array succeeds.
                 for (const Json& path : all ? list : Json::array())
                     all = path.is_string() && files_.erase(path.get<std::string>()) > 0 && all;
                 answerJson(response, {{"errno", all ? 0 : 12}, {"info", Json::array()}});
             });

    http_.on("POST", "/rest/2.0/pcs/file",
             [this, gate](const httplib::Request& request, httplib::Response& response) {
                 if (!gate(FakeBaiduEndpoint::Upload, request, response))
                     return;
                 if (request.get_param_value("method") != "upload" ||
                     request.get_param_value("ondup") != "overwrite" || !request.has_file("file")) {
                     answerJson(response, {{"error_code", 31023}, {"error_msg", "param error"}}, 400);
                     return;
                 }
                 const std::string path = request.get_param_value("path");
                 std::lock_guard lock(mutex_);
                 makeFolders(parentOf(path));
                 // Creates the entry when the path is new, recognisable by its empty id. An
                 // overwrite keeps the id, so a download link handed out earlier then serves the
                 // new bytes.
                 StoredFile& file = files_[path];
                 if (file.fsId.empty())
                     file.fsId = std::to_string(nextFsId_++);
                 file.bytes = QByteArray::fromStdString(request.get_file_value("file").content);
                 file.mtime = stampWrite();
                 answerJson(response, {{"fs_id", std::stoll(file.fsId)},
                                       {"path", path},
                                       {"size", file.bytes.size()},
                                       {"mtime", file.mtime},
                                       {"md5", "0"}});
             });
}

void FakeBaiduPanServer::routeFiles()
{
    // The link of the file information: the token checked, then one redirect to the content.
    http_.on("GET", "/file/dl", [this](const httplib::Request& request, httplib::Response& response) {
        if (const std::optional<FakeBaiduReply> reply = admit(FakeBaiduEndpoint::Download)) {
            response.status = reply->status;
            response.set_content(reply->body, kFakeBaiduJson);
            return;
        }
        if (!acceptsToken(request.get_param_value("access_token"))) {
            answerJson(response, {{"errno", -6}}, 403);
            return;
        }
        // The file information link carries no token, so the client adds access_token to it; the
        // redirect passes on the fid alone, and the content route asks for no token.
        response.set_redirect("/file/content?fid=" + request.get_param_value("fid"), 302);
    });
    http_.on("GET", "/file/content", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        // files_ is keyed by path, so the id needs a search. A file deleted after its link was
        // handed out ends in the 404 below.
        for (const auto& [path, file] : files_) {
            if (file.fsId == request.get_param_value("fid")) {
                response.set_content(file.bytes.toStdString(), "application/octet-stream");
                return;
            }
        }
        response.status = 404;
    });
}

void FakeBaiduPanServer::routeRefresh()
{
    http_.on("GET", "/oauth/baidu/refresh",
             [this](const httplib::Request& request, httplib::Response& response) {
                 // A scripted reply returns before the refresh token is spent, so the client can
                 // retry with the same one.
                 if (const std::optional<FakeBaiduReply> reply = admit(FakeBaiduEndpoint::Refresh)) {
                     response.status = reply->status;
                     response.set_content(reply->body, kFakeBaiduJson);
                     return;
                 }
                 const std::string refreshToken = request.get_param_value("refresh_token");
                 std::optional<qint64> expiresIn;
                 {
                     std::lock_guard lock(mutex_);
                     // Erasing checks and spends the token in one step under the lock. A second
                     // request with it gets 401, even when two arrive at once.
                     if (liveRefreshTokens_.erase(refreshToken) == 0) {
                         answerJson(response, {{"success", false}, {"error", "invalid_grant"}}, 401);
                         return;
                     }
                     expiresIn = refreshExpiresIn_;
                 }
                 // Runs after the inner block has released mutex_, since issuePair takes it again.
                 // The default is 30 * 86400 = 2592000 seconds. Older access tokens are not
                 // revoked here.
                 const auto [access, refresh] = issuePair(expiresIn.value_or(30LL * 86400));
                 Json reply{{"success", true}, {"access_token", access}, {"refresh_token", refresh}};
                 if (expiresIn)
                     reply["expires_in"] = *expiresIn;
                 reply["scope"] = "basic netdisk";
                 answerJson(response, reply);
             });
}
