/*
 * Runs the startup wiring to its end over a test library and checks the order of its work: library
 * steps first, the badge attach after them, readiness last. A test takes a wiring from forLibrary
 * or fills one by hand, then hands it to run(), which ties it to the fixture's ready_. The badge
 * step leaves its evidence in fixture fields, so a test can tell afterwards whether the back-fill
 * had already happened. Failures show in the AppShell error log, since a failing step does not
 * keep the wiring from completing.
 */
#include "account/src/utils/preferences.h"
#include "app/core/startup_ready.h"
#include "app/features/shell/startup_wiring.h"
#include "tests/app/features/library/repository_fixture.h"

#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

class StartupWiringTest : public RepositoryTest {
protected:
    // A generic article whose URL names a known site: the source back-fill changes it.
    void insertWechatArticle()
    {
        ArticleRow row = liveRow(u"100"_s);
        row.url = u"https://mp.weixin.qq.com/s/abc"_s;
        insert(row);
    }
    QString sourceOf(const QString& id) { return stored(id)->source; }

    // The badge attach of the wiring, recording when it ran.
    StartupWiring::Step badge()
    {
        return [this]() -> QCoro::Task<> {
            // Read at the moment the step runs: "wechat" means the back-fill has already rewritten
            // the row, "generic" that it has not.
            badgeAttachedAfterBackfill_ = sourceOf(u"100"_s) == u"wechat"_s;
            ++badgeAttaches_;
            co_return;
        };
    }

    void run(StartupWiring wiring)
    {
        runTask(runStartupWiring(std::move(wiring), QPointer<StartupReady>(&ready_)));
    }

    StartupReady ready_;
    int badgeAttaches_ = 0;
    bool badgeAttachedAfterBackfill_ = false;
};

TEST_F(StartupWiringTest, RunsTheLibraryChoresThenAttachesTheBadgeThenIsReady)
{
    insertWechatArticle();
    ASSERT_FALSE(ready_.isReady());

    run(StartupWiring::forLibrary(repository_, &preferences_, badge()));

    EXPECT_EQ(sourceOf(u"100"_s), u"wechat"_s);
    EXPECT_EQ(badgeAttaches_, 1);
    EXPECT_TRUE(badgeAttachedAfterBackfill_);
    EXPECT_TRUE(ready_.isReady());
    EXPECT_TRUE(messages("AppShell", "error").empty());
}

TEST_F(StartupWiringTest, AFailingChoreIsLoggedSkipsTheRestAndStillAttachesTheBadge)
{
    insertWechatArticle();
    // A preferences file whose folder is a file: the guide's done mark cannot be written.
    QFile blocker(home_.path() + u"/blocked"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences unwritable(home_.path() + u"/blocked/lumora.conf"_s);

    run(StartupWiring::forLibrary(repository_, &unwritable, badge()));

    EXPECT_EQ(messages("AppShell", "error"), std::vector<std::string>{"startup wiring failed"});
    EXPECT_EQ(sourceOf(u"100"_s), u"generic"_s) << "the back-fill after the failed step is skipped";
    EXPECT_EQ(badgeAttaches_, 1);
    EXPECT_TRUE(ready_.isReady());
}

TEST_F(StartupWiringTest, AFailingBadgeAttachIsLoggedAndTheWiringStillCompletes)
{
    StartupWiring wiring;
    int steps = 0;
    wiring.librarySteps = {[&steps]() -> QCoro::Task<> {
        ++steps;
        co_return;
    }};
    wiring.attachThoughtsBadge = []() -> QCoro::Task<> {
        // The unreachable co_return makes the lambda a coroutine, so the exception comes out of
        // the awaited task and not out of the call that creates it.
        throw std::runtime_error("badge");
        co_return;
    };
    run(std::move(wiring));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(messages("AppShell", "error"), std::vector<std::string>{"thoughts badge attach failed"});
    EXPECT_TRUE(ready_.isReady());
}

TEST_F(StartupWiringTest, ReadyIsSetOnlyOnceTheChoresHaveRun)
{
    // Waiters of the completion see the guide already in the library.
    bool sawGuide = false;
    auto waiting = [](StartupReady& ready, ArticleRepository& repository, bool& saw) -> QCoro::Task<> {
        QCoro::Task<bool> waiting = ready.wait();
        const bool started = co_await std::move(waiting);
        EXPECT_TRUE(started);
        QCoro::Task<QList<Article>> listing = repository.list();
        const QList<Article> articles = co_await std::move(listing);
        saw = !articles.isEmpty();
    };
    // The waiter starts before the wiring and suspends while ready_ is still unset. Readiness set
    // ahead of the chores would let it list an empty library and leave sawGuide false.
    QCoro::Task<> waiter = waiting(ready_, repository_, sawGuide);
    run(StartupWiring::forLibrary(repository_, &preferences_, {}));
    runTask(std::move(waiter));
    EXPECT_TRUE(sawGuide);
}

} // namespace
