/*
 * Drives several devices through random edits and faulty sync runs against one storage, then
 * checks that the newest edit of each record has won everywhere. ConvergenceCase draws its choices
 * from a seeded generator, notes each edit in expected_, lifts the faults, syncs until a round
 * moves nothing, and compares the storage and the devices with expected_. HiddenRecordCase plays
 * one fixed story about a record missing from listings. The devices of a case share one
 * CloudFaultPlan, through which faults and hooks reach their requests. The function at the end
 * registers both kinds of case at run time.
 */
#include "tests/account/cloud/sync_convergence_suite.h"

#include "account/src/log/unified_log.h"
#include "tests/account/cloud/sync_test_device.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QHash>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Each round runs every device once, so two or three devices give 12 or 18 runs that may meet a
// fault.
constexpr int kFaultRounds = 6;
// The last of these rounds must itself move nothing, so at most four may still carry records.
constexpr int kMostQuietRounds = 5;

// The newest local edit of a record, which must win everywhere in the end.
struct ExpectedRecord {
    QString title;
    QString updatedAt;
    qint64 revision = 0;
    bool removed = false;
    // Index of the device that first made the record. It is the place to look for a record that
    // never reached the storage, as no other device can have pulled it.
    int creator = 0;
};

// One seeded run, made by a factory rather than by TEST_F, which is why it overrides TestBody()
// itself. The order of pick() calls is part of what a seed replays: an added or moved call changes
// the whole course of every seed.
class ConvergenceCase : public testing::Test {
public:
    ConvergenceCase(CloudContractPeerOpener openPeer, unsigned seed)
        : openPeer_(std::move(openPeer))
        , seed_(seed)
        , random_(seed)
    {}

    void SetUp() override
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        peer_ = openPeer_();
        // The random part keeps a repeated seed from meeting files of an earlier run on the same
        // storage. It does not come from random_, so it leaves the seeded sequence alone.
        workDir_ = u"/lumora-sync/seed-%1-%2"_s.arg(seed_).arg(QUuid::createUuid().toString(QUuid::Id128));
        const int deviceCount = pick(2, 3);
        for (int i = 0; i < deviceCount; ++i) {
            devices_.push_back(std::make_unique<SyncTestDevice>(home_.makeFolder(u"device%1"_s.arg(i)), peer_,
                                                                plan_, clock_));
            devices_.back()->makeEngine(workDir_);
        }
    }

    void TearDown() override
    {
        for (const auto& device : devices_) {
            // A device has no engine if its run was cut and the case ended before a new one was
            // made.
            if (device->engine)
                runTask(device->engine->dispose());
        }
    }

    void TestBody() override
    {
        SCOPED_TRACE(testing::Message() << "replay with LUMORA_SYNC_SEED=" << seed_);
        for (int round = 0; round < kFaultRounds; ++round) {
            for (int device = 0; device < int(devices_.size()); ++device) {
                editRandomly(device, pick(0, 3));
                runWithFault(device);
            }
        }
        // The hooks of the last faulty run are still in place here; left on, they could bring
        // faults or even new edits into the quiet rounds.
        plan_->faultOf = nullptr;
        plan_->beforeRequest = nullptr;
        plan_->onCut = nullptr;
        // FAIL() in a helper only returns from that helper. The wrapper ends the body as well, so
        // records still on the move are not compared.
        ASSERT_NO_FATAL_FAILURE(runUntilQuiet());
        expectConverged();
        expectNoSecretInLog();
    }

private:
    // Both ends are included. The standard does not fix how the distribution maps the generator's
    // numbers, so a seed is sure to replay alike only with the same standard library.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // A local time text that sorts as the edits were made, across every device.
    QString nextUpdatedAt()
    {
        // Each edit is 37 ms after the one before: the first is at 10:00:00.037, the 28th at
        // 10:00:01.036. The fields have fixed widths, so comparing the texts compares the times,
        // and no two edits tie.
        ++edits_;
        return QDateTime(QDate(2026, 1, 15), QTime(10, 0))
            .addMSecs(edits_ * 37)
            .toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s);
    }

    void editRandomly(int device, int count)
    {
        for (int i = 0; i < count; ++i)
            editOnce(device);
    }

    void editOnce(int device)
    {
        SqliteTestRecordStore& store = devices_[device]->store;
        QList<TestRecord> live;
        for (const TestRecord& record : store.all()) {
            if (!record.removed)
                live.append(record);
        }
        // 0 creates, 3 deletes, 1 and 2 change a title, so changes are twice as likely as either.
        // With no live record left, only creating is possible, and no number is drawn.
        const int kind = live.isEmpty() ? 0 : pick(0, 3);
        const QString updatedAt = nextUpdatedAt();
        QString id;
        if (kind == 0) {
            id = u"r%1"_s.arg(++created_);
            store.put(id, u"标题 %1 @%2"_s.arg(id).arg(device), updatedAt);
        } else if (kind == 3) {
            id = live[pick(0, int(live.size()) - 1)].id;
            store.remove(id, updatedAt);
        } else {
            id = live[pick(0, int(live.size()) - 1)].id;
            // The edit number makes each changed title unique, so a stale copy cannot pass for the
            // newest one.
            store.put(id, u"改 %1 @%2#%3"_s.arg(id).arg(device).arg(edits_), updatedAt);
        }
        // The record is read back because the store, not this method, sets its revision. A deleted
        // record must still be found here, as removal only marks it.
        const TestRecord stored = *store.find(id);
        // A later edit on another device keeps the first creator.
        const int creator = expected_.contains(id) ? expected_[id].creator : device;
        expected_[id] = {stored.title, stored.updatedAt, stored.revision, stored.removed, creator};
    }

    void runWithFault(int device)
    {
        // The plan counts requests over all runs and devices, so the count so far is taken off.
        // With base 14 and k 3, the request numbered 17 is hit. A run that ends before its k-th
        // request meets no fault there.
        const int base = plan_->requests;
        const int k = pick(1, 6);
        // 0 and 8 leave the run undisturbed, and 7 puts an edit in its midst instead of a fault.
        const int fault = pick(0, 8);
        plan_->beforeRequest = nullptr;
        plan_->onCut = nullptr;
        plan_->faultOf = [base, k, fault](const CloudRequest& request) {
            const int n = request.number - base;
            switch (fault) {
            case 1:
                return n == k ? CloudFault::serverError : CloudFault::none;
            case 2:
                // A storm of 429 and 503 answers, three in a row.
                if (n < k || n >= k + 3)
                    return CloudFault::none;
                // With k 2, requests 2, 3 and 4 get 429, 503 and 429.
                return (n - k) % 2 == 0 ? CloudFault::tooManyRequests : CloudFault::unavailableText;
            case 3:
                return n == k ? CloudFault::unavailableText : CloudFault::none;
            case 4:
                // A false listing is given for the whole run, whatever k is, so asking again
                // within the run does not bring the true one.
                return request.method == "LIST" ? CloudFault::partialListing : CloudFault::none;
            case 5:
                return request.method == "LIST" ? CloudFault::emptyListing : CloudFault::none;
            case 6:
                return n == k ? CloudFault::cutAfter : CloudFault::none;
            default:
                return CloudFault::none;
            }
        };
        if (fault == 7) {
            // The edit lands in the store while the same device is syncing. It becomes the
            // expected version at once, so a run that marks the record as synced with the older
            // content fails the final comparison.
            plan_->beforeRequest = [this, base, k, device](const CloudRequest& request) {
                if (request.number - base == k)
                    editOnce(device);
            };
        }
        SyncTestDevice& running = *devices_[device];
        // The zero timer puts the drop off to the event loop, so the engine is not destroyed while
        // the caller of onCut is still on the stack.
        plan_->onCut = [&running] {
            QTimer::singleShot(std::chrono::milliseconds(0), [&running] { running.engine.reset(); });
        };
        try {
            const SyncResult result = running.sync();
            EXPECT_EQ(result.trigger, u"手动"_s);
            // Holds for every fault, the partial and empty listings included: a file missing from
            // a listing must not count as a removal.
            EXPECT_EQ(result.removed, 0);
        } catch (const OwnerGone&) {
            EXPECT_FALSE(running.engine) << "only a dropped engine ends a run without a result";
        }
        // The new engine works on the same store and folder, so it must carry on from whatever the
        // cut run left behind.
        if (!running.engine)
            running.makeEngine(workDir_);
    }

    void runUntilQuiet()
    {
        std::string lastRound;
        for (int round = 1; round <= kMostQuietRounds; ++round) {
            // The sum covers all devices, since one quiet device proves little. If device 1 pushes
            // in round 1, device 0 has already had its turn and pulls only in round 2; round 3 can
            // then be the quiet one.
            int moved = 0;
            lastRound.clear();
            for (size_t device = 0; device < devices_.size(); ++device) {
                const SyncResult result = devices_[device]->sync();
                EXPECT_EQ(result.error, std::nullopt) << "round " << round;
                moved += result.pulled + result.pushed;
                for (const SyncDecision& decision : devices_[device]->decisions)
                    lastRound += "\n  device " + std::to_string(device) + ": " + decision.id.toStdString() +
                                 " " + decision.action.toStdString() + " " + decision.reason.toStdString();
            }
            if (moved == 0)
                return;
        }
        FAIL() << "still moving records after " << kMostQuietRounds
               << " rounds without faults; the last:" << lastRound;
    }

    QHash<QString, std::pair<TestRecord, QString>> remoteRecords()
    {
        // This reader comes straight from the peer and is not given plan_, so it sees what the
        // storage really holds.
        std::unique_ptr<CloudBackend> reader = peer_.makeBackend();
        runTask(reader->init(peer_.credential, workDir_));
        QHash<QString, std::pair<TestRecord, QString>> records;
        QSet<QString> names;
        const TestRecordCodec codec;
        for (const CloudFile& file : runTask(reader->listFiles(u"records"_s))) {
            EXPECT_FALSE(names.contains(file.name)) << "listed twice: " << file.name.toStdString();
            names.insert(file.name);
            const QByteArray bytes = runTask(reader->downloadBytes(u"records/"_s + file.name));
            const Json object = Json::parse(bytes.toStdString());
            const std::optional<TestRecord> record = codec.decode(object, file.etag, std::nullopt);
            EXPECT_TRUE(record.has_value()) << file.name.toStdString();
            if (!record)
                continue;
            EXPECT_EQ(record->id + u".json"_s, file.name);
            records.insert(record->id, {*record, file.etag.value_or(QString())});
        }
        runTask(reader->dispose());
        return records;
    }

    void expectConverged()
    {
        const QHash<QString, std::pair<TestRecord, QString>> remote = remoteRecords();
        // First each expected record is looked for in the storage and on every device; the loop
        // over the remote ids below then catches records that exist there without an edit behind
        // them.
        for (auto want = expected_.cbegin(); want != expected_.cend(); ++want) {
            const QString& id = want.key();
            SCOPED_TRACE(id.toStdString());
            if (!remote.contains(id)) {
                // Only a record deleted before it ever reached the storage stays local.
                const std::optional<TestRecord> local = devices_[want->creator]->store.find(id);
                ASSERT_TRUE(local.has_value()) << "lost";
                EXPECT_TRUE(local->removed && local->syncStatus == u"pending"_s)
                    << "never reached the storage";
                continue;
            }
            const TestRecord& stored = remote[id].first;
            EXPECT_EQ(stored.title, want->title) << "the newest edit lost";
            EXPECT_EQ(stored.updatedAt, want->updatedAt);
            EXPECT_EQ(stored.revision, want->revision);
            EXPECT_EQ(stored.removed, want->removed);
            for (size_t device = 0; device < devices_.size(); ++device) {
                const std::optional<TestRecord> local = devices_[device]->store.find(id);
                ASSERT_TRUE(local.has_value()) << "missing on device " << device;
                EXPECT_EQ(local->title, stored.title) << "device " << device;
                EXPECT_EQ(local->updatedAt, stored.updatedAt) << "device " << device;
                EXPECT_EQ(local->revision, stored.revision) << "device " << device;
                EXPECT_EQ(local->removed, stored.removed) << "device " << device;
                EXPECT_EQ(local->syncStatus, u"synced"_s) << "device " << device;
                // The stored ETag must equal the listed one, or the next run would have reason to
                // take the file for changed.
                EXPECT_EQ(local->etag, remote[id].second) << "device " << device;
            }
        }
        for (const QString& id : remote.keys())
            EXPECT_TRUE(expected_.contains(id)) << "a record nobody made: " << id.toStdString();
    }

    void expectNoSecretInLog()
    {
        QStringList secrets;
        for (const char* key : {"password", "secretKey", "accessToken", "refreshToken"}) {
            if (const std::optional<QString> secret = peer_.credential[key]; secret && !secret->isEmpty())
                secrets.append(*secret);
        }
        // With nothing to search for, the loop below would pass without checking a thing; the
        // check for an empty log guards the same way.
        ASSERT_FALSE(secrets.isEmpty()) << "the peer's credential should carry a secret to look for";
        const QList<nlohmann::ordered_json> records = runTask(UnifiedLog::readRecent(100000));
        EXPECT_FALSE(records.isEmpty());
        for (const nlohmann::ordered_json& record : records) {
            // The whole record is searched as text, so a secret is found in whichever field it
            // sits.
            const QString text = QString::fromStdString(record.dump());
            for (const QString& secret : secrets)
                EXPECT_FALSE(text.contains(secret)) << text.toStdString();
        }
    }

    CloudContractPeerOpener openPeer_;
    unsigned seed_;
    std::mt19937 random_;
    TempHome home_;
    FakeClock clock_;
    CloudContractPeer peer_;
    QString workDir_;
    std::shared_ptr<CloudFaultPlan> plan_ = std::make_shared<CloudFaultPlan>();
    // Declared after the home, clock and plan the devices are built from, so the devices are
    // destroyed first.
    std::vector<std::unique_ptr<SyncTestDevice>> devices_;
    QHash<QString, ExpectedRecord> expected_;
    int edits_ = 0;
    // Counts up only, so the id of a deleted record is never given to a new one.
    int created_ = 0;
};

// A storage whose listing always leaves out one record: the device that cannot see it in the
// listing asks for the file alone, finds it and pulls the other device's newer edit, instead of
// writing its own older copy back ("self_heal") in every run.
class HiddenRecordCase : public testing::Test {
public:
    explicit HiddenRecordCase(CloudContractPeerOpener openPeer)
        : openPeer_(std::move(openPeer))
    {}

    void TestBody() override
    {
        peer_ = openPeer_();
        const QString workDir = u"/lumora-sync/hidden-%1"_s.arg(QUuid::createUuid().toString(QUuid::Id128));
        SyncTestDevice editor(home_.makeFolder(u"editor"_s), peer_, plan_, clock_);
        SyncTestDevice blind(home_.makeFolder(u"blind"_s), peer_, plan_, clock_);
        editor.makeEngine(workDir);
        blind.makeEngine(workDir);
        // Two records, so that the listing without the hidden one is not empty.
        editor.store.put(u"r0"_s, u"旁边"_s, u"2026-01-15T10:00:00.000"_s);
        editor.store.put(u"r1"_s, u"原来"_s, u"2026-01-15T10:00:00.000"_s);
        ASSERT_EQ(editor.sync().pushed, 2);
        ASSERT_EQ(blind.sync().pulled, 2);

        // Hidden only now, after both devices hold r1; before that, the blind device could not
        // have had an older copy to write back. The plan is shared, so the editor's listing lacks
        // the record too, and its push must still go through.
        plan_->hiddenName = u"r1.json"_s;
        editor.store.put(u"r1"_s, u"改过"_s, u"2026-01-15T10:05:00.000"_s);
        ASSERT_EQ(editor.sync().pushed, 1);
        // The first run pulls the newer edit. The second must move nothing, which shows the
        // missing entry is not taken for a change each time.
        for (int run = 0; run < 2; ++run) {
            const SyncResult result = blind.sync();
            EXPECT_EQ(result.error, std::nullopt);
            EXPECT_EQ(result.pushed, 0) << "run " << run;
            EXPECT_EQ(result.pulled, run == 0 ? 1 : 0);
        }
        EXPECT_EQ(blind.store.find(u"r1"_s)->title, u"改过"_s);
        EXPECT_EQ(blind.store.find(u"r1"_s)->syncStatus, u"synced"_s);

        // The store on the blind device could look right even after a wrong write, so the file
        // itself is read, past the plan.
        std::unique_ptr<CloudBackend> reader = peer_.makeBackend();
        runTask(reader->init(peer_.credential, workDir));
        const Json stored = Json::parse(runTask(reader->downloadBytes(u"records/r1.json"_s)).toStdString());
        EXPECT_EQ(stored["title"], "改过");
        runTask(reader->dispose());
        runTask(editor.engine->dispose());
        runTask(blind.engine->dispose());
    }

private:
    CloudContractPeerOpener openPeer_;
    TempHome home_;
    FakeClock clock_;
    CloudContractPeer peer_;
    std::shared_ptr<CloudFaultPlan> plan_ = std::make_shared<CloudFaultPlan>();
};

} // namespace

// Must run before the tests start, as googletest takes no registrations later. The constant result
// lets a caller do so by initialising a namespace-level variable.
bool registerSyncConvergenceSuite(const char* suiteName, CloudContractPeerOpener openPeer, int seeds)
{
    QList<unsigned> chosen;
    // Seeds depend only on the index: 7919, 15838 and so on, so test names stay the same from run
    // to run.
    for (int i = 1; i <= seeds; ++i)
        chosen.append(unsigned(i) * 7919u);
    bool ok = false;
    // ok stays false when the variable is unset or no number; otherwise its seed runs in addition
    // to the fixed ones.
    const unsigned replay = qEnvironmentVariableIntValue("LUMORA_SYNC_SEED", &ok);
    if (ok)
        chosen.append(replay);
    for (const unsigned seed : chosen) {
        const std::string name = "Seed" + std::to_string(seed);
        // The factory runs long after this function has returned, so it captures by value. It only
        // builds the object, which googletest deletes; the storage is opened later, in SetUp().
        testing::RegisterTest(
            suiteName, name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
            [openPeer, seed]() -> testing::Test* { return new ConvergenceCase(openPeer, seed); });
    }
    // Both factories return testing::Test*, the type googletest takes as the fixture class, so two
    // different classes can share one suite name.
    testing::RegisterTest(suiteName, "AListingThatAlwaysMissesARecordPullsItAndNeverHealsIt", nullptr,
                          nullptr, __FILE__, __LINE__,
                          [openPeer]() -> testing::Test* { return new HiddenRecordCase(openPeer); });
    return true;
}
