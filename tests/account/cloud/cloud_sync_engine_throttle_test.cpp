/*
 * Runs whole syncs against a fake cloud whose plan answers chosen requests with 429 or 503, and
 * checks when a run gives up and how far apart its requests start. Both tests script the cloud
 * through plan_->faultOf before a run, then compare the result with what is expected. The second
 * test makes three runs on one device, so the count of limited requests and the pacing carry over
 * from run to run.
 */
#include "tests/account/cloud/sync_engine_fixture.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

const QString kStormTime = u"2026-01-15T10:00:00.000"_s;
const QString kLimited3 = u"云盘限流（连续 3 次 429/503），已中止本轮，稍后自动续传"_s;

using CloudSyncEngineThrottleTest = SyncEngineFixture;

// Four pending records; the uploads get `answers` in order (true: 429).
struct StormCase {
    const char* name;
    QList<bool> uploadsLimited;
    SyncResult result;
    QStringList syncedAfter;
};

TEST_F(CloudSyncEngineThrottleTest, ThreeRateLimitsInARowEndTheRunWithOnlyUploadedRecordsSynced)
{
    const StormCase cases[] = {
        {"ok, 429, 429, 429 ends the run",
         {false, true, true, true},
         SyncResult{.trigger = u"手动"_s, .error = kLimited3},
         {u"a"_s}},
        {"429, ok, 429, 429 goes on",
         {true, false, true, true},
         SyncResult{.trigger = u"手动"_s, .pushed = 1, .error = u"3 条记录同步失败"_s},
         {u"b"_s}},
    };
    for (const StormCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same storage, so what the first one uploaded must be gone before the
        // second starts.
        storage_->files.clear();
        storage_->folders = {QString()};
        // this-> is needed: the variable being declared already hides the fixture's method of the
        // same name.
        SyncTestDevice& device = this->device();
        for (const QString& id : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
            device.store.put(id, u"标题"_s, kStormTime);
        int upload = 0;
        // The lambda refers to c and upload, which end with this pass of the loop, so it is taken
        // out of the plan right after the run. value() gives false past the end of the list, so a
        // further upload would succeed.
        plan_->faultOf = [&c, &upload](const CloudRequest& request) {
            if (request.method != "PUT")
                return CloudFault::none;
            return c.uploadsLimited.value(upload++) ? CloudFault::tooManyRequests : CloudFault::none;
        };

        const SyncResult result = device.sync();
        plan_->faultOf = nullptr;

        EXPECT_EQ(result, c.result);
        QStringList synced;
        for (const TestRecord& record : device.store.all()) {
            if (record.syncStatus == u"synced"_s)
                synced.append(record.id);
        }
        EXPECT_EQ(synced, c.syncedAfter);
        // A run that failed on single records still stores its time; a run ended by the limit must
        // not.
        EXPECT_EQ(device.preferences.contains(u"records_last_sync_at"_s),
                  !c.result.error.value().startsWith(u"云盘限流"_s));
        if (c.result.error == kLimited3) {
            EXPECT_TRUE(logHas("message", kLimited3)) << "logged as a warning";
            // The third 429 in a row falls on d and ends the run, so d is not noted as a failed
            // record.
            EXPECT_FALSE(
                device.decisions.contains(SyncDecision{u"d"_s, u"upload_error"_s, u"HttpFailure"_s}));
        }
    }
}

TEST_F(CloudSyncEngineThrottleTest, RequestsArePacedOnTheClockAndTheCountCarriesIntoTheNextRun)
{
    SyncTestDevice& device = this->device(700);
    for (const QString& id : {u"a"_s, u"b"_s, u"c"_s})
        device.store.put(id, u"标题"_s, kStormTime);
    const qint64 origin = clock_.nowMs();
    QList<qint64> starts;
    plan_->beforeRequest = [this, &starts, origin](const CloudRequest&) {
        starts.append(clock_.nowMs() - origin);
    };
    plan_->faultOf = [](const CloudRequest& request) {
        return request.method == "PUT" ? CloudFault::tooManyRequests : CloudFault::none;
    };

    const SyncResult first = driveSync(device);

    EXPECT_EQ(first.error, kLimited3);
    // The first request is not a PUT and passes, so the next starts 700 ms later. Each 429 doubles
    // the gap: 700 + 1400 = 2100, 2100 + 1400 = 3500.
    EXPECT_EQ(starts, (QList<qint64>{0, 700, 2100, 3500}));
    EXPECT_EQ(first.costMs, 3500);

    starts.clear();
    plan_->faultOf = [](const CloudRequest&) {
        return CloudFault::unavailableText;
    };
    const SyncResult next = driveSync(device);

    EXPECT_EQ(starts, QList<qint64>{3500 + 1400}) << "paced as after a rate limit";
    EXPECT_EQ(next.error, u"云盘限流（连续 4 次 429/503），已中止本轮，稍后自动续传"_s);

    starts.clear();
    plan_->faultOf = nullptr;
    const SyncResult recovered = driveSync(device);
    EXPECT_EQ(recovered.pushed, 3);
    // The first gap is still 1400 because the previous run ended on a 503; each success then
    // brings it back to 700.
    EXPECT_EQ(starts, (QList<qint64>{4900 + 1400, 6300 + 700, 7000 + 700, 7700 + 700}));
    EXPECT_EQ(device.throttle.consecutiveRateLimits(), 0);
}

} // namespace
