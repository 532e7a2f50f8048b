#pragma once

#include "account/src/cloud/transport/cloud_backend_factory.h"
#include "app/core/database/app_database.h"
#include "app/features/sync/content_file_rows.h"
#include "app/features/sync/content_sync_stages.h"
#include "app/features/sync/sync_diagnostics.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class Clock;

// What the content file sync works with; each outlives it.
struct ContentFileSyncServices {
    AppDatabase& database;
    const CloudBackendMakers& makers;
    // The records' update times.
    Clock& clock;
    // The data folder that holds "articles/<id>"; empty: AppStoragePaths::resolveDataDirectory.
    std::function<QCoro::Task<QString>()> dataDir = {};
};

// Copies each article's "content.md" and "images/" to "content/<id>/" in the user's storage and
// back. What to copy is read from the articles table only (the records carry whether and which
// version of the content the storage holds), so a pass with nothing to copy asks the storage
// nothing. Uploads while this device holds the current content and the storage does not;
// downloads what the storage holds in a newer version. Files are only added or replaced, read and
// written off the UI thread; a content change during a copy is never overwritten nor lost.
// Requests are not paced.
class ContentFileSync : public QObject, public ContentFileSyncStage {
    Q_OBJECT

public:
    static inline const QString kLogTag = QStringLiteral("ContentFileSync");

    // `onContentPushed` is called once after a pass pushed anything, so the changed records go out.
    ContentFileSync(ContentFileSyncServices services, std::function<void()> onContentPushed);
    ~ContentFileSync() override;

    // Makes the credential's transport and initialises it in its work folder; passes wait for
    // it. Throws what the initialisation threw; the sync then stays unbound until the next
    // credential (every pass logs that and moves nothing).
    [[nodiscard]] QCoro::Task<> bindCredential(CloudCredential credential) override;
    // One pass, or none while a pass is going on: then exactly one more pass follows it (without
    // a run context), however many calls came. Failures of the database or of writing a
    // downloaded "content.md" end the pass and reach the caller.
    [[nodiscard]] QCoro::Task<ContentFileSyncOutcome> runSerialized(const SyncRunContext& run) override;
    // One pass: uploads, then downloads; reports the stage "content" to `run` when given.
    [[nodiscard]] QCoro::Task<ContentFileSyncOutcome> run(std::optional<SyncRunContext> run);
    // Releases the transport (a pass in progress ends at its next step); no pass follows.
    [[nodiscard]] QCoro::Task<> dispose() override;
    bool isRunning() const { return running_; }

Q_SIGNALS:
    void bindingSettled();

private:
    struct Counts {
        int failed = 0;
        int moved = 0;
    };
    enum class PullEnd { Pulled, Failed, Superseded };
    struct PullOutcome {
        PullEnd end = PullEnd::Failed;
        QString error = {};
        qint64 bytes = 0;
        int images = 0;
    };

    // `task`'s result, unless this sync was disposed or its database went meanwhile: then the pass
    // ends there (OwnerGone), before it touches a transport or folder of a library that is gone.
    template <typename T>
    QCoro::Task<T> whileLive(QCoro::Task<T> task);
    QCoro::Task<ContentFileSyncOutcome> runSerializedWith(std::optional<SyncRunContext> run);
    QCoro::Task<> awaitBinding();
    QCoro::Task<QString> resolveDataDir();
    QCoro::Task<Counts> pushPending(std::shared_ptr<CloudBackend> backend, std::optional<SyncRunContext> run);
    QCoro::Task<bool> pushOne(std::shared_ptr<CloudBackend> backend, ArticleFolder folder);
    QCoro::Task<Counts> pullMissing(std::shared_ptr<CloudBackend> backend, std::optional<SyncRunContext> run);
    QCoro::Task<PullOutcome> pullOne(std::shared_ptr<CloudBackend> backend, ContentFileRow row,
                                     ArticleFolder folder);
    QCoro::Task<int> pullImages(std::shared_ptr<CloudBackend> backend, ArticleFolder folder);

    ContentFileSyncServices services_;
    QPointer<AppDatabase> database_;
    std::function<void()> onContentPushed_;
    enum class Binding { None, Pending, Bound, Failed };
    Binding binding_ = Binding::None;
    QString bindFailure_;
    std::shared_ptr<CloudBackend> backend_;
    bool running_ = false;
    bool rerunRequested_ = false;
    bool disposed_ = false;
    QSet<QString> failedPullIds_;
};
