/*
 * Checks how the throttle spaces requests and when it gives up, then which failures count as rate
 * limits. A row of scripted answers goes through the throttle one by one, while the drive helper
 * advances a fake clock and the start times are recorded. Spacing runs from start to start; the
 * expected times are exact because the waits used are multiples of the 100 ms step.
 */
#include "account/src/cloud/transport/sync_throttle.h"
#include "account/src/network/http_failure.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

enum class Answer { ok, rateLimit, serverError };

HttpFailure statusFailure(int status)
{
    return HttpFailure(HttpFailure::Kind::BadResponse, u"PUT /dav/a.json: HTTP %1"_s.arg(status),
                       HttpResponse{status, {}, {}, QString()});
}

// Being a coroutine, it does not throw at the call: the failure is kept in the task and surfaces
// where the throttle awaits it, as with a real request.
QCoro::Task<int> answerWith(Answer answer)
{
    if (answer == Answer::rateLimit)
        throw statusFailure(429);
    if (answer == Answer::serverError)
        throw statusFailure(500);
    co_return 1;
}

// How a row of paced requests went: when each started (ms after the row began) and the count
// of the rate-limit abort, if one ended it.
struct PacedRow {
    // Noted inside the callback, which the throttle calls once its wait is over, so these are the
    // real starts and not the times of asking.
    QList<qint64> startsMs;
    std::optional<int> abortedWith;
    QString abortMessage;
};

// The requests one after the other, as an engine makes them: a failed request is skipped, the
// abort ends the row.
QCoro::Task<> runRow(SyncThrottle& throttle, const Clock& clock, qint64 originMs, QList<Answer> answers,
                     PacedRow& row)
{
    for (const Answer answer : answers) {
        try {
            QCoro::Task<int> paced = throttle.paced<int>([&row, &clock, originMs, answer] {
                row.startsMs.append(clock.nowMs() - originMs);
                return answerWith(answer);
            });
            co_await std::move(paced);
        } catch (const CloudRateLimitedException& limited) {
            row.abortedWith = limited.count();
            row.abortMessage = limited.message();
            // The remaining answers are never asked for, so an aborted row has fewer starts than
            // answers.
            co_return;
        } catch (const HttpFailure&) {
        }
    }
}

// Drives the row on the fake clock in steps of 100 ms until it ends.
PacedRow drive(FakeClock& clock, SyncThrottle& throttle, QList<Answer> answers, qint64 originMs)
{
    // The coroutine refers to these locals and to the closure below, so they are declared before
    // the task and outlive it.
    PacedRow row;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        QCoro::Task<> running = runRow(throttle, clock, originMs, answers, row);
        co_await std::move(running);
        done = true;
    };
    QCoro::Task<> task = body();
    for (int step = 0; step < 1000 && !done; ++step) {
        waitForPostedEvents();
        // Checked again because the events may have ended the row. The clock then stays at the
        // moment of the end, which the carry-over test builds on.
        if (!done)
            clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(done) << "the paced requests did not end";
    return row;
}

struct PacingCase {
    const char* name;
    int intervalMs;
    QList<Answer> answers;
    QList<qint64> startsMs;
    std::optional<int> abortedWith;
};

TEST(SyncThrottleTest, PacesRequestStartsAndEndsTheRunOnTheThirdRateLimitInARow)
{
    using enum Answer;
    // With 700 ms spacing, a rate limit doubles the next gap. In the reset row, the limit at 0
    // puts the success at 1400; the count is back to zero and the next start is 2100. Two more
    // limits give 3500 and 4900, and the row goes on because the count reached only 2. Server
    // errors keep the plain gap and do not count. With interval 0 even a rate limit causes no
    // wait.
    const PacingCase cases[] = {
        {"the first request does not wait, then 700 ms apart", 700, {ok, ok, ok}, {0, 700, 1400}, {}},
        {"1400 ms after a rate limit, 700 again after a success",
         700,
         {rateLimit, ok, ok},
         {0, 1400, 2100},
         {}},
        {"three rate limits in a row end the run",
         700,
         {rateLimit, rateLimit, rateLimit, ok},
         {0, 1400, 2800},
         3},
        {"a success in between resets the count",
         700,
         {rateLimit, ok, rateLimit, rateLimit, ok},
         {0, 1400, 2100, 3500, 4900},
         {}},
        {"a server error is no rate limit",
         700,
         {serverError, serverError, serverError, ok},
         {0, 700, 1400, 2100},
         {}},
        {"interval 0 switches pacing off", 0, {ok, rateLimit, ok}, {0, 0, 0}, {}},
    };
    for (const PacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh clock and throttle per case, since the count and the last start would otherwise
        // carry over.
        FakeClock clock;
        SyncThrottle throttle(clock, c.intervalMs);
        const PacedRow row = drive(clock, throttle, c.answers, clock.nowMs());
        EXPECT_EQ(row.startsMs, c.startsMs);
        EXPECT_EQ(row.abortedWith, c.abortedWith);
        if (c.abortedWith) {
            EXPECT_EQ(row.abortMessage, u"云盘限流（连续 3 次 429/503），已中止本轮，稍后自动续传"_s);
        }
    }
}

TEST(SyncThrottleTest, TheRateLimitCountCarriesIntoTheNextRun)
{
    using enum Answer;
    FakeClock clock;
    SyncThrottle throttle(clock);
    const qint64 origin = clock.nowMs();
    const PacedRow first = drive(clock, throttle, {rateLimit, rateLimit, rateLimit}, origin);
    ASSERT_EQ(first.abortedWith, 3);
    // This pause is part of the wait, not added to it: the last start was at 2800, so the next is
    // at 4200 and not at 4400.
    clock.advance(std::chrono::milliseconds(200));

    const PacedRow next = drive(clock, throttle, {rateLimit, ok}, origin);
    EXPECT_EQ(next.startsMs, QList<qint64>{2800 + 1400}) << "paced as after a rate limit";
    // The count stood at 3 and was not cleared by the abort, so a single further limit ends this
    // row at once, before its second answer.
    EXPECT_EQ(next.abortedWith, 4);
    EXPECT_EQ(next.abortMessage, u"云盘限流（连续 4 次 429/503），已中止本轮，稍后自动续传"_s);

    // The first start still waits 1400 ms after 4200. Its success clears the count, so the limit
    // at 6300 is only the first again; it delays the last request to 7700, whose success brings
    // the count back to 0.
    const PacedRow recovered = drive(clock, throttle, {ok, rateLimit, ok}, origin);
    EXPECT_EQ(recovered.startsMs, (QList<qint64>{4200 + 1400, 5600 + 700, 6300 + 1400}));
    EXPECT_EQ(recovered.abortedWith, std::nullopt);
    EXPECT_EQ(throttle.consecutiveRateLimits(), 0);
}

struct RateLimitCase {
    const char* name;
    std::exception_ptr error;
    bool rateLimit;
};

// Failures arrive as exception pointers, so the check must cope with what is no std::exception,
// like the thrown int, and with a null pointer; both count as no rate limit.
TEST(SyncThrottleTest, TellsRateLimitAnswersFromOtherFailures)
{
    const auto plain = [](const char* text) {
        return std::make_exception_ptr(std::runtime_error(text));
    };
    // Without a status the text decides. A number counts after a blank, so "with 429" matches and
    // "code=429" does not, while the two phrases match in either case. For a user-facing error the
    // match is in its second text, "HTTP 503", as the first holds no number.
    const RateLimitCase cases[] = {
        {"status 429", std::make_exception_ptr(statusFailure(429)), true},
        {"status 503", std::make_exception_ptr(statusFailure(503)), true},
        {"status 500", std::make_exception_ptr(statusFailure(500)), false},
        {"503 in the text without a status",
         std::make_exception_ptr(HttpFailure(HttpFailure::Kind::Unknown, u"GET /a.json: HTTP 503"_s)), true},
        {"Baidu Pan's 31045", plain("errno 31045: access too frequent"), true},
        {"429 after a blank", plain("upload failed with 429"), true},
        {"429 without a blank", plain("code=429"), false},
        {"too many requests, any case", plain("Too Many Requests"), true},
        {"service unavailable, any case", plain("Service Unavailable"), true},
        {"a 500 with none of the texts", plain("GET /a.json: HTTP 500 Internal Server Error"), false},
        {"a user-facing error's own text",
         std::make_exception_ptr(UserFacingError(u"云盘繁忙"_s, u"HTTP 503"_s)), true},
        {"not an exception", std::make_exception_ptr(42), false},
        {"nothing", std::exception_ptr(), false},
    };
    for (const RateLimitCase& c : cases)
        EXPECT_EQ(isRateLimitError(c.error), c.rateLimit) << c.name;
}

} // namespace
