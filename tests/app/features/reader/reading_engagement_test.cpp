/*
 * Checks that a reader counts as engaged exactly once, either after dwelling long enough or at
 * once through an explicit signal. The fixture tests move a fake clock by hand, so the 5 second
 * limit can be tested to the millisecond. The callback appends each signal to a vector, whose size
 * shows how often engagement was reported. The last test uses the system clock instead, to run a
 * real timer.
 */
#include "app/features/reader/reading_engagement.h"
#include "tests/support/fake_clock.h"
#include "tests/support/wait_for.h"

#include <QTest>
#include <gtest/gtest.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

class ReadingEngagementTest : public testing::Test {
protected:
    FakeClock clock_;
    std::vector<ReadingEngagementSignal> engaged_;
    // Must stay the last member: it is built with clock_ and its callback writes to engaged_, so
    // both have to exist before it and outlive it.
    ReadingEngagement engagement_{5s, [this](ReadingEngagementSignal s) { engaged_.push_back(s); }, clock_};
};

} // namespace

TEST_F(ReadingEngagementTest, DwellOfFiveSecondsEngagesOnce)
{
    engagement_.resumeDwell();
    engagement_.resumeDwell();
    EXPECT_EQ(clock_.pendingTimers(), 1) << "a second resume does not start a second timer";
    clock_.advance(4999ms);
    EXPECT_TRUE(engaged_.empty());
    clock_.advance(1ms);
    ASSERT_EQ(engaged_.size(), 1u);
    EXPECT_EQ(engaged_[0], ReadingEngagementSignal::dwell);
    EXPECT_EQ(engagement_.engagedBy(), ReadingEngagementSignal::dwell);

    // Once engaged, neither a new dwell nor another signal may report again; the 10 seconds would
    // be enough for a second dwell to end.
    engagement_.resumeDwell();
    engagement_.engage(ReadingEngagementSignal::interact);
    clock_.advance(10s);
    EXPECT_EQ(engaged_.size(), 1u) << "engaged is final";
    EXPECT_FALSE(engagement_.isDwelling());
}

TEST_F(ReadingEngagementTest, PauseBeforeTheEndPreventsThatDwell)
{
    engagement_.resumeDwell();
    clock_.advance(4900ms);
    engagement_.pauseDwell();
    // 4.9 s + 1 s passes the 5 s limit, so a timer that survived the pause would fire here.
    clock_.advance(1s);
    EXPECT_TRUE(engaged_.empty());
    EXPECT_FALSE(engagement_.isEngaged());

    engagement_.resumeDwell();
    // If the earlier 4.9 s were carried over, the dwell would end after only 100 ms of this step.
    clock_.advance(4999ms);
    EXPECT_TRUE(engaged_.empty()) << "a resumed dwell starts from zero";
    clock_.advance(1ms);
    EXPECT_EQ(engaged_.size(), 1u);
}

TEST_F(ReadingEngagementTest, SignalEngagesAtOnceAndStopsTheDwell)
{
    engagement_.resumeDwell();
    clock_.advance(2s);
    engagement_.engage(ReadingEngagementSignal::scroll);
    ASSERT_EQ(engaged_.size(), 1u);
    EXPECT_EQ(engaged_[0], ReadingEngagementSignal::scroll);
    EXPECT_FALSE(engagement_.isDwelling());
    // The dwell would have ended 3 s into this step, so a timer left running would add a second
    // entry.
    clock_.advance(10s);
    EXPECT_EQ(engaged_.size(), 1u);
    EXPECT_EQ(readingEngagementSignalName(ReadingEngagementSignal::interact), QStringLiteral("interact"));
}

TEST(ReadingEngagementSystemClock, DwellTimerMayEndItselfWhenItFires)
{
    // Engaging stops the dwell, which destroys the Qt timer that is firing at that moment.
    std::vector<ReadingEngagementSignal> engaged;
    ReadingEngagement engagement(
        20ms, [&engaged](ReadingEngagementSignal s) { engaged.push_back(s); }, Clock::system());
    engagement.resumeDwell();
    EXPECT_TRUE(waitFor([&engaged] { return !engaged.empty(); }));
    EXPECT_EQ(engagement.engagedBy(), ReadingEngagementSignal::dwell);
    EXPECT_FALSE(engagement.isDwelling());
}
