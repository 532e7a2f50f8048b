#pragma once

#include "account/src/log/unified_log.h"
#include "tests/account/cloud/in_memory_cloud_backend.h"
#include "tests/account/cloud/sync_test_device.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_home.h"

#include <functional>
#include <gtest/gtest.h>

// One storage in memory behind the fault plan, a temporary home, the fake clock and the log
// started on it; devices are made on demand.
class SyncEngineFixture : public testing::Test {
protected:
    static inline const QString kWorkDir = QStringLiteral("/TvContent");

    SyncEngineFixture();
    ~SyncEngineFixture() override;

    // A WebDAV credential of the storage; `host` varies the storage's address.
    static CloudCredential credential(const QString& host = QStringLiteral("https://dav.test/dav"));
    static const QString& secret();

    // A new device with its engine on the work folder.
    SyncTestDevice& device(int intervalMs = 0);

    // Writes a record file straight into the storage; returns its ETag.
    QString putRemote(const QString& id, const QByteArray& bytes, const QString& workDir = kWorkDir);
    QString putRemote(const TestRecord& record);
    // The record file's object (null when it is no JSON); absent when there is no file.
    std::optional<Json> remoteObject(const QString& id) const;
    std::optional<QString> remoteEtag(const QString& id) const;
    int remoteFileCount() const;

    // Runs the event loop and moves the fake clock in steps of 100 ms until `condition` holds.
    bool driveUntil(const std::function<bool()>& condition);
    // One run of `device`'s engine on the fake clock, driven to its end.
    SyncResult driveSync(SyncTestDevice& device, const QString& trigger = QStringLiteral("手动"));

    // The log's records, oldest first.
    QList<nlohmann::ordered_json> logRecords() const;
    // Whether a record of the log has `key` equal to `value` (and `op` when given).
    bool logHas(const char* key, const QString& value) const;

    TempHome home_;
    FakeClock clock_;
    std::shared_ptr<InMemoryCloudStorage> storage_ = std::make_shared<InMemoryCloudStorage>();
    std::shared_ptr<CloudFaultPlan> plan_ = std::make_shared<CloudFaultPlan>();
    std::vector<std::unique_ptr<SyncTestDevice>> devices_;
};

// A record as a store holds it after a push or pull.
TestRecord syncedRecord(const QString& id, const QString& title, const QString& updatedAt, qint64 revision,
                        const QString& etag);
