/*
 * Builds the setting for engine cases: devices share one storage in memory and one fault plan, and
 * the log starts on the fake clock. A case makes devices, places or reads storage files directly,
 * past the faults, then drives a run by alternating between settling queued work and advancing the
 * clock. The log is read afterwards for what the run recorded.
 */
#include "tests/account/cloud/sync_engine_fixture.h"

#include "tests/support/task_runner.h"
#include "tests/support/wait_for.h"

#include <QThreadPool>

using namespace Qt::StringLiterals;

SyncEngineFixture::SyncEngineFixture()
{
    // The clock goes in before init, so that the log is already on fake time when it starts.
    UnifiedLog::resetForTesting(clock_);
    runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
}

// The engines are disposed here, while the storage, plan and clock members still exist. A device
// whose engine was dropped has nothing to dispose.
SyncEngineFixture::~SyncEngineFixture()
{
    for (const auto& device : devices_) {
        if (device->engine)
            runTask(device->engine->dispose());
    }
}

CloudCredential SyncEngineFixture::credential(const QString& host)
{
    return CloudCredential(
        u"webdav"_s,
        Json{{"serverUrl", host.toStdString()}, {"username", "alice"}, {"password", secret().toStdString()}});
}

const QString& SyncEngineFixture::secret()
{
    static const QString kSecret = u"dav-SECRET-engine"_s;
    return kSecret;
}

// The folder is numbered by the devices made so far: device0, then device1. The returned reference
// survives later calls, because the vector holds pointers and its growth moves only those.
SyncTestDevice& SyncEngineFixture::device(int intervalMs)
{
    const QString folder = home_.makeFolder(u"device%1"_s.arg(devices_.size()));
    const std::shared_ptr<InMemoryCloudStorage> storage = storage_;
    CloudContractPeer peer{credential(), [storage] {
                               return std::make_unique<InMemoryCloudBackend>(storage);
                           }};
    devices_.push_back(std::make_unique<SyncTestDevice>(folder, std::move(peer), plan_, clock_, intervalMs));
    devices_.back()->makeEngine(kWorkDir);
    return *devices_.back();
}

// The writer is a plain backend without the fault decorator, so placing a file uses up none of the
// plan's requests. The result is dereferenced: the upload must give an ETag.
QString SyncEngineFixture::putRemote(const QString& id, const QByteArray& bytes, const QString& workDir)
{
    InMemoryCloudBackend writer(storage_);
    runTask(writer.init(credential(), workDir));
    return *runTask(writer.uploadBytes(bytes, u"records/"_s + id + u".json"_s));
}

QString SyncEngineFixture::putRemote(const TestRecord& record)
{
    return putRemote(record.id, QByteArray::fromStdString(TestRecordCodec().encode(record).dump()));
}

std::optional<Json> SyncEngineFixture::remoteObject(const QString& id) const
{
    const auto file = storage_->files.constFind(u"TvContent/records/"_s + id + u".json"_s);
    if (file == storage_->files.cend())
        return std::nullopt;
    // Exceptions are off, so broken bytes give a discarded value, which becomes a null object. A
    // test can thus tell a damaged file from an absent one.
    Json parsed = Json::parse(file->bytes.toStdString(), nullptr, false);
    if (parsed.is_discarded())
        return Json();
    return parsed;
}

std::optional<QString> SyncEngineFixture::remoteEtag(const QString& id) const
{
    const auto file = storage_->files.constFind(u"TvContent/records/"_s + id + u".json"_s);
    if (file == storage_->files.cend())
        return std::nullopt;
    return file->etag;
}

int SyncEngineFixture::remoteFileCount() const
{
    return int(storage_->files.size());
}

// The condition is checked before each advance, so one that already holds costs no fake time. The
// limit is 2000 steps of 100 ms, 200 s on the fake clock.
bool SyncEngineFixture::driveUntil(const std::function<bool()>& condition)
{
    for (int step = 0; step < 2000; ++step) {
        // Work handed to the pool takes real time; the clock moves only once it is done.
        QThreadPool::globalInstance()->waitForDone();
        waitForPostedEvents();
        if (condition())
            return true;
        clock_.advance(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the condition did not come about on the fake clock";
    return false;
}

SyncResult SyncEngineFixture::driveSync(SyncTestDevice& device, const QString& trigger)
{
    std::optional<SyncResult> result;
    // The lambda captures nothing: a coroutine's captures live in the closure, not in its frame,
    // so what it needs comes as parameters.
    auto run = [](CloudSyncEngine<TestRecord>& engine, QString trigger,
                  std::optional<SyncResult>& result) -> QCoro::Task<> {
        QCoro::Task<SyncResult> running = engine.sync(trigger);
        result = co_await std::move(running);
    };
    QCoro::Task<> task = run(*device.engine, trigger, result);
    driveUntil([&result] { return result.has_value(); });
    return result.value_or(SyncResult{});
}

QList<nlohmann::ordered_json> SyncEngineFixture::logRecords() const
{
    return runTask(UnifiedLog::readRecent(100000));
}

bool SyncEngineFixture::logHas(const char* key, const QString& value) const
{
    for (const nlohmann::ordered_json& record : logRecords()) {
        if (record.contains(key) && record[key].is_string() && QString::fromStdString(record[key]) == value)
            return true;
    }
    return false;
}

// The fields are filled by position; several are strings, so a changed order in TestRecord could
// still compile here.
TestRecord syncedRecord(const QString& id, const QString& title, const QString& updatedAt, qint64 revision,
                        const QString& etag)
{
    return TestRecord{id, title, updatedAt, revision, false, u"synced"_s, etag, std::nullopt};
}
