#pragma once

#include "app/app_services.h"

#include <QString>
#include <functional>
#include <memory>

class Clock;
class FakeClock;

// One library ("device") of a sync scenario: the app's services as the root builds them over a
// folder of its own (preferences, database), pacing off, on the test's clock.
class SyncDevice {
public:
    SyncDevice(const QString& folder, Clock& clock);
    ~SyncDevice();

    AppServices& app() { return *services_; }
    ArticleRepository& articles() { return services_->articles(); }
    RecycleBin& recycleBin() { return services_->recycleBin(); }
    CollectionStore& collections() { return services_->collections(); }
    AnnotationStore& annotationStore() { return services_->annotationStore(); }
    ContentLifecycle& lifecycle() { return services_->lifecycle(); }
    AppDatabase& database() { return services_->database(); }

    // One run through the workspace's gateway ("立即同步"); its outcome, none without a credential.
    std::optional<SyncGateway::Outcome> syncNow();
    // Every article row as "id|title|starred|status|removed", sorted; tombstones too, except those
    // of records deleted before they ever reached the storage (nobody else has them).
    QStringList articleState();
    // Every collection row as "id|name|removed|member,member…", sorted, tombstones as above.
    QStringList collectionState();

    QString preferencesFile() const { return folder_ + QStringLiteral("/lumora.conf"); }
    // The data folder that holds this library's "articles/<id>".
    QString dataFolder() const { return folder_ + QStringLiteral("/data"); }

private:
    QString folder_;
    std::unique_ptr<AppServices> services_;
};

// The WebDAV credential of a server address and account.
CloudCredential webDavCredential(const QString& serverUrl, const QString& username, const QString& password);

// The bytes of every file under `folder`, one after another (to look for a text in a log folder).
QByteArray everythingUnder(const QString& folder);

// Runs the event loop until `done`, moving the fake clock on while the runs wait (the transport's
// retry pauses, the throttle's rate-limit spacing); the network keeps real time. False when `done`
// did not hold within a minute.
bool driveUntil(FakeClock& clock, const std::function<bool()>& done);

// The outcome of one run of `device`'s gateway on the driven clock; none when it did not end.
std::optional<SyncGateway::Outcome> syncAdvancing(SyncDevice& device, FakeClock& clock);

// The files of the live articles that hold a text, as "<id>/<path>: <hex of the bytes>", sorted;
// any file of the data folder that is no article's text or image (a write cut short, a file
// outside an article's folder) as "stray: <path>". An article in the recycle bin may keep its own
// text set aside for a conflict that settles when it comes back and downloads the other text.
QStringList liveArticleFiles(SyncDevice& device);
