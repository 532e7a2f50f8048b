/*
 * Checks the pure decisions of a sync run, without storage or engine. They follow the order of a
 * run: the listing becomes an index of record files, a file's bytes become an object and a header,
 * local and remote versions are compared, and the records to upload are queued. The tables hold
 * plain values, and the reason strings are compared exactly, so renaming a reason in the rules
 * fails here.
 */
#include "account/src/cloud/engine/sync_rules.h"
#include "account/src/utils/user_facing_error.h"
#include "tests/support/qt_printers.h"
#include "tests/support/time_zone.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One comparison of a local record with a remote one under the same id.
struct WinCase {
    const char* name;
    bool pending;
    QString localUpdatedAt;
    qint64 localRevision;
    QString remoteUpdatedAt;
    qint64 remoteRevision;
    // The reason the local side wins; absent when the remote side wins.
    std::optional<QString> reason;
    // The local change is of reading state only; the remote record is a tombstone.
    bool readingOnly = false;
    bool remoteRemoved = false;
};

TEST(SyncRulesTest, LocalWinsWhenPendingThenByUpdateInstantThenByRevision)
{
    // POSIX zone texts count westward, so "CST-8" is UTC+8. The rows without a zone depend on it:
    // 10:05 local is 02:05Z and beats 02:01Z, while 09:59 is 01:59Z and loses to 02:00Z.
    TimeZone zone("CST-8");
    const QString t1 = u"2026-01-15T10:00:00.000"_s;
    const QString t2 = u"2026-01-15T10:00:00.001"_s;
    // The order of the rules shows in rows where two of them disagree. Pending wins although the
    // remote is newer and has revision 9 against 1; a later time wins against a higher revision;
    // revisions count only at equal times, and a full tie stays local. In the zone rows,
    // 10:00+08:00 is 02:00Z and 19:10-07:00 is 02:10Z, so the remote wins by ten minutes. The last
    // three rows share times and revisions and vary only the two flags: the local side, though
    // pending and newer, loses only when both are set.
    const WinCase cases[] = {
        {"pending beats a newer remote", true, t1, 1, t2, 9, u"local_pending"_s},
        {"a later local time", false, t2, 1, t1, 9, u"local_lww"_s},
        {"a later remote time", false, t1, 9, t2, 1, std::nullopt},
        {"equal times, equal revisions", false, t1, 3, t1, 3, u"local_lww"_s},
        {"equal times, higher local revision", false, t1, 4, t1, 3, u"local_lww"_s},
        {"equal times, higher remote revision", false, t1, 3, t1, 4, std::nullopt},
        {"a remote file without updatedAt", false, t1, 0, u""_s, 5, u"local_lww"_s},
        // Instants, not texts: 10:00 in Shanghai is before 19:10 of the day before in Los Angeles.
        {"another zone, later", false, u"2026-03-10T10:00:00.000+08:00"_s, 1,
         u"2026-03-09T19:10:00.000-07:00"_s, 1, std::nullopt},
        // One instant in two forms: ordered by text, so that both devices pick the same one.
        {"one instant in two zones", false, u"2026-03-10T10:00:00.000+08:00"_s, 1,
         u"2026-03-10T02:00:00.000Z"_s, 1, u"local_lww"_s},
        {"one instant in two zones, seen from there", false, u"2026-03-10T02:00:00.000Z"_s, 1,
         u"2026-03-10T10:00:00.000+08:00"_s, 1, std::nullopt},
        // The autumn clock change: 01:10 EST comes after 01:50 EDT.
        {"after the clock change", false, u"2026-11-01T01:50:00.000-04:00"_s, 1,
         u"2026-11-01T01:10:00.000-05:00"_s, 1, std::nullopt},
        // Text without zone, as earlier versions wrote it, is local time (here UTC+8).
        {"the earlier local form", false, u"2026-03-10T10:05:00.000"_s, 1, u"2026-03-10T02:01:00.000Z"_s, 1,
         u"local_lww"_s},
        {"the earlier local form, older", false, u"2026-03-10T09:59:00.000"_s, 1,
         u"2026-03-10T10:00:00.000+08:00"_s, 1, std::nullopt},
        // What does not read as a time compares as text: "9" sorts after "10".
        {"no times", false, u"2026-01-15T9:00"_s, 1, u"2026-01-15T10:00"_s, 1, u"local_lww"_s},
        {"reading yields to a removal", true, t2, 5, t1, 1, std::nullopt, true, true},
        {"reading against a live record", true, t2, 5, t1, 1, u"local_pending"_s, true, false},
        {"another change against a removal", true, t2, 5, t1, 1, u"local_pending"_s, false, true},
    };
    for (const WinCase& c : cases) {
        const LocalRecordFacts local{u"a"_s,          u"e1"_s, c.pending,    c.localUpdatedAt,
                                     c.localRevision, false,   c.readingOnly};
        const RemoteRecordHeader remote{u"a"_s, c.remoteUpdatedAt, c.remoteRevision, c.remoteRemoved};
        EXPECT_EQ(localWinReason(local, remote), c.reason) << c.name;
    }
}

TEST(SyncRulesTest, ReadsOnlyStrictUtf8JsonObjectsAndTheirHeaderFields)
{
    EXPECT_TRUE(parseRemoteRecordObject(R"({"id":"a"})"));
    // In turn: an array around an object, a bare string, an object cut off before its brace, bytes
    // that are not UTF-8, and empty input.
    for (const QByteArray& refused :
         {QByteArray(R"([{"id":"a"}])"), QByteArray("\"text\""), QByteArray("{\"id\":\"a\""),
          QByteArray("{\"id\":\"\xff\xfe\"}"), QByteArray()})
        EXPECT_FALSE(parseRemoteRecordObject(refused)) << refused.toStdString();

    // A numeric id is read as text, 7 becoming "7". The second argument is the id by file name,
    // which the error message below uses.
    const RemoteRecordHeader full = remoteRecordHeaderOf(
        *parseRemoteRecordObject(R"({"id":7,"updatedAt":"t","revision":2.9,"isRemoved":true})"), u"7"_s);
    EXPECT_EQ(full.id, u"7"_s);
    EXPECT_TRUE(full.removed);
    EXPECT_EQ(full.updatedAt, u"t"_s);
    EXPECT_EQ(full.revision, 2) << "a fraction is truncated";
    // Missing fields give empty or zero defaults. The id stays empty too: the "x" passed in does
    // not fill it.
    const RemoteRecordHeader bare = remoteRecordHeaderOf(*parseRemoteRecordObject("{}"), u"x"_s);
    EXPECT_EQ(bare.id, QString());
    EXPECT_EQ(bare.updatedAt, QString());
    EXPECT_EQ(bare.revision, 0);
    EXPECT_FALSE(bare.removed);
    // Absent and wrong differ: a missing revision reads as 0, but the string "3" throws, and the
    // message names the file so that a user can find it.
    try {
        remoteRecordHeaderOf(*parseRemoteRecordObject(R"({"id":"b","revision":"3"})"), u"b"_s);
        ADD_FAILURE() << "a revision that is no number must fail";
    } catch (const UserFacingError& error) {
        EXPECT_TRUE(error.message().contains(u"b.json"_s)) << error.message().toStdString();
    }
}

TEST(SyncRulesTest, IndexesRecordFilesInListingOrderLaterEntriesReplacing)
{
    // The name b.json comes twice: the entry keeps its first place but takes the later file, ETag
    // 4. The text file is skipped, and so is c.JSON, since the suffix is matched by case. Two
    // entries remain, b before a.
    const QList<CloudFile> listing{{u"b.json"_s, std::nullopt, u"1"_s},
                                   {u"notes.txt"_s, std::nullopt, u"2"_s},
                                   {u"a.json"_s, std::nullopt, u"3"_s},
                                   {u"b.json"_s, std::nullopt, u"4"_s},
                                   {u"c.JSON"_s, std::nullopt, u"5"_s}};
    const QList<RemoteRecordEntry> index = remoteRecordIndex(listing);
    // Fatal on a mismatch, because the lines below index into the list.
    ASSERT_EQ(index.size(), 2);
    EXPECT_EQ(index[0].id, u"b"_s);
    EXPECT_EQ(index[0].file.etag, u"4"_s);
    EXPECT_EQ(index[1].id, u"a"_s);

    // What a run builds off the UI thread: the same entries, and exactly their ids.
    const RemoteRecords records = readRemoteRecords(listing);
    ASSERT_EQ(records.entries.size(), index.size());
    for (qsizetype i = 0; i < index.size(); ++i) {
        EXPECT_EQ(records.entries[i].id, index[i].id);
        EXPECT_EQ(records.entries[i].file.etag, index[i].file.etag);
    }
    EXPECT_EQ(records.ids, (QSet<QString>{u"a"_s, u"b"_s}));
}

TEST(SyncRulesTest, QueuesConflictsFirstThenLocalRecordsByTheirState)
{
    const auto local = [](const char* id, bool pending, bool removed) {
        return LocalRecordFacts{QString::fromLatin1(id), u"e"_s, pending, u"t"_s, 1, removed};
    };
    // Four of these must not be queued: the pending tombstone that is neither stored nor
    // announced, the synced record the storage has, and both synced tombstones. A synced live
    // record missing from the storage does go up again, as self_heal. The conflict record stands
    // last and is pending as well, so the result shows that it moves to the front and is not
    // queued a second time.
    const QList<LocalRecordFacts> locals{
        local("pending", true, false),
        local("tombstone-remote", true, true),
        local("tombstone-local-only", true, true),
        local("tombstone-announced", true, true),
        local("synced-tombstone-announced", false, true),
        local("synced-missing", false, false),
        local("synced-present", false, false),
        local("synced-tombstone-missing", false, true),
        local("conflict", true, false),
    };
    const QSet<QString> remote{u"tombstone-remote"_s, u"synced-present"_s, u"conflict"_s};
    // A tombstone the store announces goes up although the storage never held it; once sent, not again.
    const QSet<QString> announced{u"tombstone-announced"_s, u"synced-tombstone-announced"_s};
    const QList<PushQueueEntry> queue =
        buildPushQueue({{u"conflict"_s, u"local_pending"_s}}, locals, remote, announced);
    const QList<PushQueueEntry> expected{{u"conflict"_s, u"local_pending"_s},
                                         {u"pending"_s, u"pending"_s},
                                         {u"tombstone-remote"_s, u"tombstone_pending"_s},
                                         {u"tombstone-announced"_s, u"tombstone_announced"_s},
                                         {u"synced-missing"_s, u"self_heal"_s}};
    // List equality covers the order as well as the reasons: after the conflict, the entries keep
    // the order of the local list.
    EXPECT_EQ(queue, expected);
}

} // namespace
