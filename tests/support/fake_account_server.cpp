/*
 * Answers HTTP requests as an in-memory account service with users, sessions, captchas, cloud
 * blobs and feedback. handle records each request, then looks for a scripted reply, next for a
 * served file, and last lets behave pick a handler by method and path. The handlers read form
 * fields and answer through reply, where the outcome is in the code and not in the HTTP status.
 * Server threads and tests share the state behind mutex_: handle and the methods with which tests
 * read or change state lock it, while the handlers and their helpers run with it already held.
 */
#include "tests/support/fake_account_server.h"

#include <QByteArray>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <httplib.h>
#include <random>
#include <thread>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Turns a missing field and a field without a value into the same empty string, so the handlers
// need one check for both.
std::string text(const std::optional<QString>& value)
{
    return value ? value->toStdString() : std::string();
}

std::string randomHex(int length)
{
    // One generator serves all calls and has no lock of its own; the callers here, openSession and
    // saltFor, run with mutex_ held.
    static std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string result;
    for (int i = 0; i < length; ++i)
        result += digits[generator() % 16];
    return result;
}

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

FakeAccountReply FakeAccountReply::envelope(Json code, std::string msg, std::optional<Json> data, int status)
{
    // The code is taken as Json so that a test can send a number or a text. Without data the key
    // is left out altogether and not sent as null.
    Json body{{"code", std::move(code)}, {"msg", std::move(msg)}};
    if (data)
        body["data"] = std::move(*data);
    return FakeAccountReply{status, body.dump(), "application/json", {}, false};
}

FakeAccountReply FakeAccountReply::text(std::string body, int status)
{
    return FakeAccountReply{status, std::move(body), "text/plain; charset=utf-8", {}, false};
}

// The first field of that name wins. A field that was sent without a value gives nullopt just like
// an absent one; hasField tells the two apart.
std::optional<QString> FakeAccountRequest::field(const QString& name) const
{
    for (const auto& [key, value] : fields) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

bool FakeAccountRequest::hasField(const QString& name) const
{
    for (const auto& entry : fields) {
        if (entry.first == name)
            return true;
    }
    return false;
}

// Keeps the order of sending and any duplicates, so a test can compare the exact form.
QStringList FakeAccountRequest::fieldNames() const
{
    QStringList names;
    for (const auto& entry : fields)
        names.append(entry.first);
    return names;
}

FakeAccountServer::FakeAccountServer()
{
    // One handler takes every path for the four methods; the routing happens later in behave, so
    // unknown paths are recorded too.
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    for (const char* method : {"GET", "POST", "PUT", "DELETE"})
        server_.on(method, ".*", handler);
}

QString FakeAccountServer::baseUrl() const
{
    return server_.url(u"/"_s).toString();
}

void FakeAccountServer::handle(const httplib::Request& request, httplib::Response& response)
{
    // One request per connection: a kept-alive connection would hold the server's shutdown for
    // its keep-alive time.
    response.set_header("Connection", "close");
    FakeAccountRequest received{request.method, request.path,
                                request.target, request.get_header_value("Content-Type"),
                                request.body,   decodeForm(QByteArray::fromStdString(request.body))};
    {
        // Recorded before any answer is chosen, so scripted, delayed and dropped requests also
        // show up in requests(). The lock ends with this block because takeScript locks for
        // itself.
        std::lock_guard lock(mutex_);
        requests_.push_back(received);
    }

    if (std::optional<FakeAccountReply> scripted = takeScript(request.method, request.path)) {
        // The delay passes without the mutex, so a slow scripted reply holds up neither other
        // requests nor the test's own calls.
        std::this_thread::sleep_for(scripted->delay);
        response.status = scripted->status;
        if (scripted->dropConnection) {
            // Promises 64 bytes more than the body has and then sends nothing, since the provider
            // returns false at once. For a 10-byte body the client is told 74 bytes and sees the
            // connection end early.
            response.set_content_provider(scripted->body.size() + 64, scripted->contentType,
                                          [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        response.set_content(scripted->body, scripted->contentType);
        return;
    }

    // Held until the answer is written, which covers behave and every handler below it. A handler
    // must not lock again.
    std::lock_guard lock(mutex_);
    // Files are served to GET alone; another method on the same path goes on to behave.
    if (const auto file = files_.find(request.path); request.method == "GET" && file != files_.end()) {
        response.status = 200;
        response.set_content(file->second.second, file->second.first);
        return;
    }
    const Answer answer = behave(received);
    response.status = answer.status;
    response.set_content(answer.body.dump(), "application/json; charset=utf-8");
}

std::optional<FakeAccountReply> FakeAccountServer::takeScript(const std::string& method,
                                                              const std::string& path)
{
    std::lock_guard lock(mutex_);
    const auto key = std::pair(method, path);
    // Queued replies go first, in the order they were added, each used once. An emptied queue
    // stays in the map, hence the check before front(). After that the permanent script answers,
    // as often as it is asked.
    if (auto queued = onceScripts_.find(key); queued != onceScripts_.end() && !queued->second.empty()) {
        FakeAccountReply reply = queued->second.front();
        queued->second.pop_front();
        return reply;
    }
    if (auto permanent = scripts_.find(key); permanent != scripts_.end())
        return permanent->second;
    return std::nullopt;
}

FakeAccountServer::Answer FakeAccountServer::behave(const FakeAccountRequest& request)
{
    const std::string& path = request.path;
    if (request.method == "POST" && path == "/account/login")
        return login(request);
    if (request.method == "POST" && path == "/account/register")
        return registerUser(request);
    if (request.method == "POST" && path == "/captcha/send")
        return sendCaptcha(request);
    if (request.method == "PUT" && path == "/account/modify")
        return modifyPassword(request);
    if (request.method == "PUT" && path == "/account/updateNick")
        return updateNickname(request);
    if (request.method == "POST" && path == "/account/signout")
        return signout(request);
    if (request.method == "POST" && path == "/account/logout")
        return deleteAccount(request);
    if (request.method == "POST" && path == "/app/config")
        return appConfig(request);
    if (request.method == "POST" && path == "/feedback/submit")
        return submitFeedback(request);
    if (request.method == "POST" && path == "/feedback/list")
        return listFeedback(request);
    // The cloud paths are matched without the method, because cloudConfig itself tells reading
    // from writing.
    if (path == "/account/userCloudConfig")
        return cloudConfig(request, true);
    if (path == "/account/cloudConfig")
        return cloudConfig(request, false);
    // GET /account/<e-mail>/<app id>
    const std::string prefix = "/account/";
    if (request.method == "GET" && path.rfind(prefix, 0) == 0) {
        const std::string rest = path.substr(prefix.size());
        const size_t slash = rest.rfind('/');
        if (slash != std::string::npos && slash > 0)
            return emailStatus(
                QUrl::fromPercentEncoding(QByteArray::fromStdString(rest.substr(0, slash))).toStdString());
    }
    return Answer{404, Json{{"code", 404}, {"msg", "not found"}}};
}

FakeAccountServer::Answer FakeAccountServer::reply(int code, const std::string& msg,
                                                   std::optional<Json> data) const
{
    // With codesAsText_ set, 600 goes out as "600", for testing clients that must accept both
    // forms. Refusals also have HTTP status 200, so a client has to read the code.
    Json body{{"code", codesAsText_ ? Json(std::to_string(code)) : Json(code)}, {"msg", msg}};
    if (data)
        body["data"] = std::move(*data);
    return Answer{200, std::move(body)};
}

Json FakeAccountServer::openSession(const std::string& email, const std::string& deviceId)
{
    // The user must exist, since at() throws for an unknown address; login and registerUser make
    // sure of it first.
    const User& user = users_.at(email);
    // The counter makes the id unique, as in s7 followed by eight hex digits. Users, sessions,
    // captchas and feedback draw on the same counter, so ids of one kind may have gaps.
    const std::string objectId = "s" + std::to_string(nextId_++) + randomHex(8);
    const qint64 now = nowMs();
    Json session{{"objectId", objectId},
                 {"userid", user.userid},
                 {"appid", "1011"},
                 {"email", email},
                 {"nickname", user.nickname},
                 {"token", randomHex(32)},
                 {"deviceId", deviceId},
                 {"state", 1},
                 {"encryptionSalt", randomHex(32)},
                 {"createdAt", now},
                 {"updatedAt", now}};
    // The map keeps its own copy, so later changes to the session do not reach the returned value.
    sessions_[objectId] = Session{email, session};
    return session;
}

std::string FakeAccountServer::saltFor(const std::string& userid)
{
    // try_emplace adds an entry only when there is none, so a user's salt is made on first use and
    // stays the same from then on.
    auto [salt, added] = userSalts_.try_emplace(userid);
    if (added)
        salt->second = randomHex(32);
    return salt->second;
}

FakeAccountServer::Answer FakeAccountServer::cloudConfig(const FakeAccountRequest& request, bool byUser)
{
    const QString idName = byUser ? u"userid"_s : u"sessionId"_s;
    std::optional<QString> id;
    // A GET carries the id in the query of the full target, the other methods carry it in the form
    // body. A missing id becomes an empty key.
    if (request.method == "GET") {
        const QUrlQuery query(QUrl(QString::fromStdString(request.target)).query());
        if (query.hasQueryItem(idName))
            id = query.queryItemValue(idName, QUrl::FullyDecoded);
    } else {
        id = request.field(idName);
    }
    const std::string key = text(id);
    bool known = false;
    if (byUser) {
        // users_ is keyed by address, so finding a userid means walking through it; sessions can
        // be looked up directly.
        for (const auto& entry : users_)
            known = known || entry.second.userid == key;
    } else {
        known = sessions_.contains(key);
    }
    if (!known)
        return reply(401, "未登录");
    auto& blobs = byUser ? userCloudBlobs_ : sessionCloudBlobs_;
    // POST stores the blob, replacing the one before; any other method reads.
    if (request.method == "POST") {
        const std::optional<QString> blob = request.field(u"encryptedConfig"_s);
        if (!blob)
            return reply(400, "缺少配置");
        blobs[key] = blob->toStdString();
        return reply(600, "", Json{{"updatedAt", nowMs()}});
    }
    // contains() is asked first because blobs[key] alone would insert an empty entry, and
    // userCloudBlob would then report a blob that nobody stored.
    Json data{{"encryptedConfig", blobs.contains(key) ? blobs[key] : std::string()}, {"updatedAt", nowMs()}};
    // The salt is sent only for a user's blob that exists, and not while a test has set
    // omitUserSalt_.
    if (byUser && blobs.contains(key) && !omitUserSalt_)
        data["userSalt"] = saltFor(key);
    return reply(600, "", data);
}

std::optional<std::string> FakeAccountServer::userCloudBlob(const std::string& userid) const
{
    std::lock_guard lock(mutex_);
    const auto found = userCloudBlobs_.find(userid);
    return found == userCloudBlobs_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> FakeAccountServer::sessionCloudBlob(const std::string& sessionId) const
{
    std::lock_guard lock(mutex_);
    const auto found = sessionCloudBlobs_.find(sessionId);
    return found == sessionCloudBlobs_.end() ? std::nullopt : std::optional(found->second);
}

// Stores the blob without checking that the user exists; a request for an unknown userid is still
// refused with 401.
void FakeAccountServer::setUserCloudBlob(const std::string& userid, const std::string& blob)
{
    std::lock_guard lock(mutex_);
    userCloudBlobs_[userid] = blob;
}

void FakeAccountServer::setSessionCloudBlob(const std::string& sessionId, const std::string& blob)
{
    std::lock_guard lock(mutex_);
    sessionCloudBlobs_[sessionId] = blob;
}

std::string FakeAccountServer::userSaltOf(const std::string& userid)
{
    std::lock_guard lock(mutex_);
    return saltFor(userid);
}

// Opens a session without a password check and without leaving a trace in requests(). The address
// must have been added before.
Json FakeAccountServer::signIn(const std::string& email)
{
    std::lock_guard lock(mutex_);
    return openSession(email, "device");
}

void FakeAccountServer::setOmitUserSalt(bool omit)
{
    std::lock_guard lock(mutex_);
    omitUserSalt_ = omit;
}

FakeAccountServer::Answer FakeAccountServer::login(const FakeAccountRequest& request)
{
    const std::string email = text(request.field(u"email"_s));
    const auto user = users_.find(email);
    // An unknown address and a wrong password get the same answer. A success adds a session and
    // leaves earlier ones open, so one user can have several.
    if (user == users_.end() || user->second.password != text(request.field(u"password"_s)))
        return reply(601, "邮箱或密码错误");
    return reply(600, "ok", openSession(email, text(request.field(u"deviceId"_s))));
}

FakeAccountServer::Answer FakeAccountServer::registerUser(const FakeAccountRequest& request)
{
    const std::string email = text(request.field(u"email"_s));
    // An empty address is refused with the same code as one already taken.
    if (email.empty() || users_.count(email) != 0)
        return reply(602, "该邮箱已注册");
    // Registering also signs in: the user must be stored first, as openSession looks it up.
    users_[email] = User{"u" + std::to_string(nextId_++), text(request.field(u"password"_s)),
                         text(request.field(u"nickname"_s))};
    return reply(600, "ok", openSession(email, text(request.field(u"deviceId"_s))));
}

FakeAccountServer::Answer FakeAccountServer::sendCaptcha(const FakeAccountRequest& request)
{
    const std::string email = text(request.field(u"email"_s));
    if (email.empty())
        return reply(603, "邮箱不能为空");
    // Gives six digits, from 100000 to 999999, that a test can predict from the counter: 1 gives
    // 107919, and 200 gives 1583800 % 900000 = 683800, so 783800. A new request replaces the
    // address's earlier captcha.
    captchas_[email] = std::to_string(100000 + nextId_++ * 7919 % 900000);
    return reply(600, "验证码已发送");
}

FakeAccountServer::Answer FakeAccountServer::modifyPassword(const FakeAccountRequest& request)
{
    const std::string email = text(request.field(u"email"_s));
    const auto captcha = captchas_.find(email);
    // The captcha is checked before the account, because sendCaptcha also issues one for an
    // address without an account.
    if (captcha == captchas_.end() || captcha->second != text(request.field(u"captcha"_s)))
        return reply(603, "验证码错误");
    auto user = users_.find(email);
    if (user == users_.end())
        return reply(601, "账号不存在");
    user->second.password = text(request.field(u"password"_s));
    // A captcha works for one successful change; after a failed attempt it stays usable.
    captchas_.erase(captcha);
    return reply(600, "ok");
}

FakeAccountServer::Answer FakeAccountServer::updateNickname(const FakeAccountRequest& request)
{
    auto session = sessions_.find(text(request.field(u"sessionId"_s)));
    // The session must belong to the userid that was sent, otherwise the answer is the same as for
    // a session that has ended.
    if (session == sessions_.end() || session->second.json["userid"] != text(request.field(u"userid"_s)))
        return reply(604, "登录已失效");
    const std::string nickname = text(request.field(u"nickname"_s));
    // The name changes in the user and in this one session; other open sessions of the user keep
    // the name they were opened with. The user entry exists here, as deleteAccount removes an
    // account's sessions with it.
    users_[session->second.email].nickname = nickname;
    session->second.json["nickname"] = nickname;
    session->second.json["updatedAt"] = nowMs();
    return reply(600, "ok", session->second.json);
}

FakeAccountServer::Answer FakeAccountServer::signout(const FakeAccountRequest& request)
{
    // erase returns how many entries it removed, so signing out twice gives 604 the second time.
    if (sessions_.erase(text(request.field(u"sessionId"_s))) == 0)
        return reply(604, "登录已失效");
    return reply(600, "ok");
}

FakeAccountServer::Answer FakeAccountServer::deleteAccount(const FakeAccountRequest& request)
{
    // The server's own protocol names the account by its address and the app alone; a "token" the
    // client adds is read by nobody here.
    const std::string email = text(request.field(u"email"_s));
    if (text(request.field(u"appid"_s)) != "1011")
        return reply(400, "参数错误");
    if (!users_.contains(email))
        return reply(601, "账号不存在");
    users_.erase(email);
    // Without this the deleted user's sessions would still count as live. Cloud blobs and salts
    // stay, but they hang on the userid, and registering the address again draws a new one.
    std::erase_if(sessions_, [&email](const auto& entry) { return entry.second.email == email; });
    // Sends an empty data object, unlike signout, which sends no data at all.
    return reply(600, "ok", Json::object());
}

FakeAccountServer::Answer FakeAccountServer::emailStatus(const std::string& email)
{
    // 2 for an address registered with this app, 0 for an unknown one (3 would be one known from
    // another app of the maker, with a tip).
    const bool registered = users_.count(email) != 0;
    return reply(600, "ok",
                 Json{{"value", registered ? 2 : 0}, {"tip", registered ? "该邮箱已注册" : "该邮箱未注册"}});
}

FakeAccountServer::Answer FakeAccountServer::appConfig(const FakeAccountRequest& request)
{
    // Works on a copy, so one user's session never ends up in the shared configuration.
    Json data = configData_;
    const std::string email = text(request.field(u"email"_s));
    // The user's newest live session comes with the configuration.
    for (const auto& [id, session] : sessions_) {
        // Of sessions created at 1000 and 2000 the one from 2000 stays, whichever is visited
        // first; on equal times the later visited wins. A session already set in the configuration
        // takes part in the comparison. Without an address none is added.
        if (!email.empty() && session.email == email &&
            (!data.contains("session") || session.json["createdAt"] >= data["session"]["createdAt"]))
            data["session"] = session.json;
    }
    return reply(600, "ok", data);
}

// Gives an empty string both for a missing field and for one without a value.
std::string FakeFeedback::field(const QString& name) const
{
    for (const auto& [key, value] : fields) {
        if (key == name)
            return value ? value->toStdString() : std::string();
    }
    return {};
}

FakeAccountServer::Answer FakeAccountServer::submitFeedback(const FakeAccountRequest& request)
{
    const std::string deviceId = text(request.field(u"deviceId"_s));
    // Empty counts as missing here. The whole form is kept with the entry, so a test can also look
    // at fields that this handler does not read.
    if (deviceId.empty() || text(request.field(u"title"_s)).empty() ||
        text(request.field(u"content"_s)).empty())
        return reply(400, "参数错误");
    FakeFeedback entry{"f" + std::to_string(nextId_++), deviceId, request.fields, 0, {}, nowMs()};
    feedback_.push_back(entry);
    return reply(600, "ok", Json{{"id", entry.id}});
}

FakeAccountServer::Answer FakeAccountServer::listFeedback(const FakeAccountRequest& request)
{
    const std::string deviceId = text(request.field(u"deviceId"_s));
    // Starts as an array because a default Json value would be written as null; a device without
    // feedback gets an empty list.
    Json list = Json::array();
    // Newest first, as the real server orders them.
    for (auto entry = feedback_.rbegin(); entry != feedback_.rend(); ++entry) {
        if (entry->deviceId != deviceId)
            continue;
        list.push_back(Json{{"id", entry->id},
                            {"title", entry->field(u"title"_s)},
                            {"content", entry->field(u"content"_s)},
                            {"status", entry->status},
                            {"reply", entry->reply},
                            {"createdAt", entry->createdAt}});
    }
    return reply(600, "ok", Json{{"list", list}});
}

std::vector<FakeFeedback> FakeAccountServer::feedback() const
{
    std::lock_guard lock(mutex_);
    return feedback_;
}

// Plays the support side: the status and reply set here appear in the next listFeedback answer.
// Returns false for an unknown id.
bool FakeAccountServer::answerFeedback(const std::string& id, int status, const std::string& reply)
{
    std::lock_guard lock(mutex_);
    for (FakeFeedback& entry : feedback_) {
        if (entry.id == id) {
            entry.status = status;
            entry.reply = reply;
            return true;
        }
    }
    return false;
}

void FakeAccountServer::setOtherApps(Json apps)
{
    std::lock_guard lock(mutex_);
    // The apps are wrapped in an object under "data", while version and activities are stored as
    // given.
    configData_["otherApps"] = Json{{"data", std::move(apps)}};
}

void FakeAccountServer::setVersion(Json version)
{
    std::lock_guard lock(mutex_);
    configData_["version"] = std::move(version);
}

void FakeAccountServer::setActivities(Json activities)
{
    std::lock_guard lock(mutex_);
    configData_["activities"] = std::move(activities);
}

void FakeAccountServer::serveFile(const std::string& path, std::string bytes, std::string contentType)
{
    std::lock_guard lock(mutex_);
    // The type is stored first and the bytes second, and handle reads them in that order. Serving
    // the same path again replaces the file.
    files_[path] = {std::move(contentType), std::move(bytes)};
}

QString FakeAccountServer::urlOf(const std::string& path) const
{
    return server_.url(QString::fromStdString(path)).toString();
}

std::string FakeAccountServer::addUser(const std::string& email, const std::string& password,
                                       const std::string& nickname)
{
    std::lock_guard lock(mutex_);
    const std::string userid = "u" + std::to_string(nextId_++);
    // An address that already exists is overwritten and gets a new userid. No session is opened.
    users_[email] = User{userid, password, nickname};
    return userid;
}

bool FakeAccountServer::hasUser(const std::string& email) const
{
    std::lock_guard lock(mutex_);
    return users_.count(email) != 0;
}

std::optional<std::string> FakeAccountServer::passwordOf(const std::string& email) const
{
    std::lock_guard lock(mutex_);
    const auto user = users_.find(email);
    return user == users_.end() ? std::nullopt : std::optional(user->second.password);
}

std::optional<std::string> FakeAccountServer::nicknameOf(const std::string& email) const
{
    std::lock_guard lock(mutex_);
    const auto user = users_.find(email);
    return user == users_.end() ? std::nullopt : std::optional(user->second.nickname);
}

// Tokens leave this list through signout or deleteAccount; a password change leaves them in.
std::vector<std::string> FakeAccountServer::liveTokensOf(const std::string& email) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> tokens;
    for (const auto& [id, session] : sessions_) {
        if (session.email == email)
            tokens.push_back(session.json["token"].get<std::string>());
    }
    return tokens;
}

// The captcha is not part of the sendCaptcha answer, so this is how a test learns it.
std::optional<std::string> FakeAccountServer::captchaOf(const std::string& email) const
{
    std::lock_guard lock(mutex_);
    const auto captcha = captchas_.find(email);
    return captcha == captchas_.end() ? std::nullopt : std::optional(captcha->second);
}

void FakeAccountServer::setConfigData(Json data)
{
    std::lock_guard lock(mutex_);
    // Replaces the whole configuration, including what setVersion, setActivities and setOtherApps
    // stored, so call those afterwards.
    configData_ = std::move(data);
}

// Affects the answers built by reply; scripted replies and the 404 keep the code they were given.
void FakeAccountServer::setCodesAsText(bool asText)
{
    std::lock_guard lock(mutex_);
    codesAsText_ = asText;
}

void FakeAccountServer::script(const std::string& method, const std::string& path, FakeAccountReply reply)
{
    std::lock_guard lock(mutex_);
    // A later script for the same method and path replaces the earlier one and stays until
    // clearScripts.
    scripts_[std::pair(method, path)] = std::move(reply);
}

void FakeAccountServer::scriptOnce(const std::string& method, const std::string& path, FakeAccountReply reply)
{
    std::lock_guard lock(mutex_);
    // Adds to a queue, so several calls script a sequence, such as one failure and then a success,
    // before the normal answer returns.
    onceScripts_[std::pair(method, path)].push_back(std::move(reply));
}

void FakeAccountServer::clearScripts()
{
    std::lock_guard lock(mutex_);
    scripts_.clear();
    onceScripts_.clear();
}

// Returns a copy made under the lock, so a test can go through it while server threads add more
// requests.
std::vector<FakeAccountRequest> FakeAccountServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<FakeAccountRequest> FakeAccountServer::requestsTo(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    std::vector<FakeAccountRequest> matching;
    for (const FakeAccountRequest& request : requests_) {
        // Compares the path, which has no query; the query is in target. The method is not
        // compared.
        if (request.path == path)
            matching.push_back(request);
    }
    return matching;
}

void FakeAccountServer::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}
