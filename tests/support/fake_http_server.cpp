#include "tests/support/fake_http_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <httplib.h>
#include <stdexcept>

std::string RecordedRequest::header(const std::string& name) const
{
    const auto sameLetters = [](unsigned char a, unsigned char b) {
        return std::tolower(a) == std::tolower(b);
    };
    for (const auto& [key, value] : headers) {
        if (std::equal(key.begin(), key.end(), name.begin(), name.end(), sameLetters))
            return value;
    }
    return {};
}

FakeHttpServer::FakeHttpServer()
    : server_(std::make_unique<httplib::Server>())
{
    // Requests that no handler took are recorded after their 404 has gone out.
    server_->set_error_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (response.status == 404)
            record(request);
    });
    // One request per connection: a kept-alive client connection would hold the server's teardown
    // for the whole keep-alive time-out.
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("the fake server found no free port on 127.0.0.1");
    // The socket already listens, so requests sent before the loop runs wait in its backlog.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing before the loop runs, so a server destroyed right away would never be
    // joined: wait until it runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer()
{
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void FakeHttpServer::on(const std::string& method, const std::string& pattern, Handler userHandler)
{
    // Recorded before the handler answers, so a test that got the reply also sees the request.
    Handler handler = [this, userHandler = std::move(userHandler)](const httplib::Request& request,
                                                                   httplib::Response& response) {
        record(request);
        userHandler(request, response);
    };
    if (method == "GET")
        server_->Get(pattern, std::move(handler));
    else if (method == "POST")
        server_->Post(pattern, std::move(handler));
    else if (method == "PUT")
        server_->Put(pattern, std::move(handler));
    else if (method == "DELETE")
        server_->Delete(pattern, std::move(handler));
    else if (method == "PATCH")
        server_->Patch(pattern, std::move(handler));
    else if (method == "OPTIONS")
        server_->Options(pattern, std::move(handler));
    else
        throw std::invalid_argument("the fake server has no route kind for " + method);
}

QUrl FakeHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path));
}

std::vector<RecordedRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeHttpServer::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void FakeHttpServer::record(const httplib::Request& request)
{
    RecordedRequest recorded{request.method,
                             request.path,
                             {request.params.begin(), request.params.end()},
                             {request.headers.begin(), request.headers.end()},
                             request.body};
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(recorded));
}
