/*
 * Tests the test helpers themselves: the local HTTP server, the coroutine runner, the fake clock,
 * the temporary home, the waiting functions, the event loop meter and the golden file comparison.
 * Helpers that must fail are made to fail here, and the failure is caught as an exception, a
 * returned result or an expected GoogleTest failure. Most time checks use bounds well away from
 * the nominal delay, so a slow machine does not upset them. Process-wide state such as environment
 * variables is put back, since later tests in the same process would see it.
 */
#include "tests/support/cpu_time.h"
#include "tests/support/event_loop_gaps.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/golden.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/time_zone.h"
#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <httplib.h>
#include <thread>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// `url` and `body` are taken by value so that they live in the coroutine frame across the
// suspension, even when the caller passed temporaries. `network` is only a reference and has to
// outlive the task.
QCoro::Task<QByteArray> fetch(QNetworkAccessManager& network, QUrl url, QByteArray body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"text/plain"_s);
    std::unique_ptr<QNetworkReply> reply(co_await network.post(request, body));
    co_return reply->readAll();
}

// Suspends on an hour-long timer, so the 100 ms limit it is run with comes first.
QCoro::Task<int> neverFinishes()
{
    QTimer timer;
    timer.start(1h);
    co_await qCoro(timer).waitForTimeout();
    co_return 1;
}

// The short sleep makes the exception come after a suspension, when runTask is already inside its
// event loop, instead of during the first call.
QCoro::Task<int> fails()
{
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("boom");
}

} // namespace

TEST(FakeHttpServerTest, AnswersOnLoopbackAndRecordsRequests)
{
    FakeHttpServer server;
    server.on("POST", "/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("got " + request.body, "text/plain");
    });
    QNetworkAccessManager network;

    const QByteArray answer = runTask(fetch(network, server.url(u"/echo?x=1"_s), "hello"));

    EXPECT_EQ(answer, "got hello");
    EXPECT_EQ(server.url().host(), u"127.0.0.1"_s);
    const auto requests = server.requests();
    // Fatal, because the lines below index the first element.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // Path and query are recorded apart: "/echo?x=1" gives the path "/echo" and x = "1".
    EXPECT_EQ(requests[0].path, "/echo");
    EXPECT_EQ(requests[0].query.find("x")->second, "1");
    EXPECT_EQ(requests[0].header("content-type"), "text/plain");
    EXPECT_EQ(requests[0].body, "hello");
}

TEST(TaskRunnerTest, FailsAHungCoroutineInsteadOfHanging)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(runTask(neverFinishes(), 100ms), TaskTimedOut);
    // Generous for a slow machine, yet below runTask's default of 20 s, so it also shows that the
    // 100 ms passed in was used.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(TaskRunnerTest, RethrowsWhatTheCoroutineThrew)
{
    EXPECT_THROW(runTask(fails()), std::runtime_error);
}

TEST(FakeClockTest, FiresDueTimersInOrderAtTheirOwnTimeAndSkipsCancelledOnes)
{
    FakeClock clock;
    const QDateTime start = clock.now();
    std::vector<std::pair<QString, qint64>> fired;
    // Makes a callback that notes its name and how many milliseconds after `start` the clock reads
    // while the callback runs.
    auto record = [&](QString name) {
        return [&, name] {
            fired.emplace_back(name, start.msecsTo(clock.now()));
        };
    };

    // Started in a different order from the one they are due in, so the firing order can't come
    // from the order of the calls.
    auto late = clock.startTimer(3s, record(u"late"_s));
    auto early = clock.startTimer(1s, record(u"early"_s));
    auto cancelled = clock.startTimer(2s, record(u"cancelled"_s));
    // Dropping the handle cancels the timer. It was due at 2 s, inside the first advance, so it
    // would show up there if it still fired.
    cancelled.reset();

    clock.advance(2500ms);
    // The clock moves to 2500 ms, but the callback has to read 1000, the timer's own due time, and
    // not the end of the advance.
    EXPECT_THAT(fired, ElementsAre(std::pair(u"early"_s, qint64(1000))));
    // Goes from 2500 to 3500 ms and so passes the late timer's 3000.
    clock.advance(1s);
    EXPECT_THAT(fired, ElementsAre(std::pair(u"early"_s, qint64(1000)), std::pair(u"late"_s, qint64(3000))));
    EXPECT_EQ(start.msecsTo(clock.now()), 3500);
}

// A test that moves the process between zones (two devices in one process) moves how the clock
// reads, not when it is: a timer due in a second still fires a second later.
TEST(FakeClockTest, KeepsItsInstantAndItsTimersAcrossATimeZoneChange)
{
    TimeZone zone("CST-8");
    // One start in UTC and one in local time. The local one is the harder case: its wall-clock
    // reading changes with the zone while its instant must not.
    for (const QDateTime& start : {QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC),
                                   QDateTime(QDate(2026, 1, 15), QTime(10, 0))}) {
        // Needed on each pass, because the previous one left the process in the other zone.
        TimeZone::set("CST-8");
        FakeClock clock(start);
        clock.advance(10ms);
        const qint64 before = clock.now().toMSecsSinceEpoch();
        bool fired = false;
        auto timer = clock.startTimer(1s, [&] { fired = true; });

        // POSIX signs count westwards, so this goes from eight hours ahead of UTC to eight behind
        // in January. The local start, 10:00 on the 15th, is 02:00 UTC and now reads 18:00 on the
        // 14th.
        TimeZone::set("PST8PDT,M3.2.0,M11.1.0");
        EXPECT_EQ(clock.now().toMSecsSinceEpoch(), before);
        EXPECT_EQ(clock.now().timeSpec(), start.timeSpec());
        clock.advance(1s);
        EXPECT_TRUE(fired);
        EXPECT_EQ(clock.now().toMSecsSinceEpoch(), before + 1000);
    }
}

TEST(TempHomeTest, PointsTheAppFoldersIntoATemporaryHomeAndRestoresIt)
{
    const QByteArray homeBefore = qgetenv("HOME");
    QString home;
    {
        TempHome temp;
        home = temp.path();
        EXPECT_TRUE(temp.appDataPath().startsWith(home)) << temp.appDataPath().toStdString();
        EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::TempLocation).startsWith(home));
    }
    // Checked after the inner scope, since the destructor is what restores the variable and
    // removes the folder.
    EXPECT_EQ(qgetenv("HOME"), homeBefore);
    EXPECT_FALSE(QFileInfo::exists(home));
}

TEST(WaitForTest, ReturnsAsSoonAsTheConditionHoldsWhateverMakesItTrue)
{
    // A queued timer, a deferred delete and another thread that posts nothing.
    QObject context;
    bool timerFired = false;
    QTimer::singleShot(30ms, &context, [&timerFired] { timerFired = true; });
    auto* doomed = new QObject;
    QPointer<QObject> watched(doomed);
    // The object goes only when the event loop handles the deferred delete, so waitFor has to
    // deliver those as well.
    doomed->deleteLater();
    std::atomic<bool> threadDone = false;
    std::thread worker([&threadDone] {
        std::this_thread::sleep_for(30ms);
        threadDone = true;
    });

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(waitFor([&] { return timerFired; }, 5s));
    EXPECT_TRUE(waitFor([&] { return watched.isNull(); }, 5s));
    EXPECT_TRUE(waitFor([&] { return threadDone.load(); }, 5s));
    // The thread writes to a local of this test, so it must be joined before the test returns.
    worker.join();
    // Timer and thread both need about 30 ms and run side by side; a wait that sat out its 5 s
    // limit would break this bound.
    EXPECT_LT(clock.elapsed(), 2000);
}

namespace {

// The condition can't hold, so waitFor uses up its 50 ms and puts the given text into its failure
// message.
bool waitForSomethingThatNeverHappens()
{
    return waitFor([] { return false; }, 50ms, "the sky to fall");
}

} // namespace

TEST(WaitForTest, FailsTheTestNamingWhatItWaitedForOnTimeout)
{
    QElapsedTimer clock;
    clock.start();
    // Starts as true, so that false afterwards can only come from waitFor's return value.
    bool held = true;
    // Swallows the failure waitFor reports and fails this test unless there is exactly one,
    // non-fatal and containing this text.
    EXPECT_NONFATAL_FAILURE(held = waitForSomethingThatNeverHappens(),
                            "the sky to fall did not hold within 50 ms");
    EXPECT_FALSE(held);
    EXPECT_GE(clock.elapsed(), 50);
}

TEST(WaitForTest, PostedEventsAndBackgroundWorkAreDeliveredWithoutWaitingForATime)
{
    // A queued call, and a pool task whose result is handed back through the event loop.
    QObject context;
    bool queued = false;
    QMetaObject::invokeMethod(
        &context, [&queued] { queued = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(waitForPostedEvents());
    EXPECT_TRUE(queued);

    std::atomic<bool> release = false;
    bool handedBack = false;
    QFutureWatcher<int> watcher;
    QObject::connect(&watcher, &QFutureWatcher<int>::finished, &context,
                     [&handedBack] { handedBack = true; });
    // The task spins until `release` is set, which keeps it running for as long as the test needs.
    watcher.setFuture(QtConcurrent::run([&release] {
        while (!release)
            std::this_thread::yield();
        return 7;
    }));
    EXPECT_TRUE(waitForPostedEvents());
    EXPECT_FALSE(handedBack) << "the task is still running";
    // Must come before the wait for background work, as the task can't end without it. The checks
    // above are non-fatal for the same reason: returning early would leave the task spinning on a
    // local that is gone.
    release = true;
    EXPECT_TRUE(waitForBackgroundWork());
    EXPECT_TRUE(handedBack);
}

TEST(EventLoopGapsTest, AThreadKeptFromItsEventLoopIsMeasuredAndAnIdleOneIsNot)
{
    EventLoopGaps gaps;
    // Lets the meter beat a few times first, so that the reading below is of an idle loop.
    ASSERT_TRUE(waitFor([&] { return gaps.beats() >= 3; }));
    EXPECT_LT(gaps.longestMs(), 60);
    // No real stretch is negative, so -1 would show that the callback never ran.
    qint64 notedLongest = -1;
    gaps.onLongerStretch([&] { notedLongest = gaps.longestMs(); });

    // Stands in for work that holds the event loop up: the thread computes, so the whole stretch
    // counts however busy the machine is.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            const auto start = threadCpuTime();
            while (threadCpuTime() - start < 120ms) {
            }
        },
        Qt::QueuedConnection);
    // The busy call is still queued here, as control has not gone back to the event loop; it runs
    // inside the wait below.
    const int before = gaps.beats();
    ASSERT_TRUE(waitFor([&] { return gaps.beats() >= before + 2; }));
    gaps.stop();
    // Leaves 10 ms of slack below the 120 ms computed.
    EXPECT_GE(gaps.longestMs(), 110);
    EXPECT_GE(gaps.longestWallMs(), 110);
    // Holds only if the callback runs after the new longest value is stored, and ran for the last
    // increase.
    EXPECT_EQ(notedLongest, gaps.longestMs());
}

class GoldenFilesTest : public testing::Test {
protected:
    // A developer's LUMORA_UPDATE_GOLDEN=1 must not change what these cases see.
    void SetUp() override { qunsetenv("LUMORA_UPDATE_GOLDEN"); }
    // Puts back only a value that was there before. A case that sets the variable has to unset it
    // itself.
    void TearDown() override
    {
        if (saved_)
            qputenv("LUMORA_UPDATE_GOLDEN", *saved_);
    }

    QByteArray read(const QString& path) const
    {
        QFile file(path);
        // A marker instead of empty bytes, so a missing file can't pass for an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    void write(const QString& path, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Initialized when the fixture is built, which is before SetUp unsets the variable.
    std::optional<QByteArray> saved_ = qEnvironmentVariableIsSet("LUMORA_UPDATE_GOLDEN")
                                           ? std::optional(qgetenv("LUMORA_UPDATE_GOLDEN"))
                                           : std::nullopt;
    // Has to stay above `golden_`, which is built from its path; members are initialized in the
    // order of declaration.
    QTemporaryDir dir_;
    GoldenFiles golden_{dir_.path()};
};

TEST_F(GoldenFilesTest, PassesOnEqualBytesAndClearsAnOldActualFile)
{
    write(golden_.expectedPath(u"out/page.json"_s), "{\"a\": 1}\n");
    // Left over from an imagined earlier failure; a pass has to remove it.
    write(golden_.actualPath(u"out/page.json"_s), "stale");

    EXPECT_TRUE(golden_.matches(u"out/page.json"_s, "{\"a\": 1}\n"));
    EXPECT_FALSE(QFileInfo::exists(golden_.actualPath(u"out/page.json"_s)));
}

TEST_F(GoldenFilesTest, AMismatchKeepsTheOutputBesideTheExpectedFileAndShowsAUnifiedDiff)
{
    write(golden_.expectedPath(u"notes.txt"_s), "same\nold line\ntail\n");

    const testing::AssertionResult result = golden_.matches(u"notes.txt"_s, "same\nnew line\ntail\n");

    EXPECT_FALSE(result);
    // Only the middle line differs, so the removed and the added line stand next to each other in
    // the diff.
    EXPECT_THAT(result.message(), HasSubstr("-old line\n+new line"));
    EXPECT_THAT(result.message(), HasSubstr("LUMORA_UPDATE_GOLDEN=1"));
    EXPECT_EQ(read(golden_.actualPath(u"notes.txt"_s)), "same\nnew line\ntail\n");
    // Outside update mode a mismatch must leave the expected file alone.
    EXPECT_EQ(read(golden_.expectedPath(u"notes.txt"_s)), "same\nold line\ntail\n");
}

TEST_F(GoldenFilesTest, AMissingExpectedFileFailsAndSaysHowToCreateIt)
{
    const testing::AssertionResult result = golden_.matches(u"new.json"_s, "{}");

    EXPECT_FALSE(result);
    EXPECT_THAT(result.message(), HasSubstr("no expected file"));
    EXPECT_EQ(read(golden_.actualPath(u"new.json"_s)), "{}");
}

TEST_F(GoldenFilesTest, UpdateModeRewritesTheExpectedFile)
{
    write(golden_.expectedPath(u"notes.txt"_s), "old\n");
    write(golden_.actualPath(u"notes.txt"_s), "new\n");
    qputenv("LUMORA_UPDATE_GOLDEN", "1");

    const testing::AssertionResult result = golden_.matches(u"notes.txt"_s, "new\n");
    // Unset before the checks, so that the last matches() compares with the rewritten file instead
    // of writing it again.
    qunsetenv("LUMORA_UPDATE_GOLDEN");

    EXPECT_TRUE(result);
    EXPECT_EQ(read(golden_.expectedPath(u"notes.txt"_s)), "new\n");
    EXPECT_FALSE(QFileInfo::exists(golden_.actualPath(u"notes.txt"_s)));
    EXPECT_TRUE(golden_.matches(u"notes.txt"_s, "new\n"));
}

TEST_F(GoldenFilesTest, RefusesNamesOutsideItsFolder)
{
    EXPECT_FALSE(golden_.matches(u"../escape.txt"_s, "x"));
    EXPECT_FALSE(golden_.matches(u"/tmp/escape.txt"_s, "x"));
    // A refused name must not leave its output in the parent folder either.
    EXPECT_FALSE(QFileInfo::exists(dir_.path() + u"/../escape.txt.actual"_s));
}

TEST(GoldenTreeTest, ComparesAFileTheCodeWroteWithTheTreesExpectedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sample.txt"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(u"First line of the sample.\nSecond line: 第二行。\n"_s.toUtf8());
    // Flushes the buffered text to disk before the file is compared by its path.
    file.close();

    EXPECT_TRUE(matchesGoldenFile(u"support/sample.txt"_s, path));
    EXPECT_FALSE(matchesGoldenFile(u"support/sample.txt"_s, dir.filePath(u"missing.txt"_s)));
}
