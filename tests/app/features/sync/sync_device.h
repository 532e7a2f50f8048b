#pragma once

#include "app/app_services.h"

#include <QString>
#include <memory>

class Clock;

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
