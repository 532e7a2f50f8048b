/*
 * Checks the repository's own reads and writes: allocating article ids, listing and looking up,
 * changing star, status and progress, and moving articles into and out of the recycle bin. Tests
 * insert rows directly, call the repository and read the row back, so they see what was stored and
 * not just what was returned. A row is live, binned (removed, with its status kept) or a tombstone
 * (removed, with status -1), and much of the behaviour depends on which it is. Writes also
 * announce themselves to hooks and listeners and log an event, which several tests count.
 */
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/time_zone.h"

#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;
using testing::ElementsAre;

namespace {

// The result is the larger of the given time and the last value plus one. Reserving raises the
// last value without handing anything out.
TEST(UniqueMillisTest, StrictlyIncreasingWhateverTheClockDoes)
{
    UniqueMillis millis;
    EXPECT_EQ(millis.next(1000), 1000);
    EXPECT_EQ(millis.next(1000), 1001);
    EXPECT_EQ(millis.next(1000), 1002);
    // The clock goes back: values keep rising by one until real time overtakes them.
    EXPECT_EQ(millis.next(500), 1003);
    // The last value was 1003, so 1004 is the smallest time that can be used as it is.
    EXPECT_EQ(millis.next(1004), 1004);
    EXPECT_EQ(millis.next(2000), 2000);
    millis.reserve(2005);
    // The reserved 2005 is ahead of the given 2001, so the next value is 2005 + 1.
    EXPECT_EQ(millis.next(2001), 2006);
    millis.reserve(10); // never lowers
    EXPECT_EQ(millis.next(0), 2007);
}

TEST_F(RepositoryTest, UniqueMillisecondsFollowTheRepositorysClock)
{
    const qint64 now = clock_.nowMs();
    EXPECT_EQ(peer_.uniqueMs(), now);
    EXPECT_EQ(peer_.uniqueMs(), now + 1);
    clock_.advance(std::chrono::milliseconds(10));
    // Two values were handed out, up to now + 1. The clock has since passed them, so its time is
    // used unchanged and not now + 2.
    EXPECT_EQ(peer_.uniqueMs(), now + 10);
}

// Removed rows still hold their ids. With a tombstone, a binned and a live row on three successive
// milliseconds, the first free id is the fourth.
TEST_F(RepositoryTest, ArticleIdsSkipEveryStoredRow)
{
    const qint64 now = clock_.nowMs();
    insert(tombstoneRow(QString::number(now)));
    insert(binnedRow(QString::number(now + 1)));
    insert(liveRow(QString::number(now + 2)));

    EXPECT_EQ(await(peer_.nextArticleId()), QString::number(now + 3));
}

TEST_F(RepositoryTest, TwoIdsAllocatedInTheSameMillisecondDiffer)
{
    // The clock stands still and the next free millisecond is taken: both saves skip it, and
    // neither row exists yet when the other asks.
    const qint64 now = clock_.nowMs();
    insert(liveRow(QString::number(now)));
    insert(liveRow(QString::number(now + 1)));
    // Both tasks are created before either is awaited, so the two allocations overlap. The peer is
    // a parameter, not a capture, which keeps the coroutine independent of the lambda object's
    // lifetime.
    auto both = [](ArticleRepositoryTestPeer& peer) -> QCoro::Task<std::pair<QString, QString>> {
        QCoro::Task<QString> first = peer.nextArticleId();
        QCoro::Task<QString> second = peer.nextArticleId();
        QString a = co_await std::move(first);
        QString b = co_await std::move(second);
        co_return std::make_pair(a, b);
    };
    const auto [a, b] = await(both(peer_));
    EXPECT_NE(a, b);
    // Either may be asked first on the database worker; together they take the next two free.
    QStringList ids{a, b};
    // Sorting as text matches numeric order here because the two numbers have the same length.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QString::number(now + 2), QString::number(now + 3)}));
    // A later id stays above the ones handed out.
    EXPECT_EQ(await(peer_.nextArticleId()), QString::number(now + 4));
}

TEST_F(RepositoryTest, ArticleFoldersLieInTheDataDirectoryForSafeIdsOnly)
{
    EXPECT_EQ(await(peer_.articleDir(u"1700000000000"_s)), QString(dataDir_ + u"/articles/1700000000000"_s));
    // The id becomes a path component, so one that would step out of the articles folder yields no
    // directory at all.
    EXPECT_EQ(await(peer_.articleDir(u"../1700000000000"_s)), std::nullopt);
    EXPECT_EQ(await(peer_.articleDir(u""_s)), std::nullopt);
}

TEST_F(RepositoryTest, ListHoldsLiveArticlesNewestSavedFirst)
{
    insert(liveRow(u"a"_s, 1000));
    insert(liveRow(u"b"_s, 3000));
    insert(liveRow(u"c"_s, 2000));
    ArticleRow binned = binnedRow(u"d"_s);
    // The removed rows get the latest save times, so they would head the list if they were not
    // filtered out.
    binned.savedAt = 9000;
    insert(binned);
    ArticleRow tombstone = tombstoneRow(u"e"_s);
    tombstone.savedAt = 9500;
    insert(tombstone);

    QStringList ids;
    for (const Article& article : await(repository_.list()))
        ids.append(article.id);
    EXPECT_EQ(ids, (QStringList{u"b"_s, u"c"_s, u"a"_s}));
}

TEST_F(RepositoryTest, ListReadsEveryFieldAndTimeAsTheRowGivesIt)
{
    // A zone whose history has an hour QDateTime's local time reads ambiguously (1971) and times
    // before 1970.
    const TimeZone zone("Europe/London");
    ArticleRow full = liveRow(u"full"_s, 1'736'899'200'123);
    full.url = u"https://example.com/a"_s;
    full.author = u"作者"_s;
    full.source = u"zhihu"_s;
    full.publishedAt = u"2025-01-01"_s;
    full.contentPath = u"/data/articles/full/content.md"_s;
    full.excerpt = u"摘要"_s;
    full.coverImage = u"/data/articles/full/images/01.jpg"_s;
    full.status = 1;
    full.readProgress = 0.25;
    full.starred = 1;
    full.lastReadAt = 1'736'899'300'000;
    full.imageStatus = 2;
    full.revision = 7;
    full.updatedAt = u"2025-01-15T08:00:00.000+00:00"_s;
    insert(full);
    // A negative time, before 1970: it falls on 27 October 1947, as checked at the end. Being the
    // smallest value, it also puts this row last in the list.
    ArticleRow old = liveRow(u"old"_s, -700'000'000'000);
    old.lastReadAt = 15'000'000'000;
    insert(old);
    insert(liveRow(u"summer"_s, 1'720'000'000'000));
    // This is 02:00 UTC on 31 October 1971, the moment London clocks went back from 03:00 to
    // 02:00. The local time 02:00 therefore occurred twice, and the wall clock alone cannot tell
    // which one is meant.
    ArticleRow odd = liveRow(u"odd"_s, 57'722'400'000);
    // A source name the code does not know is read as Generic, and a negative status does not hide
    // a row that is not removed.
    odd.source = u"unknown-source"_s;
    odd.status = -1;
    insert(odd);

    const QList<Article> listed = await(repository_.list());
    ASSERT_EQ(listed.size(), 4);
    for (const Article& article : listed) {
        // The row is read again by id, so each listed article is compared with the conversion of
        // its own row, independent of list order.
        const ArticleRow row = *stored(article.id);
        EXPECT_EQ(article, Article::fromRow(row)) << article.id.toStdString();
        const QDateTime before = QDateTime::fromMSecsSinceEpoch(row.savedAt);
        // Where QDateTime's local time keeps the instant, the same wall clock; where it loses it
        // (the ambiguous hour of 1971), the instant itself.
        if (row.savedAt >= 0 && before.toMSecsSinceEpoch() != row.savedAt) {
            EXPECT_EQ(article.savedAt.toMSecsSinceEpoch(), row.savedAt) << article.id.toStdString();
        } else {
            EXPECT_EQ(article.savedAt.date(), before.date()) << article.id.toStdString();
            EXPECT_EQ(article.savedAt.time(), before.time()) << article.id.toStdString();
        }
    }
    // The fixed positions follow from the save times, newest first: full, summer, odd, old.
    EXPECT_EQ(listed[0].id, u"full"_s);
    EXPECT_EQ(listed[0].author, u"作者"_s);
    EXPECT_EQ(listed[0].coverImage, full.coverImage);
    EXPECT_EQ(listed[0].lastReadAt->toMSecsSinceEpoch(), 1'736'899'300'000);
    // The time lies in July 2024, so the offset must be that of the article's date and not the
    // zone's winter offset of zero.
    EXPECT_EQ(listed[1].savedAt.offsetFromUtc(), 3600); // British Summer Time
    EXPECT_EQ(listed[2].source, ArticleSource::Generic);
    EXPECT_EQ(listed[2].savedAt.toMSecsSinceEpoch(), 57'722'400'000);
    EXPECT_EQ(listed[3].savedAt.date(), QDate(1947, 10, 27));
}

TEST_F(RepositoryTest, LookupsSeeLiveArticlesOnly)
{
    ArticleRow live = liveRow(u"1"_s);
    // Stored in normalised form already. The lookups below add chksm, scene or from parameters and
    // surrounding spaces, which are dropped, while src and the fragment take part in the match.
    live.url = u"https://mp.weixin.qq.com/s?src=11#rd"_s;
    insert(live);
    ArticleRow binned = binnedRow(u"2"_s);
    binned.url = u"https://example.com/binned"_s;
    insert(binned);

    const auto found = await(repository_.byId(u"1"_s));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, Article::fromRow(live));
    EXPECT_EQ(await(repository_.byId(u"2"_s)), std::nullopt);
    EXPECT_EQ(await(repository_.byId(u"missing"_s)), std::nullopt);

    // Looked up by the normalised URL.
    const auto byUrl = await(repository_.byUrl(u" https://mp.weixin.qq.com/s?src=11&chksm=x&scene=1#rd "_s));
    ASSERT_TRUE(byUrl.has_value());
    EXPECT_EQ(byUrl->id, u"1"_s);
    EXPECT_TRUE(await(repository_.isUrlSaved(u"https://mp.weixin.qq.com/s?from=x&src=11#rd"_s)));
    // A binned article does not count as saved, although its row still holds the URL.
    EXPECT_FALSE(await(repository_.isUrlSaved(u"https://example.com/binned"_s)));
    EXPECT_EQ(await(repository_.byUrl(u"https://example.com/binned"_s)), std::nullopt);
}

TEST_F(RepositoryTest, RecentReadKeyPrefersTheLastReadTime)
{
    Article article = Article::fromRow(liveRow(u"1"_s, 1000));
    // An article that was never read falls back to its save time, so it still gets a place in the
    // recent order.
    EXPECT_EQ(ArticleRepository::recentReadKey(article), 1000);
    article.lastReadAt = QDateTime::fromMSecsSinceEpoch(5000);
    EXPECT_EQ(ArticleRepository::recentReadKey(article), 5000);
}

// One write of the repository, run on a row it changes.
struct WriteCase {
    // Also becomes the test's name suffix, so it must be a valid identifier, and it decides which
    // sync status the test expects.
    const char* name;
    // Builds the starting row when the test runs. It must be in a state the write really changes,
    // or no UPDATE would be seen.
    std::function<ArticleRow()> row;
    std::function<QCoro::Task<>(ArticleRepository&, const QString&)> write;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class ArticleWrites : public RepositoryTest, public testing::WithParamInterface<WriteCase> {};

// Runs once for each write and checks the bookkeeping they share: one revision step, a pending
// status and a fresh time stamp, set by a single UPDATE.
TEST_P(ArticleWrites, RaiseTheRevisionMarkPendingAndStampInOneStatement)
{
    // Fixes the offset in the expected time stamp, and comes before the clock is set from a local
    // date and time.
    TimeZone zone("UTC0");
    const ArticleRow before = GetParam().row();
    insert(before);
    clock_.set(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 789)));
    // Taken after the insert, so the statements of the setup are left out of the check.
    const size_t statementsBefore = trace_.statements().size();

    await(GetParam().write(repository_, before.id));
    // Copied before the row is read back; otherwise that query would follow the COMMIT and the
    // check of the last statement would fail.
    const auto statements = trace_.statements();

    const auto after = stored(before.id);
    ASSERT_TRUE(after.has_value());
    // Reading alone gives way to a removal made on another device.
    const QString pending =
        QLatin1StringView(GetParam().name) == "updateReadProgress"_L1 ? u"pending_reading"_s : u"pending"_s;
    EXPECT_EQ(after->syncStatus, pending);
    EXPECT_EQ(after->revision, before.revision + 1);
    // With the zone's offset.
    EXPECT_EQ(after->updatedAt, u"2026-02-03T04:05:06.789+00:00"_s);

    // The read and the one UPDATE run in one transaction; the revision is raised by SQL.
    QStringList run;
    // Keeps the first word of each statement, which is enough to check the order and the number of
    // statements.
    for (size_t i = statementsBefore; i < statements.size(); ++i)
        run.append(statements[i].sql.section(u' ', 0, 0));
    EXPECT_EQ(run.first(), u"BEGIN"_s);
    EXPECT_EQ(run.last(), u"COMMIT"_s);
    // A second UPDATE would mean that the change and its sync bookkeeping were written separately.
    EXPECT_EQ(run.count(u"UPDATE"_s), 1);
    EXPECT_EQ(run.count(u"BEGIN"_s), 1);
    for (size_t i = statementsBefore; i < statements.size(); ++i) {
        if (!statements[i].sql.startsWith(u"UPDATE"_s))
            continue;
        // The increment has to be in the SQL itself: the database then adds to the current value,
        // not to one read earlier.
        EXPECT_TRUE(statements[i].sql.contains(u"\"revision\" = \"revision\" + 1"_s))
            << statements[i].sql.toStdString();
        // Looks at the expanded text, where the bound values are filled in, to show that the
        // status and the time belong to this same statement.
        EXPECT_TRUE(statements[i].expanded.contains(u'\'' + pending + u'\''));
        EXPECT_TRUE(statements[i].expanded.contains(u"'2026-02-03T04:05:06.789+00:00'"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, ArticleWrites,
    testing::Values(WriteCase{"toggleStar", [] { return liveRow(u"1"_s); },
                              [](ArticleRepository& r, const QString& id) -> QCoro::Task<> {
                                  // The write returns a value, but the case needs a task without
                                  // one, so the call is wrapped in a coroutine that awaits it and
                                  // drops the result. The cases that return their task directly
                                  // need no wrapper.
                                  QCoro::Task<bool> toggling = r.toggleStar(id);
                                  co_await std::move(toggling);
                              }},
                    WriteCase{"updateStatus", [] { return liveRow(u"1"_s); },
                              [](ArticleRepository& r, const QString& id) {
                                  return r.updateStatus(id, ArticleStatus::Read);
                              }},
                    WriteCase{"updateReadProgress", [] { return liveRow(u"1"_s); },
                              [](ArticleRepository& r, const QString& id) {
                                  return r.updateReadProgress(id, 1, 0.5);
                              }},
                    WriteCase{"deleteArticle", [] { return liveRow(u"1"_s); },
                              [](ArticleRepository& r, const QString& id) {
                                  return r.deleteArticle(id);
                              }},
                    WriteCase{"restore", [] { return binnedRow(u"1"_s); },
                              [](ArticleRepository& r, const QString& id) -> QCoro::Task<> {
                                  QCoro::Task<std::optional<Article>> restoring = r.restore(id);
                                  co_await std::move(restoring);
                              }}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// The result is the new star state. False can therefore mean either that the star was taken off or
// that there is no such row; only the second goes without an event and an announcement.
TEST_F(RepositoryTest, ToggleStarFlipsAndAnUnknownIdChangesNothing)
{
    insert(binnedRow(u"1"_s));
    int announcements = 0;
    repository_.store().addChangeListener([&announcements] { ++announcements; });

    EXPECT_FALSE(await(repository_.toggleStar(u"missing"_s)));
    EXPECT_EQ(announcements, 0);
    EXPECT_TRUE(behaviors("article_star_toggled").empty());

    // A binned article is not found by byId, yet its star still changes.
    EXPECT_EQ(await(repository_.byId(u"1"_s)), std::nullopt);
    EXPECT_TRUE(await(repository_.toggleStar(u"1"_s)));
    EXPECT_EQ(stored(u"1"_s)->starred, 1);
    EXPECT_FALSE(await(repository_.toggleStar(u"1"_s)));
    EXPECT_EQ(stored(u"1"_s)->starred, 0);
    // The inserted row has revision 3, and each of the two toggles adds one.
    EXPECT_EQ(stored(u"1"_s)->revision, 3 + 2);
    EXPECT_EQ(announcements, 2);

    const auto events = behaviors("article_star_toggled");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["input"], (Json{{"id", "1"}}));
    EXPECT_EQ(events[0]["output"], (Json{{"starred", 1}}));
    EXPECT_EQ(events[1]["output"], (Json{{"starred", 0}}));
}

// Unlike toggling a star, a status update does not report whether it found a row: for an unknown
// id it creates none, yet still logs its event and announces.
TEST_F(RepositoryTest, UpdateStatusStoresTheIndexAndAnnouncesEvenWithoutARow)
{
    insert(liveRow(u"1"_s));
    int announcements = 0;
    repository_.store().addChangeListener([&announcements] { ++announcements; });

    await(repository_.updateStatus(u"1"_s, ArticleStatus::Read));
    // The status is stored as a number, here 2 for Read, while the event below names it in words.
    EXPECT_EQ(stored(u"1"_s)->status, 2);
    await(repository_.updateStatus(u"missing"_s, ArticleStatus::Reading));
    EXPECT_EQ(stored(u"missing"_s), std::nullopt);

    EXPECT_EQ(announcements, 2);
    const auto events = behaviors("article_status_updated");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["input"], (Json{{"id", "1"}, {"status", "read"}}));
    EXPECT_EQ(events[1]["input"], (Json{{"id", "missing"}, {"status", "reading"}}));
}

// The given progress is first limited to the range 0 to 1. With status 2 (read) the larger of it
// and the stored value is kept; with any other status tested it replaces the stored value, even if
// lower.
TEST_F(RepositoryTest, ReadProgressIsClampedAndAReadArticleNeverLosesIt)
{
    struct Case {
        double stored;
        int status;
        double given;
        double expected;
    };
    // For example, stored 0.9 and given 0.4 stays 0.9 with status 2 but falls to 0.4 with status
    // 1. A given 1.7 becomes 1.0 and -0.2 becomes 0.0.
    const std::vector<Case> cases{
        {0.9, 2, 0.4, 0.9}, {0.9, 1, 0.4, 0.4},  {0.9, 0, 0.1, 0.1}, {0.3, 2, 0.6, 0.6},
        {0.5, 1, 1.7, 1.0}, {0.5, 1, -0.2, 0.0}, {0.5, 2, 1.7, 1.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a row of its own, so no case starts from the progress another one saved.
        const QString id = QString::number(++n);
        ArticleRow row = liveRow(id);
        row.readProgress = c.stored;
        insert(row);
        // Moves the clock on for each case, so the last read time can match only if this very call
        // set it.
        clock_.advance(std::chrono::seconds(1));

        await(repository_.updateReadProgress(id, c.status, c.given));

        const auto after = stored(id);
        EXPECT_DOUBLE_EQ(after->readProgress, c.expected) << c.stored << " " << c.status << " " << c.given;
        EXPECT_EQ(after->status, c.status);
        EXPECT_EQ(after->lastReadAt, clock_.nowMs());
        const Json event = behaviors("read_progress_saved").back();
        EXPECT_EQ(event["input"], (Json{{"id", id.toStdString()}}));
        // The event holds the value that was stored, after limiting, and not the one passed in.
        EXPECT_EQ(event["output"], (Json{{"progress", c.expected}, {"status", c.status}}));
    }
}

// The hooks run first, then the listeners in the order they were added. An exception from a
// listener is logged and neither stops the later ones nor undoes the write.
TEST_F(RepositoryTest, AnnouncementRunsTheHooksThenTheListenersInOrderSkippingAFailingOne)
{
    insert(liveRow(u"1"_s));
    QStringList calls;
    repository_.store().setChangeHooks({.scheduleAgentPush = [&calls] { calls.append(u"agent push"_s); },
                                        .scheduleAutoSync =
                                            [&calls] {
                                                calls.append(u"auto sync"_s);
                                            }});
    repository_.store().addChangeListener([&calls] { calls.append(u"first"_s); });
    // The returned id is kept because removal works by id; it is used further down.
    const auto failing = repository_.store().addChangeListener([&calls] {
        calls.append(u"failing"_s);
        throw std::runtime_error("listener broke");
    });
    // Zero stands for not added yet. It makes the third listener register the extra one once,
    // however often it is called.
    LibraryStore::ListenerId added = 0;
    repository_.store().addChangeListener([&] {
        calls.append(u"third"_s);
        // Takes effect from the next announcement.
        if (added == 0)
            added = repository_.store().addChangeListener([&calls] { calls.append(u"added"_s); });
    });

    EXPECT_TRUE(await(repository_.toggleStar(u"1"_s)));
    // The listener added during this announcement is missing here and shows up in the next one.
    EXPECT_EQ(calls, (QStringList{u"agent push"_s, u"auto sync"_s, u"first"_s, u"failing"_s, u"third"_s}));
    EXPECT_EQ(stored(u"1"_s)->starred, 1);
    EXPECT_THAT(messages("ArticleRepository", "error"), ElementsAre("change listener failed"));

    calls.clear();
    repository_.store().removeChangeListener(failing);
    await(repository_.updateStatus(u"1"_s, ArticleStatus::Reading));
    EXPECT_EQ(calls, (QStringList{u"agent push"_s, u"auto sync"_s, u"first"_s, u"third"_s, u"added"_s}));

    // Rows a sync run pulled are news for the listeners, but must not start another run.
    calls.clear();
    // Called directly, without a write. The flag leaves out the auto sync hook alone; the agent
    // push and the listeners still run.
    repository_.store().notifyDataChanged({.pulledBySync = true});
    EXPECT_EQ(calls, (QStringList{u"agent push"_s, u"first"_s, u"third"_s, u"added"_s}));
}

// Hooks get the same treatment as listeners: the failure is logged under its own message, the
// listeners are still called and the caller gets the normal result. The auto sync hook is left
// unset, which is allowed.
TEST_F(RepositoryTest, AFailingHookIsLoggedAndTheWriteStillSucceeds)
{
    insert(liveRow(u"1"_s));
    bool listened = false;
    repository_.store().setChangeHooks({.scheduleAgentPush = [] {
        throw std::runtime_error("timer gone");
    }});
    repository_.store().addChangeListener([&listened] { listened = true; });

    EXPECT_TRUE(await(repository_.toggleStar(u"1"_s)));
    EXPECT_TRUE(listened);
    EXPECT_THAT(messages("ArticleRepository", "error"), ElementsAre("agent push schedule failed"));
}

TEST_F(RepositoryTest, DeleteMovesIntoTheBinKeepingStatusAndContent)
{
    ArticleRow reading = liveRow(u"1"_s);
    reading.contentPath = dataDir_ + u"/articles/1/content.md"_s;
    reading.status = 1;
    reading.starred = 1;
    insert(reading);
    ArticleRow odd = liveRow(u"2"_s);
    // Removed together with status -1 is what marks a tombstone, so this row could not simply be
    // flagged as removed with its status kept.
    odd.status = -1; // a live row with a negative status
    insert(odd);

    await(repository_.deleteArticle(u"1"_s));
    await(repository_.deleteArticle(u"2"_s));

    const auto first = stored(u"1"_s);
    EXPECT_TRUE(first->isRemoved);
    EXPECT_EQ(first->status, 1);
    EXPECT_EQ(first->starred, 1);
    EXPECT_EQ(first->contentPath, reading.contentPath);
    const auto second = stored(u"2"_s);
    EXPECT_TRUE(second->isRemoved);
    // The negative status was replaced by 0, so the row is in the bin and not mistaken for a
    // purged one. The first row's valid status 1 was left alone.
    EXPECT_EQ(second->status, 0);
    const auto events = behaviors("article_deleted");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["input"], (Json{{"id", "1"}, {"mode", "recycle_bin"}}));
}

// The row keeps its revision, sync status and time stamp, so nothing new is left to sync. The call
// is still logged and announced both times, so a listener must not take an announcement as proof
// of a change.
TEST_F(RepositoryTest, DeletingATombstoneOrAnUnknownIdWritesNothing)
{
    const ArticleRow tombstone = tombstoneRow(u"1"_s);
    insert(tombstone);
    int announcements = 0;
    repository_.store().addChangeListener([&announcements] { ++announcements; });

    await(repository_.deleteArticle(u"1"_s));
    await(repository_.deleteArticle(u"missing"_s));

    const auto after = stored(u"1"_s);
    EXPECT_EQ(after->status, -1);
    EXPECT_EQ(after->revision, tombstone.revision);
    EXPECT_EQ(after->syncStatus, tombstone.syncStatus);
    EXPECT_EQ(after->updatedAt, tombstone.updatedAt);
    EXPECT_EQ(stored(u"missing"_s), std::nullopt);
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(behaviors("article_deleted").size(), 2u);
}

// Deleting kept the status, progress and star in the row, so restoring has only to clear the
// removal. The revision still rises by one, as this is a change to be synced.
TEST_F(RepositoryTest, RestoreBringsBackABinnedArticleAsItWas)
{
    ArticleRow row = binnedRow(u"1"_s, 2);
    row.readProgress = 0.7;
    row.starred = 1;
    insert(row);
    int announcements = 0;
    repository_.store().addChangeListener([&announcements] { ++announcements; });

    const auto restored = await(repository_.restore(u"1"_s));

    ASSERT_TRUE(restored.has_value());
    EXPECT_FALSE(restored->isRemoved);
    // The binned row was made with status 2, which reads as Read.
    EXPECT_EQ(restored->status, ArticleStatus::Read);
    EXPECT_DOUBLE_EQ(restored->readProgress, 0.7);
    EXPECT_TRUE(restored->starred);
    EXPECT_EQ(restored->revision, row.revision + 1);
    // The returned article must equal a fresh lookup, which also shows that the article is visible
    // to lookups again.
    EXPECT_EQ(restored, await(repository_.byId(u"1"_s)));
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(behaviors("article_restored").front()["input"], (Json{{"id", "1"}}));
}

// Only a binned row can come back: a live one is not removed, and a tombstone is removed for good.
// In contrast to deleting, a call that finds nothing to do neither logs nor announces.
TEST_F(RepositoryTest, RestoreOfALivePurgedOrUnknownArticleGivesNothing)
{
    insert(liveRow(u"live"_s));
    insert(tombstoneRow(u"purged"_s));
    int announcements = 0;
    repository_.store().addChangeListener([&announcements] { ++announcements; });

    for (const QString& id : {u"live"_s, u"purged"_s, u"missing"_s})
        EXPECT_EQ(await(repository_.restore(id)), std::nullopt) << id.toStdString();

    // Both rows were inserted with revision 3, so the refused calls wrote nothing.
    EXPECT_EQ(stored(u"live"_s)->revision, 3);
    EXPECT_EQ(stored(u"purged"_s)->revision, 3);
    EXPECT_TRUE(stored(u"purged"_s)->isRemoved);
    EXPECT_EQ(announcements, 0);
    EXPECT_TRUE(behaviors("article_restored").empty());
}

// Four rows share one URL. The purged and the live one carry the latest change times, so either
// would win if the search did not leave them out; of the two binned rows the later change, id 2,
// is found.
TEST_F(RepositoryTest, TheBinIsSearchedByUrlNewestChangeFirst)
{
    const QString url = u"https://example.com/same"_s;
    ArticleRow older = binnedRow(u"1"_s);
    older.url = url;
    older.updatedAt = u"2025-12-01T08:00:00.000"_s;
    ArticleRow newer = binnedRow(u"2"_s, 1);
    newer.url = url;
    newer.updatedAt = u"2025-12-02T08:00:00.000"_s;
    ArticleRow purged = tombstoneRow(u"3"_s);
    purged.url = url;
    purged.updatedAt = u"2025-12-09T08:00:00.000"_s;
    ArticleRow live = liveRow(u"4"_s);
    live.url = url;
    live.updatedAt = u"2025-12-10T08:00:00.000"_s;
    for (const ArticleRow& row : {older, newer, purged, live})
        insert(row);
    // A URL whose one row is a tombstone, so that a search with nothing better to choose must
    // still come back empty.
    ArticleRow onlyPurged = tombstoneRow(u"5"_s);
    onlyPurged.url = u"https://example.com/purged"_s;
    insert(onlyPurged);

    const auto found = await(peer_.findInRecycleBinByUrl(url));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, u"2"_s);
    EXPECT_EQ(await(peer_.findInRecycleBinByUrl(u"https://example.com/purged"_s)), std::nullopt);
    EXPECT_EQ(await(peer_.findInRecycleBinByUrl(u""_s)), std::nullopt);
}

} // namespace
