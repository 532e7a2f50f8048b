#pragma once

#include "tests/support/fake_http_server.h"

#include <QString>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One write of a scripted answer: its bytes go out as one chunk, after the test has released it
// when it is gated (FakeChatServer::release).
struct FakeChatWrite {
    std::string bytes;
    bool gated = false;
    // Waited (on the server's thread) before the write.
    std::chrono::milliseconds pause{0};
};

// How the fake chat server answers one request.
struct FakeChatReply {
    int status = 200;
    std::string contentType = "text/event-stream";
    // Chunked: each write is a chunk, sent as the script says. Otherwise the writes are joined
    // into one body with its length.
    bool chunked = true;
    std::vector<FakeChatWrite> writes;
    // After the last write the stream stays open until the client goes or a release arrives.
    bool holdOpen = false;
    // Waited (on the server's thread, the answer counted in flight) before the first write.
    std::chrono::milliseconds delay{0};

    // Adds a write.
    FakeChatReply& then(std::string bytes, bool gated = false);
    // Adds a write that waits for the test's release.
    FakeChatReply& thenAfterRelease(std::string bytes) { return then(std::move(bytes), true); }
    // Adds a write that goes `pause` after the one before.
    FakeChatReply& thenAfter(std::chrono::milliseconds pause, std::string bytes);
    FakeChatReply& heldOpen();

    // An event stream with one event per piece, ended by "data: [DONE]" when `done`.
    static FakeChatReply openAiPieces(const std::vector<std::string>& pieces, bool done = true);
    // An Anthropic event stream (message_start, one text delta per piece, message_stop when `stop`).
    static FakeChatReply anthropicPieces(const std::vector<std::string>& pieces, bool stop = true);
    // A whole (not chunked) body.
    static FakeChatReply whole(int status, std::string body, std::string contentType = "application/json");
    // An empty event stream to fill with then().
    static FakeChatReply stream();

    // "data: {choices:[{delta:{content}}]}" and a blank line.
    static std::string openAiEvent(const std::string& piece);
    // "event: content_block_delta", its data with a text delta, and a blank line.
    static std::string anthropicEvent(const std::string& piece);
};

// How the fake answers the translation client once nothing is scripted (FakeChatServer::translate):
// a block request ("[[[n]]]" blocks in its user message) gets each block back as
// FakeTranslation::of(text) under its number, shaped by the faults below; a title request, told by
// its system prompt, gets `titleAnswer`.
struct FakeTranslation {
    std::string titleAnswer = "译后的标题";
    // Blocks whose text contains one of these are left out of the first `dropTimes` answers that
    // carry them.
    std::vector<std::string> drop{};
    int dropTimes = INT_MAX;
    // The blocks in reverse order.
    bool reorder = false;
    // Every block twice, first with a draft text: the later text is the one that counts.
    bool repeatWithDraft = false;
    // Text before the first marker.
    std::string preface{};
    // The first this many block requests get a 500.
    int failFirst = 0;
    // Block requests get their head and then no byte until the test releases them.
    bool stall = false;
    // Waited before each answer (on the server's thread).
    std::chrono::milliseconds delay{0};

    static std::string of(const std::string& text) { return "译文：" + text; }
};

// A chat service on 127.0.0.1 that answers every POST from a script, byte for byte: chunked
// event streams whose writes a test releases one by one, or whole bodies of any status. It records
// every request (path, headers, body), counts the answers in flight and notices a client that
// closes its connection before the answer's end. Unscripted requests get a 500 with a JSON error, or
// the translation answers of translate().
class FakeChatServer {
public:
    FakeChatServer();
    // Lets every held answer go, then stops.
    ~FakeChatServer();
    FakeChatServer(const FakeChatServer&) = delete;
    FakeChatServer& operator=(const FakeChatServer&) = delete;

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    // The next request not yet answered gets `reply` (first in, first out).
    void script(FakeChatReply reply);
    // Every request gets `reply` once the scripted ones are used up.
    void scriptAll(FakeChatReply reply);
    // Requests that find nothing scripted are answered as a translation service would.
    void translate(FakeTranslation behaviour);
    // Whether a request is the translation client's title request.
    static bool isTitleRequest(const RecordedRequest& request);
    // The block texts a block request sent, in number order; empty for any other request.
    static std::vector<std::string> blocksSent(const RecordedRequest& request);
    // The most answers in flight at one time.
    int maxInFlight() const;
    // Lets `count` more gated writes (or held-open ends) go.
    void release(int count = 1);

    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    // Answers begun and not yet finished.
    int inFlight() const;
    // Answers whose client closed the connection before they were done.
    int clientsGone() const;
    // Scripted writes that went out, over all answers.
    int writesSent() const;

private:
    // Waits for a release while the client stays; false when the client went or the server stops.
    bool awaitRelease(const std::function<bool()>& clientStays);
    FakeChatReply nextReply(const std::string& body);
    FakeChatReply translationReply(const std::string& body);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FakeChatReply> scripted_;
    std::optional<FakeChatReply> always_;
    std::optional<FakeTranslation> translation_;
    int blockRequests_ = 0;
    std::map<std::string, int> dropped_;
    int maxInFlight_ = 0;
    int released_ = 0;
    int gatesPassed_ = 0;
    int inFlight_ = 0;
    int clientsGone_ = 0;
    int writesSent_ = 0;
    bool stopping_ = false;
    // Last: stopped and joined first, while the state above still stands.
    FakeHttpServer server_;
};

// A port on 127.0.0.1 where nothing listens: connecting is refused.
int refusedPort();

// A port on 127.0.0.1 that never answers. `AcceptsSilently`: the connection is made and the
// request goes out, but no byte comes back. `NeverConnects`: the connection itself never
// completes (the listen queue is kept full).
class SilentPort {
public:
    enum class Mode { AcceptsSilently, NeverConnects };

    explicit SilentPort(Mode mode = Mode::AcceptsSilently);
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};
