/*
 * Advances a fake clock by hand to check that each push request restarts a three-second wait and a
 * throwing push logs no error.
 */
#include "app/features/sync/content_cloud_sync.h"
#include "tests/account/services/services_fixture.h"

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

class ContentCloudSyncTest : public ServicesFixture {
protected:
    ContentCloudSync sync_{clock_};
    int pushes_ = 0;
};

} // namespace

TEST_F(ContentCloudSyncTest, ABurstOfChangesMakesOnePushThreeSecondsAfterTheLast)
{
    sync_.setAutoPush([this]() -> QCoro::Task<> {
        ++pushes_;
        co_return;
    });
    for (int i = 0; i < 10; ++i) {
        sync_.schedulePush();
        clock_.advance(1s);
    }
    EXPECT_EQ(pushes_, 0);
    // The last request came at 9 s and the loop ended at 10 s, so this reaches 2.999 s.
    clock_.advance(1999ms);
    EXPECT_EQ(pushes_, 0);
    clock_.advance(1ms);
    EXPECT_EQ(pushes_, 1);
    clock_.advance(10s);
    EXPECT_EQ(pushes_, 1);
}

TEST_F(ContentCloudSyncTest, AFailingPushIsDroppedWithoutARecord)
{
    // No push function is set yet, so this wait adds nothing to the count.
    sync_.schedulePush();
    clock_.advance(3s);

    sync_.setAutoPush([this]() -> QCoro::Task<> {
        ++pushes_;
        // The co_return after it makes this lambda a coroutine, so the exception travels through
        // the task.
        throw std::runtime_error("upload refused");
        co_return;
    });
    sync_.schedulePush();
    clock_.advance(3s);

    EXPECT_EQ(pushes_, 1);
    for (const auto& record : runTask(UnifiedLog::readRecent(1000)))
        EXPECT_NE(record.value("level", ""), "error") << record.dump();
}
