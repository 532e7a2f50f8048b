// The badge of new thoughts: attaching once, recounting, marking seen, and a count that started
// before the latest markSeen arriving late.

#include "app/features/thoughts/thoughts_badge_controller.h"
#include "tests/app/features/thoughts/thoughts_fixture.h"
#include "tests/support/wait_for.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// A counter whose answers the test holds back and lets through one by one.
class HeldCounter final : public QObject {
    Q_OBJECT
public:
    QCoro::Task<int> count(qint64 sinceMs)
    {
        asked.append(sinceMs);
        const int answer = answers.value(sinceMs, 0);
        if (holding)
            co_await qCoro(this, &HeldCounter::released);
        co_return answer;
    }

    QList<qint64> asked;
    QHash<qint64, int> answers;
    bool holding = false;

Q_SIGNALS:
    void released();
};

class ThoughtsBadgeTest : public ThoughtsTest {
protected:
    // 12 thoughts: 8 highlights (3 of them with thoughts, not counted apart) and 4 article notes.
    void fillTwelve()
    {
        addArticle(u"a1"_s, u"一"_s);
        addArticle(u"a2"_s, u"二"_s);
        for (int i = 0; i < 8; ++i)
            addHighlight(u"hl-%1"_s.arg(i), i % 2 ? u"a1"_s : u"a2"_s, u"句子"_s, 10 + i,
                         i < 3 ? QStringList{u"想法"_s} : QStringList{});
        for (int i = 0; i < 4; ++i)
            addNote(u"anote-%1"_s.arg(i), u"a1"_s, u"札记"_s, 30 + i);
    }
};

} // namespace

TEST_F(ThoughtsBadgeTest, AttachCountsEverythingThenMarkSeenClearsItOnce)
{
    fillTwelve();
    ThoughtsBadgeController badge(repository_.store(), annotationStore_, preferences_, clock_);
    QSignalSpy changed(&badge, &ThoughtsBadge::changed);
    await(badge.attach());
    EXPECT_EQ(badge.count(), 12);
    EXPECT_EQ(changed.count(), 1);

    clock_.advance(std::chrono::minutes(1));
    badge.markSeen();
    EXPECT_EQ(badge.count(), 0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(preferences_.getInt(ThoughtsBadgeController::kLastSeenKey).value_or(-1), clock_.nowMs());

    badge.markSeen();
    EXPECT_EQ(changed.count(), 2) << "a second markSeen notifies nobody";

    // A thought written after the visit counts again, through the library's change listener.
    clock_.advance(std::chrono::minutes(1));
    addNote(u"anote-new"_s, u"a1"_s, u"新札记"_s, 0);
    ASSERT_TRUE(waitFor([&] { return badge.count() == 1; }));
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(ThoughtsBadgeTest, TheStoredLastSeenTimeIsReadOnceAndASecondAttachDoesNothing)
{
    fillTwelve();
    preferences_.setInt(ThoughtsBadgeController::kLastSeenKey,
                        clock_.now().addSecs(-9 * 60).toMSecsSinceEpoch());
    HeldCounter counter;
    ThoughtsBadgeController badge(repository_.store(), annotationStore_, preferences_, clock_,
                                  [&counter](qint64 since) { return counter.count(since); });
    const qint64 stored = clock_.now().addSecs(-9 * 60).toMSecsSinceEpoch();
    counter.answers[stored] = 0;
    await(badge.attach());
    EXPECT_EQ(badge.lastSeenMs(), stored);
    EXPECT_EQ(counter.asked, QList<qint64>{stored});

    preferences_.setInt(ThoughtsBadgeController::kLastSeenKey, 5);
    await(badge.attach());
    EXPECT_EQ(badge.lastSeenMs(), stored) << "the second attach read the preference";
    EXPECT_EQ(counter.asked.size(), 1);

    // One change of the library: one count, so the listener was added once.
    addNote(u"anote-x"_s, u"a2"_s, u"又一条"_s, 0);
    ASSERT_TRUE(waitFor([&] { return counter.asked.size() >= 2; }));
    waitForPostedEvents();
    EXPECT_EQ(counter.asked.size(), 2);
}

TEST_F(ThoughtsBadgeTest, ACountStartedBeforeTheLatestMarkSeenDoesNotBringTheBadgeBack)
{
    HeldCounter counter;
    ThoughtsBadgeController badge(repository_.store(), annotationStore_, preferences_, clock_,
                                  [&counter](qint64 since) { return counter.count(since); });
    counter.answers[0] = 12;
    await(badge.attach());
    ASSERT_EQ(badge.count(), 12);

    // The rows a sync run pulled start a recount against the old time; the user opens the thoughts
    // meanwhile.
    counter.holding = true;
    repository_.store().notifyDataChanged({.pulledBySync = true});
    ASSERT_TRUE(waitFor([&] { return counter.asked.size() == 2; }));
    clock_.advance(std::chrono::seconds(5));
    badge.markSeen();
    ASSERT_EQ(badge.count(), 0);
    QSignalSpy changed(&badge, &ThoughtsBadge::changed);
    Q_EMIT counter.released();
    waitForPostedEvents();
    EXPECT_EQ(badge.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    // A count against the new time is taken.
    counter.holding = false;
    counter.answers[badge.lastSeenMs()] = 2;
    await(badge.recompute());
    EXPECT_EQ(badge.count(), 2);
}

#include "thoughts_badge_test.moc"
