#pragma once

#include "account/src/cloud/transport/cloud_backend_factory.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/features/sync/annotation_bundle_store.h"
#include "app/features/sync/annotation_merge.h"
#include "app/features/sync/content_sync_stages.h"

#include <QObject>
#include <memory>

class CloudBackend;
struct CloudFile;

// Keeps every article's annotations equal on this device and in the storage, one bundle file per
// article at `annotations/<article id>.json`. Where both sides changed, the bundles are merged
// record by record and the result written to both. A run lists the folder once; an article synced
// with the listed ETag costs nothing more. The run stops without writing when the folder is empty
// although articles were synced before. Built per credential; requests go through the shared
// throttle. Destroying the engine during a run ends the run where it waits.
class AnnotationSyncEngine final : public QObject, public AnnotationSyncStage {
public:
    static inline const QString kRemoteDir = QStringLiteral("annotations");
    static inline const QString kStage = QStringLiteral("annotations");
    static inline const QString kEntity = QStringLiteral("article_annotations");
    static inline const QString kBackendFingerprintKey = QStringLiteral("annotations_sync_backend_fp");
    static inline const QString kEmptyFolderMessage =
        QStringLiteral("批注云端目录为空，已中止同步（防误删保护）");
    static inline const QString kPurgedNotRemovedMessage =
        QStringLiteral("%1 篇彻底删除的文章的批注未能从云端删除，下次同步时会再试");

    struct Setup {
        const CloudBackendMakers& makers;
        CloudCredential credential;
        AppDatabase& database;
        SyncThrottle& throttle;
        Preferences& preferences;
        Clock& clock;
        // The base folder handed to the transport ("" for the cloud drive).
        QString workDir;
    };

    // Makes the transport; no input or output.
    explicit AnnotationSyncEngine(Setup setup);
    ~AnnotationSyncEngine() override;

    [[nodiscard]] QCoro::Task<SyncResult> sync(QString trigger, const SyncRunContext& run) override;
    int lastMergedCount() const override { return lastMergedCount_; }
    [[nodiscard]] QCoro::Task<> dispose() override;

    // The article's bundle as the database holds it, with revision and updatedAt from `row`.
    [[nodiscard]] QCoro::Task<ArticleAnnotationsBundle> loadLocalBundle(QString articleId,
                                                                        AnnotationSyncStateRow row);
    // type|host|account|bucket|sandbox root|work folder|"annotations": a change means another storage.
    QString backendFingerprint() const;

private:
    struct RunCounts {
        int pulled = 0;
        int pushed = 0;
        int skipped = 0;
        int merged = 0;
        int removed = 0;
        // Bundles of purged articles the storage failed to delete.
        int unremoved = 0;
    };
    struct Article;
    static bool isUnchanged(const Article& article);

    [[nodiscard]] QCoro::Task<SyncResult> runSteps(QString trigger, SyncRunContext run, qint64 startedMs);
    [[nodiscard]] QCoro::Task<> ensureInit();
    [[nodiscard]] QCoro::Task<> ensureBackendFingerprint();
    [[nodiscard]] QCoro::Task<QList<CloudFile>> listBundles();
    [[nodiscard]] QCoro::Task<> syncArticle(Article article, SyncRunContext run, RunCounts& counts);
    [[nodiscard]] QCoro::Task<> removePurged(Article article, SyncRunContext run, RunCounts& counts);
    [[nodiscard]] QCoro::Task<std::optional<ArticleAnnotationsBundle>> downloadBundle(QString articleId,
                                                                                      SyncRunContext run);
    [[nodiscard]] QCoro::Task<std::optional<QString>> uploadBundle(ArticleAnnotationsBundle bundle);
    template <typename T>
    [[nodiscard]] QCoro::Task<T> cloudOp(std::function<QCoro::Task<T>(CloudBackend&)> request);
    SyncResult failedResult(const QString& trigger, qint64 startedMs, const std::exception_ptr& error) const;
    void decide(const SyncRunContext& run, const QString& id, const QString& action, const QString& reason,
                const Json& extra = Json::object(), bool isWarn = false) const;

    CloudCredential credential_;
    QString workDir_;
    SyncThrottle& throttle_;
    Preferences& preferences_;
    Clock& clock_;
    AnnotationBundleStore store_;
    std::unique_ptr<CloudBackend> backend_;
    bool initialized_ = false;
    int lastMergedCount_ = 0;
};
