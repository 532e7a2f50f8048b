#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <gmock/gmock.h>
#include <httplib.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using testing::ElementsAre;

namespace {

QCoro::Task<QByteArray> fetch(QNetworkAccessManager& network, QUrl url, QByteArray body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"text/plain"_s);
    std::unique_ptr<QNetworkReply> reply(co_await network.post(request, body));
    co_return reply->readAll();
}

QCoro::Task<int> neverFinishes()
{
    QTimer timer;
    timer.start(1h);
    co_await qCoro(timer).waitForTimeout();
    co_return 1;
}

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
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/echo");
    EXPECT_EQ(requests[0].query.find("x")->second, "1");
    EXPECT_EQ(requests[0].header("content-type"), "text/plain");
    EXPECT_EQ(requests[0].body, "hello");
}

TEST(TaskRunnerTest, FailsAHungCoroutineInsteadOfHanging)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(runTask(neverFinishes(), 100ms), TaskTimedOut);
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
    auto record = [&](QString name) { return [&, name] { fired.emplace_back(name, start.msecsTo(clock.now())); }; };

    auto late = clock.startTimer(3s, record(u"late"_s));
    auto early = clock.startTimer(1s, record(u"early"_s));
    auto cancelled = clock.startTimer(2s, record(u"cancelled"_s));
    cancelled.reset();

    clock.advance(2500ms);
    EXPECT_THAT(fired, ElementsAre(std::pair(u"early"_s, qint64(1000))));
    clock.advance(1s);
    EXPECT_THAT(fired, ElementsAre(std::pair(u"early"_s, qint64(1000)), std::pair(u"late"_s, qint64(3000))));
    EXPECT_EQ(start.msecsTo(clock.now()), 3500);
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
    EXPECT_EQ(qgetenv("HOME"), homeBefore);
    EXPECT_FALSE(QFileInfo::exists(home));
}
