#pragma once

#include "account/src/cloud/transport/cloud_backend_factory.h"
#include "app/core/database/app_database.h"
#include "app/features/sync/content_file_rows.h"
#include "app/features/sync/content_sync_stages.h"
#include "app/features/sync/sync_diagnostics.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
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
    // One file that did not move: the decision's reason and the cause in the user's words.
    struct FileFailure {
        QString reason;
        QString cause;
        // The failure's own text, for the log.
        QString error = {};
    };
    struct Counts {
        int failed = 0;
        int moved = 0;
        // Why each failed article's files did not move, for the user.
        QStringList causes = {};
        // What the user should know of the articles that did move (a text kept beside another).
        QStringList notices = {};

        // Counts an article whose files did not move, and says why in the run's decisions.
        void addFailed(std::optional<SyncRunContext>& run, const QString& id, const QString& action,
                       const FileFailure& failure);
    };
    // Call it in a catch block: logs `what` with the failure's text and answers the failure.
    static FileFailure failedFile(const QString& reason, const QString& what);
    // Resent: the storage held another text than the one the record names, and this device sent
    // the named one again.
    enum class PullEnd { Pulled, Failed, Superseded, Resent };
    struct PullOutcome {
        PullEnd end = PullEnd::Failed;
        QString error = {};
        QString cause = {};
        qint64 bytes = 0;
        int images = 0;
        // A text conflict this download settled.
        std::optional<ContentFileRows::PulledText> settled = std::nullopt;
        // The record now says the storage lacks the text it names, and goes up with the next run.
        bool reportedWrongText = false;
    };
    // The text sent, or why a file did not go.
    struct Pushed {
        std::optional<FileFailure> failure = std::nullopt;
        QString hash = {};
        ContentPictureCheck::PictureHashes images = {};
    };
    struct ImagesPulled {
        int images = 0;
        std::optional<FileFailure> failure = std::nullopt;
        // The storage lacks pictures the record names, or holds other bytes under a picture's name.
        bool storageWrong = false;
    };

    // `task`'s result, unless this sync was disposed or its database went meanwhile: then the pass
    // ends there (OwnerGone), before it touches a transport or folder of a library that is gone.
    template <typename T>
    QCoro::Task<T> whileLive(QCoro::Task<T> task);
    template <typename Row>
    struct Selected {
        std::vector<Row> rows;
        // Resolved only when there are rows.
        QString dataDir;
    };
    // The rows `selecting` gives and, when there are any, the data folder.
    template <typename Row>
    QCoro::Task<Selected<Row>> withDataDir(QCoro::Task<std::vector<Row>> selecting);
    QCoro::Task<ContentFileSyncOutcome> runSerializedWith(std::optional<SyncRunContext> run);
    QCoro::Task<> awaitBinding();
    QCoro::Task<QString> resolveDataDir();
    QCoro::Task<Counts> pushPending(std::shared_ptr<CloudBackend> backend, std::optional<SyncRunContext> run);
    // No failure when the text and every image arrived; an article with any file missing stays
    // unsent. `fillOnly`: a text already in the storage stays there (a text sent again after a
    // storage change is no edit; the records decide which text is current).
    QCoro::Task<Pushed> pushOne(std::shared_ptr<CloudBackend> backend, ArticleFolder folder, bool fillOnly);
    // The ids of the articles whose folders the storage lists; none when it cannot tell.
    QCoro::Task<std::optional<QSet<QString>>> listedArticleFolders(std::shared_ptr<CloudBackend> backend);
    // Whether the storage holds a text of the article; throws when it cannot tell.
    QCoro::Task<bool> holdsText(std::shared_ptr<CloudBackend> backend, QString id);
    // The downloaded text is not the one the record names (none: the storage holds no text): sends
    // this device's text again when it is the named one, else has the record say so.
    QCoro::Task<PullOutcome> settleWrongText(std::shared_ptr<CloudBackend> backend, ContentFileRow row,
                                             ArticleFolder folder);
    // Sends again the files of an article whose named text (and named pictures) this device holds.
    QCoro::Task<PullOutcome> resendHeld(std::shared_ptr<CloudBackend> backend, ContentFileRow row,
                                        ArticleFolder folder);
    // The storage lacks what the record names or holds other bytes: the record says the files are
    // not stored (once), so the device that holds them sends them again; the pull fails with `failure`.
    QCoro::Task<PullOutcome> reportNotStored(ContentFileRow row, FileFailure failure);
    // Sends again the texts the storage should hold and no longer lists (a storage emptied or
    // lost); nothing when the transport cannot list folders.
    QCoro::Task<Counts> restoreMissing(std::shared_ptr<CloudBackend> backend,
                                       std::optional<SyncRunContext> run);
    // Deletes the files of purged articles, here and in the storage.
    QCoro::Task<Counts> removePurged(std::shared_ptr<CloudBackend> backend,
                                     std::optional<SyncRunContext> run);
    QCoro::Task<std::optional<FileFailure>> removeRemoteFiles(std::shared_ptr<CloudBackend> backend,
                                                              QString id);
    // Tells of a text kept beside another and asks for the run that sends a text kept here.
    void noteTextConflict(const QString& id, const ContentFileRows::PulledText& settled, Counts& counts,
                          const std::optional<SyncRunContext>& run);
    QCoro::Task<Counts> pullMissing(std::shared_ptr<CloudBackend> backend, std::optional<SyncRunContext> run);
    QCoro::Task<PullOutcome> pullOne(std::shared_ptr<CloudBackend> backend, ContentFileRow row,
                                     ArticleFolder folder);
    // Every listed picture and every one of `referenced` (those the text shows) and of `named` (those
    // the record names) the listing left out; each checked before it is written.
    QCoro::Task<ImagesPulled> pullImages(std::shared_ptr<CloudBackend> backend, ArticleFolder folder,
                                         QStringList referenced,
                                         std::optional<ContentPictureCheck::PictureHashes> named);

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
};
