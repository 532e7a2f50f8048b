#pragma once

#include "account/src/network/form_encoding.h"
#include "tests/support/fake_http_server.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// A reply the fake account server gives in place of its own behaviour.
struct FakeAccountReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};
    // The headers go out, then the connection closes before the body.
    bool dropConnection = false;

    // {"code": code, "msg": msg, "data": data}; `code` may be a number or a text, `data` is left
    // out when absent.
    static FakeAccountReply envelope(nlohmann::ordered_json code, std::string msg = {},
                                     std::optional<nlohmann::ordered_json> data = std::nullopt,
                                     int status = 200);
    static FakeAccountReply text(std::string body, int status = 200);
};

// One request as the fake account server received it.
struct FakeAccountRequest {
    std::string method;
    // Decoded, without the query.
    std::string path;
    // As it came on the request line.
    std::string target;
    std::string contentType;
    std::string body;
    // The form's fields in the order they came.
    FormFields fields;

    std::optional<QString> field(const QString& name) const;
    bool hasField(const QString& name) const;
    QStringList fieldNames() const;
};

// One feedback as the fake account server keeps it, under the device id that sent it.
struct FakeFeedback {
    std::string id;
    std::string deviceId;
    // The fields of the submission as they came.
    FormFields fields;
    int status = 0;
    std::string reply;
    qint64 createdAt = 0;

    std::string field(const QString& name) const;
};

// The maker's account server on 127.0.0.1: form-encoded requests in, {code, msg, data} replies
// out, success 600. It keeps users, live sessions and captchas, answers the account operations and
// the app configuration as the real server does, and records every request. Scripted replies
// (statuses, text bodies, delays, dropped connections) take the place of that behaviour per path.
class FakeAccountServer {
public:
    FakeAccountServer();

    // "http://127.0.0.1:<port>/", ending with "/" like the build's address.
    QString baseUrl() const;

    // A registered user; returns its user id.
    std::string addUser(const std::string& email, const std::string& password,
                        const std::string& nickname = {});
    bool hasUser(const std::string& email) const;
    std::optional<std::string> passwordOf(const std::string& email) const;
    std::optional<std::string> nicknameOf(const std::string& email) const;
    // The live sessions' tokens of a user.
    std::vector<std::string> liveTokensOf(const std::string& email) const;
    // The last captcha sent to `email`.
    std::optional<std::string> captchaOf(const std::string& email) const;

    // What "data" of the app configuration holds besides the session.
    void setConfigData(nlohmann::ordered_json data);
    // The maker's other apps ("otherApps": {"data": apps}) and the newest version ("version") of
    // the app configuration, beside what setConfigData put there.
    void setOtherApps(nlohmann::ordered_json apps);
    void setVersion(nlohmann::ordered_json version);
    // The campaigns ("activities") of the app configuration.
    void setActivities(nlohmann::ordered_json activities);
    // Serves `bytes` at GET `path` ("/img/icon.png"), for the images of the configuration.
    void serveFile(const std::string& path, std::string bytes, std::string contentType = "image/png");
    // The address the server serves `path` at.
    QString urlOf(const std::string& path) const;

    // What "/feedback/submit" kept, oldest first; "/feedback/list" answers a device's own entries.
    std::vector<FakeFeedback> feedback() const;
    // Sets the state and the maker's reply of the feedback `id`; false when there is none.
    bool answerFeedback(const std::string& id, int status, const std::string& reply);

    // Result codes as texts ("600") instead of numbers.
    void setCodesAsText(bool asText);

    // Every later request of `method` to `path` ("/account/login") gets `reply`.
    void script(const std::string& method, const std::string& path, FakeAccountReply reply);
    // The next request only; queued before any permanent script.
    void scriptOnce(const std::string& method, const std::string& path, FakeAccountReply reply);
    void clearScripts();

    // The encrypted cloud configuration: one blob per user id and one per session id (absent when
    // none was saved), and the user's 32-character salt, sent with a user blob.
    std::optional<std::string> userCloudBlob(const std::string& userid) const;
    std::optional<std::string> sessionCloudBlob(const std::string& sessionId) const;
    void setUserCloudBlob(const std::string& userid, const std::string& blob);
    void setSessionCloudBlob(const std::string& sessionId, const std::string& blob);
    std::string userSaltOf(const std::string& userid);
    // Replies of the user store leave "userSalt" out.
    void setOmitUserSalt(bool omit);
    // A new live session of a registered user, as a sign-in gives it.
    nlohmann::ordered_json signIn(const std::string& email);

    std::vector<FakeAccountRequest> requests() const;
    std::vector<FakeAccountRequest> requestsTo(const std::string& path) const;
    void clearRequests();

private:
    struct User {
        std::string userid;
        std::string password;
        std::string nickname;
    };
    struct Session {
        std::string email;
        nlohmann::ordered_json json;
    };
    struct Answer {
        int status = 200;
        nlohmann::ordered_json body;
    };

    void handle(const httplib::Request& request, httplib::Response& response);
    std::optional<FakeAccountReply> takeScript(const std::string& method, const std::string& path);
    Answer behave(const FakeAccountRequest& request);
    Answer reply(int code, const std::string& msg,
                 std::optional<nlohmann::ordered_json> data = std::nullopt) const;
    nlohmann::ordered_json openSession(const std::string& email, const std::string& deviceId);
    Answer login(const FakeAccountRequest& request);
    Answer registerUser(const FakeAccountRequest& request);
    Answer sendCaptcha(const FakeAccountRequest& request);
    Answer modifyPassword(const FakeAccountRequest& request);
    Answer updateNickname(const FakeAccountRequest& request);
    Answer signout(const FakeAccountRequest& request);
    Answer deleteAccount(const FakeAccountRequest& request);
    Answer emailStatus(const std::string& email);
    Answer appConfig(const FakeAccountRequest& request);
    Answer submitFeedback(const FakeAccountRequest& request);
    Answer listFeedback(const FakeAccountRequest& request);
    Answer cloudConfig(const FakeAccountRequest& request, bool byUser);
    std::string saltFor(const std::string& userid);

    mutable std::mutex mutex_;
    std::map<std::string, User> users_;
    // By session id (objectId).
    std::map<std::string, Session> sessions_;
    std::map<std::string, std::string> captchas_;
    nlohmann::ordered_json configData_ = nlohmann::ordered_json::object();
    bool codesAsText_ = false;
    std::map<std::string, std::string> userCloudBlobs_;
    std::map<std::string, std::string> sessionCloudBlobs_;
    std::map<std::string, std::string> userSalts_;
    bool omitUserSalt_ = false;
    int nextId_ = 1;
    std::map<std::pair<std::string, std::string>, std::deque<FakeAccountReply>> onceScripts_;
    std::map<std::pair<std::string, std::string>, FakeAccountReply> scripts_;
    std::vector<FakeAccountRequest> requests_;
    std::vector<FakeFeedback> feedback_;
    // By path: the content type and the bytes.
    std::map<std::string, std::pair<std::string, std::string>> files_;
    // Declared last, so it stops (and its handler threads end) before the state above goes.
    FakeHttpServer server_;
};
