/*
 * Covers the life of a binned article up to its purge: listing with the days left, expiry after
 * thirty days, purging one article and emptying the bin. The tests put rows and files in place by
 * the fixture's helpers, await one call on `recycleBin_`, and then compare the database, the
 * folders, the log and the count of announcements. A purge keeps the article's row as a tombstone
 * with status -1 and deletes its annotations, links and folder. Listing is not a pure read: it
 * first purges what has expired, so a test that reads the bin may change it.
 */
#include "app/core/database/database_error.h"
#include "app/core/database/iso_time.h"
#include "tests/app/features/library/collections_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/time_zone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

// Held in microseconds, so that the expiry cases can go one microsecond below a whole number of
// days.
constexpr std::chrono::microseconds kDay = 24h;

class RecycleBinTest : public LibraryTest {
protected:
    // A binned article whose last change lies `ago` before the clock's now.
    ArticleRow binnedSince(const QString& id, std::chrono::microseconds ago)
    {
        ArticleRow row = binnedRow(id);
        // The bin has no deletion time of its own: the last change of a binned article serves as
        // one, and back-dating it ages the article.
        row.updatedAt = isoLocalText(toMicrosecondTime(clock_.now()) - ago);
        insert(row);
        return row;
    }
    int rowCount(const QString& sql) { return int(await(database_->query(sql)).size()); }
    // Goes through listRecycleBin, so an article that is due is purged here rather than returned.
    QStringList binIds()
    {
        QStringList ids;
        for (const RecycleBinItem& item : await(recycleBin_.listRecycleBin()))
            ids.append(item.article.id);
        return ids;
    }
};

TEST_F(RecycleBinTest, PurgeLeavesATombstoneAndDeletesEverythingElse)
{
    // Fixes the zone, because the expected `updatedAt` below is written out with its offset.
    TimeZone zone("UTC0");
    ArticleRow row = binnedRow(u"a1"_s, 2);
    // The cover lies inside the article's folder, so the path must go from the row when the folder
    // does.
    row.coverImage = articlesDir() + u"/a1/images/01.jpg"_s;
    row.starred = 1;
    insert(row);
    insert(liveRow(u"a2"_s));
    writeFile(u"a1"_s, u"content.md"_s, "# 正文");
    writeFile(u"a1"_s, u"images/01.jpg"_s, "jpg");
    addHighlightRow(u"hl-1"_s, u"a1"_s, 1);
    // Removed rows and query highlights are added as well, since a purge must delete them along
    // with the visible ones.
    addHighlightRow(u"hl-2"_s, u"a1"_s, 2, u"query"_s, true);
    addThoughtRow(u"note-1"_s, u"hl-1"_s);
    addThoughtRow(u"note-2"_s, u"hl-2"_s, true);
    addThreadRow(u"ait-1"_s, u"hl-2"_s);
    addArticleNoteRow(u"anote-1"_s, u"a1"_s, 3);
    addHighlightRow(u"hl-other"_s, u"a2"_s, 4);
    addThoughtRow(u"note-other"_s, u"hl-other"_s);
    await(database_->insert(database_->articleAnnotationSyncStates(),
                            ArticleAnnotationSyncStatesCompanion::insert(u"a1"_s)));
    const Collection first = await(collections_.createCollection(u"一"_s));
    const Collection second = await(collections_.createCollection(u"二"_s));
    link(u"a1"_s, first.id, 1);
    link(u"a1"_s, second.id, 2);
    link(u"a2"_s, first.id, 3);
    // Done after the links are made, so that the "pending" found later can only come from the
    // purge.
    markSynced(first.id);
    markSynced(second.id);
    // Moved on only now, so the timestamps checked below can only come from the purge.
    clock_.set(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 789)));
    // The setup may have announced changes already, so the purge is measured by the difference.
    const int announced = announcements_;

    await(recycleBin_.purge(u"a1"_s));

    const auto tombstone = stored(u"a1"_s);
    ASSERT_TRUE(tombstone.has_value());
    EXPECT_EQ(tombstone->status, -1);
    EXPECT_EQ(tombstone->contentPath, std::nullopt);
    EXPECT_EQ(tombstone->coverImage, std::nullopt);
    EXPECT_TRUE(tombstone->isRemoved);
    EXPECT_EQ(tombstone->syncStatus, u"pending"_s);
    EXPECT_EQ(tombstone->revision, row.revision + 1);
    EXPECT_EQ(tombstone->updatedAt, u"2026-02-03T04:05:06.789+00:00"_s);
    // Every other column keeps its value.
    ArticleRow expected = row;
    // The expected row is a copy of the original with only the purge's own columns changed, so
    // comparing whole rows also catches a change to any other column.
    expected.status = -1;
    expected.contentPath = std::nullopt;
    expected.coverImage = std::nullopt;
    expected.syncStatus = u"pending"_s;
    expected.revision = row.revision + 1;
    expected.updatedAt = tombstone->updatedAt;
    EXPECT_EQ(*tombstone, expected);

    EXPECT_EQ(rowCount(u"SELECT id FROM highlights WHERE article_id = 'a1'"_s), 0);
    EXPECT_EQ(rowCount(u"SELECT id FROM highlight_notes WHERE highlight_id IN ('hl-1', 'hl-2')"_s), 0);
    EXPECT_EQ(rowCount(u"SELECT id FROM highlight_ai_threads"_s), 0);
    EXPECT_EQ(rowCount(u"SELECT id FROM article_notes"_s), 0);
    EXPECT_EQ(rowCount(u"SELECT * FROM article_collections WHERE article_id = 'a1'"_s), 0);
    // The sync state of the annotations is the one row about this article, besides the tombstone,
    // that stays.
    EXPECT_EQ(rowCount(u"SELECT * FROM article_annotation_sync_states WHERE article_id = 'a1'"_s), 1);
    // The other article keeps its own.
    EXPECT_EQ(rowCount(u"SELECT id FROM highlight_notes WHERE id = 'note-other'"_s), 1);
    EXPECT_EQ(rowCount(u"SELECT * FROM article_collections WHERE article_id = 'a2'"_s), 1);
    // Losing a member changes a collection, so both get a higher revision and wait for sync again.
    for (const QString& id : {first.id, second.id}) {
        const auto collection = storedCollection(id);
        EXPECT_EQ(collection->revision, 8);
        EXPECT_EQ(collection->syncStatus, u"pending"_s);
        EXPECT_GE(*collection->updatedAt, clock_.nowMs());
    }
    EXPECT_FALSE(QFileInfo::exists(articlesDir() + u"/a1"_s));
    // A single announcement, although rows in several tables and two collections changed.
    EXPECT_EQ(announcements_, announced + 1);
    const auto events = behaviors("article_purged");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["input"], (nlohmann::ordered_json{{"id", "a1"}}));

    // A tombstone is final: it never lists, counts or restores, and a second purge only raises it.
    EXPECT_TRUE(binIds().isEmpty());
    EXPECT_EQ(await(recycleBin_.recycleBinCount()), 0);
    EXPECT_EQ(await(repository_.restore(u"a1"_s)), std::nullopt);
    await(recycleBin_.purge(u"a1"_s));
    EXPECT_EQ(stored(u"a1"_s)->revision, row.revision + 2);
    EXPECT_EQ(stored(u"a1"_s)->status, -1);
}

// Deletions and tombstone form one unit: when the article row cannot be updated, the deleted
// annotations and links are back. The folder is still there too, so files may only go once the
// database has accepted the purge; they could not be rolled back.
TEST_F(RecycleBinTest, APurgeThatFailsUndoesItsDeletionsAndKeepsTheFolder)
{
    insert(binnedRow(u"a1"_s));
    writeFile(u"a1"_s, u"content.md"_s, "正文");
    addHighlightRow(u"hl-1"_s, u"a1"_s, 1);
    addArticleNoteRow(u"anote-1"_s, u"a1"_s, 1);
    link(u"a1"_s, u"col-1"_s, 1);
    // Makes each UPDATE of an article fail. Inserts are not affected, and the purge gets as far as
    // writing its tombstone.
    await(database_->execute(u"CREATE TRIGGER refuse_tombstone BEFORE UPDATE ON articles "
                             u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    const int announced = announcements_;

    EXPECT_THROW(await(recycleBin_.purge(u"a1"_s)), DatabaseError);

    EXPECT_EQ(rowCount(u"SELECT id FROM highlights"_s), 1);
    EXPECT_EQ(rowCount(u"SELECT id FROM article_notes"_s), 1);
    EXPECT_EQ(rowCount(u"SELECT * FROM article_collections"_s), 1);
    EXPECT_EQ(stored(u"a1"_s)->status, 0);
    EXPECT_TRUE(QFileInfo::exists(articlesDir() + u"/a1/content.md"_s));
    EXPECT_EQ(announcements_, announced);
    EXPECT_TRUE(behaviors("article_purged").empty());
}

TEST_F(RecycleBinTest, PurgeDeletesOnlyTheArticlesOwnFolder)
{
    // A link in place of the article folder: what it points at survives.
    const QString outside = home_.makeFolder(u"precious"_s);
    QFile keep(outside + u"/keep.txt"_s);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // The link is created directly, without writeFile, so its parent folder must exist first.
    QDir().mkpath(articlesDir());
    ASSERT_TRUE(QFile::link(outside, articlesDir() + u"/a1"_s));
    insert(binnedRow(u"a1"_s));
    // An id that names no folder of its own: nothing on disk is touched.
    insert(binnedRow(u".."_s));
    // A neighbour in the articles folder. Joined to that folder, the id `..` would name its
    // parent, and deleting it would take this file along.
    writeFile(u"a2"_s, u"content.md"_s, "x");

    await(recycleBin_.purge(u"a1"_s));
    await(recycleBin_.purge(u".."_s));

    EXPECT_TRUE(QFileInfo::exists(outside + u"/keep.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(articlesDir() + u"/a2/content.md"_s));
    EXPECT_TRUE(QFileInfo::exists(databasePath()));
    // The rows become tombstones in both cases: a folder that is left alone does not stop the
    // purge.
    EXPECT_EQ(stored(u"a1"_s)->status, -1);
    EXPECT_EQ(stored(u".."_s)->status, -1);
    const auto warnings = messages("ArticleRepository", "warn");
    // Only the link is reported. The id `..` is passed over without a warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], testing::StartsWith("purge article dir failed (a1): "));
}

// Where the bin stands for an article whose last change lies `ago` before now.
struct ExpiryCase {
    const char* name;
    std::chrono::microseconds ago;
    std::optional<int> daysLeft; // none: purged before the list is read
};

void PrintTo(const ExpiryCase& value, std::ostream* out)
{
    *out << value.name;
}

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Expiry : public RecycleBinTest, public testing::WithParamInterface<ExpiryCase> {};

TEST_P(Expiry, ListsDaysLeftOrPurgesFirst)
{
    binnedSince(u"a1"_s, GetParam().ago);

    // This one call both purges and lists, so the article is either in the result or already a
    // tombstone.
    const auto items = await(recycleBin_.listRecycleBin());

    if (GetParam().daysLeft) {
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].daysLeft, *GetParam().daysLeft);
        EXPECT_EQ(stored(u"a1"_s)->status, 0);
    } else {
        EXPECT_TRUE(items.isEmpty());
        EXPECT_EQ(stored(u"a1"_s)->status, -1);
        EXPECT_EQ(behaviors("recycle_bin_auto_purged").size(), 1u);
    }
}

// Days left are 30 minus the whole days passed. After 29 days and 23 hours that is 30 - 29 = 1,
// and one microsecond before the limit it is still 1. At exactly thirty days the article is
// purged, so 0 is never listed. A deletion in the future is held at 30 instead of giving 33.
INSTANTIATE_TEST_SUITE_P(RecycleBin, Expiry,
                         testing::Values(ExpiryCase{"JustDeleted", 0us, 30}, ExpiryCase{"OneDay", kDay, 29},
                                         ExpiryCase{"TwentyNineDaysTwentyThreeHours", 29 * kDay + 23h, 1},
                                         ExpiryCase{"AMicrosecondShortOfThirtyDays", 30 * kDay - 1us, 1},
                                         ExpiryCase{"ThirtyDaysExactly", 30 * kDay, std::nullopt},
                                         ExpiryCase{"Longer", 45 * kDay, std::nullopt},
                                         // A clock set back puts the deletion in the future.
                                         ExpiryCase{"InTheFuture", -3 * kDay, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty or unreadable `updatedAt` must neither keep an article for good nor purge it at once.
// The saved time decides: 31 days is due, 2 days leaves 28.
TEST_F(RecycleBinTest, DeletionTimeFallsBackToTheSavedTime)
{
    const qint64 now = clock_.nowMs();
    ArticleRow blank = binnedRow(u"blank"_s);
    blank.updatedAt = u""_s;
    // The LL keeps the product in 64 bits: 31 days are 2,678,400,000 ms, more than a 32-bit int
    // can hold.
    blank.savedAt = now - 31 * 86'400'000LL;
    insert(blank);
    ArticleRow broken = binnedRow(u"broken"_s);
    broken.updatedAt = u"not a time"_s;
    broken.savedAt = now - 2 * 86'400'000LL;
    insert(broken);

    const auto items = await(recycleBin_.listRecycleBin());

    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].article.id, u"broken"_s);
    EXPECT_EQ(items[0].daysLeft, 28);
    EXPECT_EQ(stored(u"blank"_s)->status, -1);
}

TEST_F(RecycleBinTest, ExpiryPurgesOnlyDueBinnedArticlesAndAnnouncesOnce)
{
    binnedSince(u"due1"_s, 31 * kDay);
    binnedSince(u"due2"_s, 40 * kDay);
    binnedSince(u"fresh"_s, 2 * kDay);
    ArticleRow live = liveRow(u"live"_s);
    // Far older than the limit, but age alone is not enough. The article is not in the bin, so it
    // must stay as it is; the same goes for the tombstone below.
    live.updatedAt = u"2020-01-01T00:00:00.000"_s;
    insert(live);
    ArticleRow tombstone = tombstoneRow(u"gone"_s);
    tombstone.updatedAt = u"2020-01-01T00:00:00.000"_s;
    insert(tombstone);

    // Two articles go, yet there is one announcement and one event, which carries the count.
    EXPECT_EQ(await(recycleBin_.purgeExpiredRecycleBin()), 2);
    EXPECT_EQ(announcements_, 1);
    const auto events = behaviors("recycle_bin_auto_purged");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["output"], (nlohmann::ordered_json{{"count", 2}}));
    EXPECT_EQ(stored(u"fresh"_s)->status, 0);
    EXPECT_EQ(stored(u"live"_s)->revision, 3);
    EXPECT_EQ(stored(u"gone"_s)->revision, tombstone.revision);

    // Nothing due: no announcement, no event; a later `now` makes the fresh one due.
    EXPECT_EQ(await(recycleBin_.purgeExpiredRecycleBin()), 0);
    EXPECT_EQ(announcements_, 1);
    // The fresh article is 2 days old, and 28 more bring it to exactly thirty, the first moment at
    // which it is due.
    EXPECT_EQ(await(recycleBin_.purgeExpiredRecycleBin(clock_.now().addDays(28))), 1);
    EXPECT_EQ(stored(u"fresh"_s)->status, -1);
}

TEST_F(RecycleBinTest, ListingCountsAnnotationsAndBytesNewestDeletionFirst)
{
    binnedSince(u"older"_s, 3 * kDay);
    binnedSince(u"newer"_s, 1 * kDay);
    binnedSince(u"unreadable"_s, 2 * kDay);
    insert(liveRow(u"live"_s));
    // newer: a manual highlight, an AI-query trace, a query highlight with a thought, a manual
    // highlight with two thoughts (and a removed one), a removed highlight, two live article notes.
    addHighlightRow(u"h1"_s, u"newer"_s, 1);
    addHighlightRow(u"h2"_s, u"newer"_s, 2, u"query"_s);
    // An AI thread but no thought: this highlight counts as a mere trace and is left out of the
    // number.
    addThreadRow(u"t2"_s, u"h2"_s);
    addHighlightRow(u"h3"_s, u"newer"_s, 3, u"query"_s);
    addThoughtRow(u"n3"_s, u"h3"_s);
    addHighlightRow(u"h4"_s, u"newer"_s, 4);
    addThoughtRow(u"n4a"_s, u"h4"_s);
    addThoughtRow(u"n4b"_s, u"h4"_s);
    addThoughtRow(u"n4c"_s, u"h4"_s, true);
    addHighlightRow(u"h5"_s, u"newer"_s, 5, u"manual"_s, true);
    // A live thought on a removed highlight. It does not count, because its highlight is gone.
    addThoughtRow(u"n5"_s, u"h5"_s);
    addArticleNoteRow(u"an1"_s, u"newer"_s, 1);
    addArticleNoteRow(u"an2"_s, u"newer"_s, 2);
    addArticleNoteRow(u"an3"_s, u"newer"_s, 3, true);
    addHighlightRow(u"h-live"_s, u"live"_s, 1);
    writeFile(u"newer"_s, u"content.md"_s, "12345");
    writeFile(u"newer"_s, u"images/01.jpg"_s, "abc");
    writeFile(u"newer"_s, u"images/deep/x"_s, "xy");
    // A link is not followed and not counted.
    ASSERT_TRUE(QFile::link(databasePath(), articlesDir() + u"/newer/images/db"_s));
    // A file where the folder should be cannot be walked: 0, not its size.
    QFile notAFolder(articlesDir() + u"/unreadable"_s);
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.write("0123456789");
    notAFolder.close();

    const auto items = await(recycleBin_.listRecycleBin());

    // Sorted by deletion, one, two and three days ago, and not in the order of insertion.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].article.id, u"newer"_s);
    EXPECT_EQ(items[1].article.id, u"unreadable"_s);
    EXPECT_EQ(items[2].article.id, u"older"_s);
    EXPECT_TRUE(items[0].article.isRemoved);
    EXPECT_EQ(items[0].daysLeft, 29);
    // h1, h3 and h4. The query highlight h3 counts because it has a thought, h2 does not, and h5
    // is removed.
    EXPECT_EQ(items[0].highlightCount, 3);
    // Three thoughts, n3, n4a and n4b, and the two live article notes.
    EXPECT_EQ(items[0].noteCount, 5);
    // 5 + 3 + 2 bytes, with subfolders included at any depth.
    EXPECT_EQ(items[0].bytes, 10);
    EXPECT_EQ(items[1].bytes, 0);
    EXPECT_EQ(items[2].highlightCount, 0);
    EXPECT_EQ(items[2].noteCount, 0);
    EXPECT_EQ(items[2].bytes, 0); // no folder at all
    // Listing writes nothing when nothing is due.
    EXPECT_EQ(announcements_, 0);
}

// Age plays no part here: what is in the bin goes, due or not. With an empty bin the call returns
// 0 and stays silent, with neither an announcement nor an event.
TEST_F(RecycleBinTest, EmptyingPurgesEveryBinnedArticleAndAnnouncesOnce)
{
    EXPECT_EQ(await(recycleBin_.emptyRecycleBin()), 0);
    EXPECT_EQ(announcements_, 0);
    EXPECT_TRUE(behaviors("recycle_bin_emptied").empty());

    for (const QString& id : {u"b1"_s, u"b2"_s, u"b3"_s}) {
        insert(binnedRow(id, 1));
        writeFile(id, u"content.md"_s, "x");
    }
    insert(liveRow(u"live"_s));
    insert(tombstoneRow(u"gone"_s));
    // Taken before emptying, with a live article and a tombstone in the table, to show that
    // neither belongs to the bin.
    EXPECT_EQ(await(recycleBin_.recycleBinCount()), 3);

    EXPECT_EQ(await(recycleBin_.emptyRecycleBin()), 3);

    EXPECT_EQ(announcements_, 1);
    const auto events = behaviors("recycle_bin_emptied");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["output"], (nlohmann::ordered_json{{"count", 3}}));
    for (const QString& id : {u"b1"_s, u"b2"_s, u"b3"_s}) {
        EXPECT_EQ(stored(id)->status, -1);
        EXPECT_FALSE(QFileInfo::exists(articlesDir() + u'/' + id));
    }
    EXPECT_EQ(stored(u"live"_s)->isRemoved, false);
    // An existing tombstone is not purged again, which would have raised its revision and sent it
    // to sync once more.
    EXPECT_EQ(stored(u"gone"_s)->revision, tombstoneRow(u"gone"_s).revision);
    EXPECT_EQ(await(recycleBin_.recycleBinCount()), 0);
}

} // namespace
