#pragma once

#include "account/src/cloud/engine/cloud_sync_engine.h"
#include "app/features/sync/article_sync_record.h"
#include "app/features/sync/collection_sync_record.h"
#include "app/features/sync/content_sync_stages.h"

#include <QCoro/QCoroTask>
#include <memory>

class AppDatabase;

// Everything a sync run of one applied credential works with: one throttle, the article and
// collection engines with their stores and codecs, and the annotation and article file stages.
// Built whole and disposed whole; a run holds it until it ends, even when a newer credential
// replaced it.
struct ContentSyncMachinery {
    struct Setup {
        CloudCredential credential;
        AppDatabase& database;
        Preferences& preferences;
        Clock& clock;
        const CloudBackendMakers& makers;
        QString deviceId;
        int throttleIntervalMs = SyncThrottle::kDefaultIntervalMs;
        // (stage, entity, id, action, reason) of every engine decision.
        std::function<void(const QString&, const QString&, const QString&, const QString&, const QString&)>
            onDecision;
    };

    explicit ContentSyncMachinery(const Setup& setup);
    ContentSyncMachinery(const ContentSyncMachinery&) = delete;
    ContentSyncMachinery& operator=(const ContentSyncMachinery&) = delete;

    // Disposes the engines and stages; nothing is used after.
    [[nodiscard]] QCoro::Task<> dispose();
    // Destroys the engines and stages at once, without disposing them: a run still in flight
    // ends at its next step and touches neither the database nor the disk again.
    void abandon();

    const CloudCredential credential;
    const QString workDir;
    SyncThrottle throttle;
    ArticleRecordStore articleStore;
    ArticleWireCodec articleCodec;
    CollectionRecordStore collectionStore;
    CollectionWireCodec collectionCodec;
    std::unique_ptr<CloudSyncEngine<ArticleRow>> articles;
    std::unique_ptr<CloudSyncEngine<CollectionSyncRecord>> collections;
    std::unique_ptr<AnnotationSyncStage> annotations;
    std::unique_ptr<ContentFileSyncStage> contentFiles;
};

// Disposes `machinery`, keeping it alive until that is done; failures are logged.
QCoro::Task<> disposeContentSyncMachinery(std::shared_ptr<ContentSyncMachinery> machinery);
