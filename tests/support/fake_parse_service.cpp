/*
 * Two HTTP fakes that share one pattern: a route on the fake server passes the request to
 * answer(), which picks a reply under the mutex, and send() then writes it out. Tests fill the
 * maps of pages, posts and scripts from their own thread while handlers read them on the server's,
 * so both sides take the lock. A scripted reply is looked up before the stored content, and
 * replies are returned by value, so none refers to a map once the lock is released.
 */
#include "tests/support/fake_parse_service.h"

#include <httplib.h>
#include <thread>

using Json = nlohmann::ordered_json;

namespace {

void send(const FakeParseReply& reply, httplib::Response& response)
{
    // The wait happens after answer() has released the mutex, so a slow reply does not block tests
    // that add pages or read the posted URLs.
    if (reply.delay.count() > 0)
        std::this_thread::sleep_for(reply.delay);
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType);
}

} // namespace

FakeParseReply FakeParseReply::json(const Json& body, int status)
{
    return FakeParseReply{status, body.dump(), "application/json", {}};
}

FakeParseReply FakeParseReply::text(std::string body, int status)
{
    return FakeParseReply{status, std::move(body), "text/plain; charset=utf-8", {}};
}

FakeParseReply FakeParseReply::after(std::chrono::milliseconds wait) const
{
    // Works on a copy, so one reply can be scripted both with and without a delay.
    FakeParseReply delayed = *this;
    delayed.delay = wait;
    return delayed;
}

FakeParseService::FakeParseService()
{
    server_.on("POST", "/lumora/parse", [this](const httplib::Request& request, httplib::Response& response) {
        send(answer(request.body), response);
    });
}

QString FakeParseService::baseUrl() const
{
    return server_.url().toString();
}

void FakeParseService::addPage(const std::string& url, FakeParsedPage page)
{
    std::lock_guard lock(mutex_);
    pages_[url] = std::move(page);
}

void FakeParseService::script(const std::string& url, FakeParseReply reply)
{
    std::lock_guard lock(mutex_);
    scripts_[url] = std::move(reply);
}

void FakeParseService::scriptAll(FakeParseReply reply)
{
    std::lock_guard lock(mutex_);
    scriptAll_ = std::move(reply);
}

std::vector<std::string> FakeParseService::postedUrls() const
{
    std::lock_guard lock(mutex_);
    return postedUrls_;
}

FakeParseReply FakeParseService::answer(const std::string& body)
{
    // With exceptions off, malformed JSON yields a discarded value, which is not an object and so
    // counts as a body without a URL.
    const Json request = Json::parse(body, nullptr, false);
    // The order matters: contains() must hold before the const operator[] may be used, as that has
    // no defined result for a missing key.
    const bool hasUrl = request.is_object() && request.contains("url") && request["url"].is_string();
    const std::string url = hasUrl ? request["url"].get<std::string>() : std::string();

    std::lock_guard lock(mutex_);
    // Noted before a reply is chosen, so scripted and refused requests are listed as well.
    postedUrls_.push_back(url);
    if (scriptAll_)
        return *scriptAll_;
    if (const auto scripted = scripts_.find(url); scripted != scripts_.end())
        return scripted->second;
    if (!hasUrl)
        return FakeParseReply::json({{"code", 400}, {"msg", "缺少 url"}}, 400);
    const auto page = pages_.find(url);
    // An unknown page is still HTTP 200; only the code in the body tells it from a success.
    if (page == pages_.end())
        return FakeParseReply::json({{"code", kUnknownPageCode}, {"msg", "暂不支持该链接"}});
    const FakeParsedPage& found = page->second;
    return FakeParseReply::json({{"code", 0},
                                 {"msg", "ok"},
                                 {"data",
                                  {{"source", found.source},
                                   {"content", found.content},
                                   {"title", found.title},
                                   {"author", found.author},
                                   {"publishTime", found.publishTime}}}});
}

FakeJikeApi::FakeJikeApi()
{
    // The inner lambda copies the kind, because it outlives this call and the constructor.
    const auto route = [this](const std::string& kind) {
        return [this, kind](const httplib::Request& request, httplib::Response& response) {
            send(answer(kind, request.get_param_value("id")), response);
        };
    };
    server_.on("GET", "/1.0/originalPosts/get", route("originalPosts"));
    server_.on("GET", "/1.0/reposts/get", route("reposts"));
}

QString FakeJikeApi::baseUrl() const
{
    return server_.url().toString();
}

void FakeJikeApi::addPost(const std::string& id, Json data)
{
    std::lock_guard lock(mutex_);
    posts_[id] = std::move(data);
}

void FakeJikeApi::addRepost(const std::string& id, Json data)
{
    std::lock_guard lock(mutex_);
    reposts_[id] = std::move(data);
}

void FakeJikeApi::script(const std::string& id, FakeParseReply reply)
{
    std::lock_guard lock(mutex_);
    scripts_[id] = std::move(reply);
}

FakeParseReply FakeJikeApi::answer(const std::string& kind, const std::string& id)
{
    std::lock_guard lock(mutex_);
    // Looked up by id alone, before the kind is considered, so a script also hides a stored post.
    if (const auto scripted = scripts_.find(id); scripted != scripts_.end())
        return scripted->second;
    const auto& posts = kind == "reposts" ? reposts_ : posts_;
    const auto post = posts.find(id);
    if (post == posts.end())
        return FakeParseReply::json({{"success", false}}, 404);
    return FakeParseReply::json({{"data", post->second}});
}
