#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// One request as the fake server saw it.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> query;
    std::multimap<std::string, std::string> headers;
    std::string body;

    std::string header(const std::string& name) const;
};

// An HTTP server on 127.0.0.1 at a free port, speaking whatever its handlers answer, and keeping
// every request it received. Handlers run on the server's own thread.
class FakeHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // Registers a handler for a method and a path pattern (a regular expression, as cpp-httplib
    // takes it). Register handlers before sending requests.
    void on(const std::string& method, const std::string& pattern, Handler handler);

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" joined with `path`.
    QUrl url(const QString& path = {}) const;

    std::vector<RecordedRequest> requests() const;
    void clearRequests();

private:
    void record(const httplib::Request& request);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};
