#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/action_logger.h"
#include "account/src/log/stats_policy.h"
#include "account/src/log/tovani_log.h"
#include "tests/account/log/log_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/wait_for.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QTest>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

class EntryPointTest : public LogTest {
protected:
    std::vector<ordered_json> today() const { return recordsOf(dayFile(u"20260115"_s)); }
};

QCoro::Task<> failAfter(QFuture<void> signal, bool standardError)
{
    co_await signal;
    if (standardError)
        throw std::invalid_argument("bad id");
    throw 42;
}

QCoro::Task<> succeedAfter(QFuture<void> signal)
{
    co_await signal;
}

} // namespace

TEST_F(EntryPointTest, ShortNamesWriteTheSameRecords)
{
    runTask(TovaniLog::init());
    ASSERT_TRUE(UnifiedLog::logDirPath());
    TovaniLog::e(u"Net"_s, u"failed"_s, LogError{u"E"_s, u"boom"_s});
    ActionLogger::log(u"share_app"_s, ordered_json{{"to", "mail"}});
    ActionLogger::log(u"opened"_s);

    const auto records = today();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1]["type"], "error");
    EXPECT_EQ(records[1]["err"]["msg"], "boom");
    EXPECT_EQ(records[2]["op"], "share_app");
    EXPECT_EQ(records[2]["input"], (ordered_json{{"to", "mail"}}));
    EXPECT_FALSE(records[3].contains("input"));
}

TEST_F(EntryPointTest, DevicePolicyIsDecidedOnceAndANoIsLoggedOnce)
{
    start();
    const bool first = runTask(StatsPolicy::shouldReportDevice());
    EXPECT_EQ(runTask(StatsPolicy::shouldReportDevice()), first);
#ifdef LUMORA_DEBUG_BUILD
    EXPECT_FALSE(first);
    const auto records = today();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["tag"], "StatsPolicy");
    EXPECT_EQ(records[1]["level"], "info");
    EXPECT_EQ(records[1]["message"], "debug 测试包：设备统计不上报（deviceId 置空）");
#else
    EXPECT_TRUE(first);
    EXPECT_EQ(today().size(), 1u);
#endif
}

TEST_F(EntryPointTest, DetachedTaskFailureIsLoggedWithItsServiceTag)
{
    start();
    const struct {
        bool standardError;
        const char* type;
        const char* msg;
    } cases[] = {{true, "std::invalid_argument", "bad id"}, {false, "unknown", "unknown exception"}};
    for (const auto& c : cases) {
        QPromise<void> gate;
        gate.start();
        startDetached(failAfter(gate.future(), c.standardError), u"CloudConfigSync"_s);
        const qsizetype printed = console().size();
        gate.finish();
        ASSERT_TRUE(waitFor([&] { return console().size() > printed; }));
        EXPECT_EQ(console().last(),
                  u"[error/CloudConfigSync] uncaught async error err="_s + QString::fromUtf8(c.msg));
        const auto records = today();
        EXPECT_EQ(records.back()["message"], "uncaught async error");
        EXPECT_EQ(records.back()["err"], (ordered_json{{"type", c.type}, {"msg", c.msg}}));
    }
}

TEST_F(EntryPointTest, DetachedTaskWhoseOwnerIsGoneEndsWithADebugLine)
{
    start();
    for (const bool workFails : {false, true}) {
        SCOPED_TRACE(workFails ? "the awaited work failed too" : "the awaited work succeeded");
        QPromise<void> gate;
        gate.start();
        auto* owner = new QObject;
        bool resumed = false;
        auto held = std::make_shared<int>(0);
        const std::weak_ptr<int> frame = held;
        const qsizetype printed = console().size();
        startDetached(
            [](QObject* owner, QCoro::Task<> waiting, std::shared_ptr<int>, bool* resumed) -> QCoro::Task<> {
                co_await boundTo(owner, std::move(waiting));
                *resumed = true;
            }(owner, workFails ? failAfter(gate.future(), true) : succeedAfter(gate.future()),
                                                                                           std::move(held),
                                                                                           &resumed),
            u"Sync"_s);
        delete owner;
        gate.finish();
        ASSERT_TRUE(
            waitFor([&] { return frame.expired(); }, std::chrono::seconds(10), "the detached task's end"));

        EXPECT_FALSE(resumed);
        const QStringList lines = console().mid(printed);
        for (const QString& line : lines)
            EXPECT_FALSE(line.startsWith(u"[error/"_s)) << line.toStdString();
        const QString stopped = u"[debug/Sync] stopped: its owner is gone"_s;
        EXPECT_TRUE(lines.contains(
            workFails ? stopped + u" (the awaited work failed: std::invalid_argument: bad id)"_s : stopped))
            << lines.join(u"\n"_s).toStdString();
    }
}

TEST_F(EntryPointTest, DetachedTaskThatSucceedsLogsNothing)
{
    start();
    QPromise<void> gate;
    gate.start();
    bool done = false;
    startDetached(
        [](QFuture<void> signal, bool* done) -> QCoro::Task<> {
            co_await succeedAfter(signal);
            *done = true;
        }(gate.future(), &done),
        u"Sync"_s);
    EXPECT_FALSE(done);
    gate.finish();
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(today().size(), 1u);
}
