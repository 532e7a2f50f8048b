#pragma once

#include "tests/support/fake_http_server.h"

#include <QString>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// A reply a fake gives in place of its own behaviour: any status, any body, after a delay.
struct FakeParseReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};

    static FakeParseReply json(const nlohmann::ordered_json& body, int status = 200);
    static FakeParseReply text(std::string body, int status = 200);
    FakeParseReply after(std::chrono::milliseconds wait) const;
};

// A page the fake parse service can read.
struct FakeParsedPage {
    std::string source;
    std::string content;
    std::string title;
    std::string author;
    std::string publishTime;
};

// The maker's parse service on 127.0.0.1: POST "/lumora/parse" with the JSON body {"url": …}
// answers {"code": 0, "msg": "ok", "data": {source, content, title, author, publishTime}} for a
// page it knows and {"code": 40001, "msg": "暂不支持该链接"} for any other URL. A body without a
// URL gets HTTP 400. Scripted replies take the place of that behaviour per URL or for all.
class FakeParseService {
public:
    static constexpr int kUnknownPageCode = 40001;

    FakeParseService();

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    void addPage(const std::string& url, FakeParsedPage page);
    // Every later request for `url` gets `reply`.
    void script(const std::string& url, FakeParseReply reply);
    // Every later request gets `reply`, whatever its URL.
    void scriptAll(FakeParseReply reply);

    // The "url" of every request, in order ("" when the body had none).
    std::vector<std::string> postedUrls() const;
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

private:
    FakeParseReply answer(const std::string& body);

    mutable std::mutex mutex_;
    std::map<std::string, FakeParsedPage> pages_;
    std::map<std::string, FakeParseReply> scripts_;
    std::optional<FakeParseReply> scriptAll_;
    std::vector<std::string> postedUrls_;
    // Declared last, so it stops (and its handler threads end) before the state above goes.
    FakeHttpServer server_;
};

// Jike's public post interface on 127.0.0.1: GET "/1.0/originalPosts/get?id=…" and
// "/1.0/reposts/get?id=…" answer {"data": post} for a post it holds of that kind, else HTTP 404
// with {"success": false}. Scripted replies take the place of that behaviour per id.
class FakeJikeApi {
public:
    FakeJikeApi();

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    void addPost(const std::string& id, nlohmann::ordered_json data);
    void addRepost(const std::string& id, nlohmann::ordered_json data);
    // Every later request for `id`, of either kind, gets `reply`.
    void script(const std::string& id, FakeParseReply reply);

    std::vector<RecordedRequest> requests() const { return server_.requests(); }

private:
    FakeParseReply answer(const std::string& kind, const std::string& id);

    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::ordered_json> posts_;
    std::map<std::string, nlohmann::ordered_json> reposts_;
    std::map<std::string, FakeParseReply> scripts_;
    FakeHttpServer server_;
};
