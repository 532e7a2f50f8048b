/*
 * Runs a scripted chat service on loopback for tests, with two kinds of dead port for connection
 * failures. Each POST asks nextReply for a FakeChatReply, which is sent either as one body or as a
 * chunked stream. Chunks go out on a server thread that may sleep, or wait in awaitRelease until
 * the test calls release. Counters, script queue and release credits are shared between test and
 * server threads under mutex_. When a translation behaviour is set, the numbered blocks are parsed
 * out of the request and echoed back with the configured faults.
 */
#include "tests/support/fake_chat_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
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
    // sin_port is still zero here, so the kernel picks the port, and getsockname reads back which
    // one it chose. The caller owns the returned descriptor; nothing listens on it yet.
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

// The pause starts when the previous write has been handed over, because the same thread sends the
// writes one after another.
FakeChatReply& FakeChatReply::thenAfter(std::chrono::milliseconds pause, std::string bytes)
{
    writes.push_back({std::move(bytes), false, pause});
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

// With `done` false the stream still closes normally but lacks the end marker, so a client can be
// shown an answer that stops early.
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
    // The extra pair of braces makes `choices` an array holding one object. dump() escapes line
    // breaks inside `piece`, so the blank line added below is the only one and the event cannot
    // split. It throws on invalid UTF-8, so a piece must not cut a character in half.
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
    server_.on("POST", ".*", [this](const httplib::Request& request, httplib::Response& response) {
        const FakeChatReply reply = nextReply(request.body);
        response.status = reply.status;
        // A whole reply is sent at once: gates, pauses, delay and holdOpen play no part, and it
        // touches neither the in-flight nor the sent-writes counters.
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
            maxInFlight_ = std::max(maxInFlight_, inFlight_);
        }
        // The provider runs after this handler has returned, so it holds its own copy of `reply`.
        // One call sends the entire script; returning false breaks the stream off instead of
        // ending it properly.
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
                if (reply.delay.count() > 0)
                    std::this_thread::sleep_for(reply.delay);
                for (const FakeChatWrite& write : reply.writes) {
                    if (write.pause.count() > 0)
                        std::this_thread::sleep_for(write.pause);
                    // awaitRelease fails for two reasons, and asking clientStays again tells them
                    // apart: a client still there means the server is stopping, which must not
                    // count as a client gone.
                    if (write.gated && !awaitRelease(clientStays))
                        return clientStays() ? false : clientWent();
                    if (!sink.write(write.bytes.data(), write.bytes.size()))
                        return clientWent();
                    // The lock lasts only to the end of this iteration. It must be free before the
                    // next gated write, since awaitRelease takes the same non-recursive mutex.
                    std::lock_guard lock(mutex_);
                    ++writesSent_;
                }
                // Ending a held stream uses up one release, just as a gated write does. A reply
                // with two gated writes and holdOpen therefore needs three.
                if (reply.holdOpen && !awaitRelease(clientStays))
                    return clientStays() ? false : clientWent();
                sink.done();
                return true;
            },
            [this](bool) {
                // Runs however the answer ended, so every increment made in the handler is matched
                // by one decrement.
                std::lock_guard lock(mutex_);
                --inFlight_;
                changed_.notify_all();
            });
    });
}

FakeChatServer::~FakeChatServer()
{
    // Waiting answers see stopping_ and give up. The lock is dropped when this body ends, before
    // server_ is destroyed, so its threads can still take mutex_ and finish.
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

// Releases are running credits, not signals: one given before any answer reaches its gate is kept.
// After release(2) the next two gates pass without waiting, whichever answers they belong to.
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
        // The connection check and the caller's follow-up run without the mutex, so other answers
        // and the test are not held up. State may change meanwhile, which is why the loop tests
        // its conditions again.
        lock.unlock();
        const bool stays = clientStays();
        lock.lock();
        if (!stays)
            return false;
        // The timeout matters because a client closing its connection notifies nobody; only the
        // next poll finds out.
        changed_.wait_for(lock, kFakeChatPollInterval);
    }
    ++gatesPassed_;
    return true;
}

// Scripted replies come first, then the standing one, then translation, then the 500. The standing
// reply is never used up, so once scriptAll is called translate has no effect. mutex_ is held
// throughout, and translationReply relies on that for its counters and must not lock it again.
FakeChatReply FakeChatServer::nextReply(const std::string& body)
{
    std::lock_guard lock(mutex_);
    if (!scripted_.empty()) {
        FakeChatReply reply = std::move(scripted_.front());
        scripted_.pop_front();
        return reply;
    }
    if (always_)
        return *always_;
    if (translation_) {
        FakeChatReply reply = translationReply(body);
        reply.delay = translation_->delay;
        return reply;
    }
    return FakeChatReply::whole(500, R"({"error":{"message":"no reply scripted"}})");
}

void FakeChatServer::translate(FakeTranslation behaviour)
{
    std::lock_guard lock(mutex_);
    translation_ = std::move(behaviour);
}

int FakeChatServer::maxInFlight() const
{
    std::lock_guard lock(mutex_);
    return maxInFlight_;
}

namespace {

// The system and the last user message of a chat body, in either protocol.
std::pair<std::string, std::string> fakeChatPrompts(const std::string& body)
{
    // With exceptions turned off, a malformed body gives a discarded value that is not an object,
    // so both prompts come back empty.
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    std::string system;
    std::string user;
    if (!json.is_object())
        return {system, user};
    // One protocol carries the system prompt as a top-level member, the other as a message with
    // the role "system". In the loop later messages overwrite earlier ones, which leaves the last
    // user message.
    if (json.contains("system") && json["system"].is_string())
        system = json["system"].get<std::string>();
    for (const nlohmann::json& message : json.value("messages", nlohmann::json::array())) {
        const std::string role = message.value("role", "");
        const std::string content = message.value("content", "");
        if (role == "system")
            system = content;
        else if (role == "user")
            user = content;
    }
    return {system, user};
}

// Depends on this phrase standing in the client's title prompt. If the client's wording changes,
// title requests are handled as block requests.
bool fakeIsTitlePrompt(const std::string& system)
{
    return system.find("文章标题翻译") != std::string::npos;
}

// Block number and text, as the client numbered them.
std::vector<std::pair<int, std::string>> fakeNumberedBlocks(const std::string& user)
{
    static const std::regex marker(R"(\[\[\[(\d+)\]\]\]\n)");
    std::vector<std::pair<int, std::string>> blocks;
    std::vector<std::smatch> matches;
    for (auto it = std::sregex_iterator(user.begin(), user.end(), marker); it != std::sregex_iterator(); ++it)
        matches.push_back(*it);
    for (std::size_t i = 0; i < matches.size(); ++i) {
        // A block runs from the end of its marker to the start of the next, or to the end of the
        // message. In "[[[1]]]\nab\n\n[[[2]]]\ncd" the first spans 8 to 12 and, without its
        // trailing blank line, is "ab"; the second spans 20 to 22. Text before the first marker is
        // ignored.
        const std::size_t start = std::size_t(matches[i].position(0) + matches[i].length(0));
        const std::size_t end =
            i + 1 < matches.size() ? std::size_t(matches[i + 1].position(0)) : user.size();
        std::string text = user.substr(start, end - start);
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0)
            text.resize(text.size() - 2);
        blocks.emplace_back(std::stoi(matches[i][1].str()), text);
    }
    return blocks;
}

} // namespace

bool FakeChatServer::isTitleRequest(const RecordedRequest& request)
{
    return fakeIsTitlePrompt(fakeChatPrompts(request.body).first);
}

std::vector<std::string> FakeChatServer::blocksSent(const RecordedRequest& request)
{
    const auto [system, user] = fakeChatPrompts(request.body);
    std::vector<std::string> texts;
    if (fakeIsTitlePrompt(system))
        return texts;
    for (const auto& [number, text] : fakeNumberedBlocks(user))
        texts.push_back(text);
    return texts;
}

FakeChatReply FakeChatServer::translationReply(const std::string& body)
{
    const FakeTranslation& behaviour = *translation_;
    const auto [system, user] = fakeChatPrompts(body);
    if (fakeIsTitlePrompt(system))
        return FakeChatReply::openAiPieces({behaviour.titleAnswer});
    // Title requests have returned already and do not count. With failFirst 2, block requests one
    // and two get the 500 and the third is answered.
    ++blockRequests_;
    if (blockRequests_ <= behaviour.failFirst)
        return FakeChatReply::whole(500, R"({"error":{"message":"busy"}})");
    if (behaviour.stall)
        return FakeChatReply::stream().heldOpen();
    std::vector<std::pair<int, std::string>> blocks = fakeNumberedBlocks(user);
    if (behaviour.reorder)
        std::reverse(blocks.begin(), blocks.end());
    std::vector<std::string> pieces;
    if (!behaviour.preface.empty())
        pieces.push_back(behaviour.preface);
    for (const auto& [number, text] : blocks) {
        bool dropped = false;
        for (const std::string& needle : behaviour.drop) {
            // Counted per needle across all requests. With dropTimes 1 the first matching block is
            // left out, and a repeated request for it gets its translation.
            if (text.find(needle) != std::string::npos && dropped_[needle] < behaviour.dropTimes) {
                ++dropped_[needle];
                dropped = true;
            }
        }
        if (dropped)
            continue;
        const std::string marker = "[[[" + std::to_string(number) + "]]]\n";
        if (behaviour.repeatWithDraft)
            pieces.push_back(marker + "草稿\n\n");
        pieces.push_back(marker + FakeTranslation::of(text) + "\n\n");
    }
    if (behaviour.repeatWithDraft) {
        // The final texts again, after all the drafts.
        std::vector<std::string> ordered;
        // Two passes keep the block order within each group: 1 draft, 1 final, 2 draft, 2 final
        // becomes 1 draft, 2 draft, 1 final, 2 final.
        for (const std::string& piece : pieces) {
            if (piece.find("草稿") != std::string::npos)
                ordered.push_back(piece);
        }
        for (const std::string& piece : pieces) {
            if (piece.find("草稿") == std::string::npos)
                ordered.push_back(piece);
        }
        pieces = ordered;
    }
    return FakeChatReply::openAiPieces(pieces);
}

// The port is bound only to learn a free number, then closed without ever listening.
int refusedPort()
{
    int port = 0;
    ::close(boundLoopbackSocket(port));
    return port;
}

SilentPort::SilentPort(Mode mode)
{
    listener_ = boundLoopbackSocket(port_);
    // In the silent mode the kernel completes connections from the backlog by itself, so clients
    // connect although nothing calls accept.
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
        // Non-blocking, because a connect that never completes would otherwise hang this
        // constructor. The sockets stay open until the destructor.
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
