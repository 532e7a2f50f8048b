#include "tests/support/fake_chat_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How often a waiting answer looks whether its client is still there.
constexpr auto kFakeChatPollInterval = std::chrono::milliseconds(10);

// A TCP socket bound to 127.0.0.1 at a free port; its port in `port`.
int boundLoopbackSocket(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("no socket for the fake port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("the fake port could not be bound on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

FakeChatReply& FakeChatReply::then(std::string bytes, bool gated)
{
    writes.push_back({std::move(bytes), gated});
    return *this;
}

FakeChatReply& FakeChatReply::heldOpen()
{
    holdOpen = true;
    return *this;
}

FakeChatReply FakeChatReply::stream()
{
    return FakeChatReply{};
}

FakeChatReply FakeChatReply::openAiPieces(const std::vector<std::string>& pieces, bool done)
{
    FakeChatReply reply;
    for (const std::string& piece : pieces)
        reply.then(openAiEvent(piece));
    if (done)
        reply.then("data: [DONE]\n\n");
    return reply;
}

FakeChatReply FakeChatReply::anthropicPieces(const std::vector<std::string>& pieces, bool stop)
{
    FakeChatReply reply;
    reply.then("event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\"}}\n\n");
    reply.then("event: content_block_start\ndata: "
               "{\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":"
               "\"\"}}\n\n");
    for (const std::string& piece : pieces)
        reply.then(anthropicEvent(piece));
    if (stop)
        reply.then("event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n");
    return reply;
}

FakeChatReply FakeChatReply::whole(int status, std::string body, std::string contentType)
{
    FakeChatReply reply;
    reply.status = status;
    reply.contentType = std::move(contentType);
    reply.chunked = false;
    reply.then(std::move(body));
    return reply;
}

std::string FakeChatReply::openAiEvent(const std::string& piece)
{
    const nlohmann::json event = {{"choices", {{{"index", 0}, {"delta", {{"content", piece}}}}}}};
    return "data: " + event.dump() + "\n\n";
}

std::string FakeChatReply::anthropicEvent(const std::string& piece)
{
    const nlohmann::json event = {
        {"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", piece}}}};
    return "event: content_block_delta\ndata: " + event.dump() + "\n\n";
}

FakeChatServer::FakeChatServer()
{
    // A client that goes while an answer is written must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    server_.on("POST", ".*", [this](const httplib::Request&, httplib::Response& response) {
        const FakeChatReply reply = nextReply();
        response.status = reply.status;
        if (!reply.chunked) {
            std::string body;
            for (const FakeChatWrite& write : reply.writes)
                body += write.bytes;
            response.set_content(body, reply.contentType.c_str());
            return;
        }
        {
            std::lock_guard lock(mutex_);
            ++inFlight_;
        }
        response.set_chunked_content_provider(
            reply.contentType,
            [this, reply](size_t, httplib::DataSink& sink) {
                const auto clientStays = [&sink] {
                    return sink.is_writable();
                };
                const auto clientWent = [this] {
                    std::lock_guard lock(mutex_);
                    ++clientsGone_;
                    return false;
                };
                for (const FakeChatWrite& write : reply.writes) {
                    if (write.gated && !awaitRelease(clientStays))
                        return clientStays() ? false : clientWent();
                    if (!sink.write(write.bytes.data(), write.bytes.size()))
                        return clientWent();
                    std::lock_guard lock(mutex_);
                    ++writesSent_;
                }
                if (reply.holdOpen && !awaitRelease(clientStays))
                    return clientStays() ? false : clientWent();
                sink.done();
                return true;
            },
            [this](bool) {
                std::lock_guard lock(mutex_);
                --inFlight_;
                changed_.notify_all();
            });
    });
}

FakeChatServer::~FakeChatServer()
{
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

QString FakeChatServer::baseUrl() const
{
    return server_.url().toString();
}

void FakeChatServer::script(FakeChatReply reply)
{
    std::lock_guard lock(mutex_);
    scripted_.push_back(std::move(reply));
}

void FakeChatServer::scriptAll(FakeChatReply reply)
{
    std::lock_guard lock(mutex_);
    always_ = std::move(reply);
}

void FakeChatServer::release(int count)
{
    std::lock_guard lock(mutex_);
    released_ += count;
    changed_.notify_all();
}

int FakeChatServer::inFlight() const
{
    std::lock_guard lock(mutex_);
    return inFlight_;
}

int FakeChatServer::clientsGone() const
{
    std::lock_guard lock(mutex_);
    return clientsGone_;
}

int FakeChatServer::writesSent() const
{
    std::lock_guard lock(mutex_);
    return writesSent_;
}

bool FakeChatServer::awaitRelease(const std::function<bool()>& clientStays)
{
    std::unique_lock lock(mutex_);
    while (gatesPassed_ >= released_) {
        if (stopping_)
            return false;
        lock.unlock();
        const bool stays = clientStays();
        lock.lock();
        if (!stays)
            return false;
        changed_.wait_for(lock, kFakeChatPollInterval);
    }
    ++gatesPassed_;
    return true;
}

FakeChatReply FakeChatServer::nextReply()
{
    std::lock_guard lock(mutex_);
    if (!scripted_.empty()) {
        FakeChatReply reply = std::move(scripted_.front());
        scripted_.pop_front();
        return reply;
    }
    if (always_)
        return *always_;
    return FakeChatReply::whole(500, R"({"error":{"message":"no reply scripted"}})");
}

int refusedPort()
{
    int port = 0;
    ::close(boundLoopbackSocket(port));
    return port;
}

SilentPort::SilentPort(Mode mode)
{
    listener_ = boundLoopbackSocket(port_);
    if (::listen(listener_, mode == Mode::NeverConnects ? 0 : 16) != 0)
        throw std::runtime_error("the silent port could not listen");
    if (mode == Mode::AcceptsSilently)
        return;
    // Nobody accepts: once these fill the listen queue, the kernel drops further connection
    // attempts, which then never complete.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    for (int i = 0; i < 3; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(filler, F_SETFL, O_NONBLOCK);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fillers_.push_back(filler);
    }
}

SilentPort::~SilentPort()
{
    for (const int filler : fillers_)
        ::close(filler);
    ::close(listener_);
}

QString SilentPort::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}
