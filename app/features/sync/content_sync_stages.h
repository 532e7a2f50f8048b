#pragma once

#include "account/src/cloud/transport/sync_result.h"
#include "account/src/cloud/transport/sync_throttle.h"
#include "account/src/services/cloud_credential.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class SyncRunContext;

// The annotation stage of a sync run, built per credential over the run's shared throttle. The
// annotation sync plugs in here; without it the stage is skipped and reports nothing.
class AnnotationSyncStage {
public:
    virtual ~AnnotationSyncStage() = default;
    // Never fails: errors come back in the result. `run` records its decisions.
    [[nodiscard]] virtual QCoro::Task<SyncResult> sync(QString trigger, const SyncRunContext& run) = 0;
    // Articles whose annotations the last run merged in both directions.
    virtual int lastMergedCount() const = 0;
    [[nodiscard]] virtual QCoro::Task<> dispose() = 0;
};

// What the content file stage moved: articles whose files failed, were pulled, were pushed; with
// failures, the message that says which files are still missing and why.
struct ContentFileSyncOutcome {
    int failed = 0;
    int pulled = 0;
    int pushed = 0;
    // Of `pushed`: texts sent again because the storage had lost them; their records did not
    // change, so they ask for no follow-up run.
    int resent = 0;
    std::optional<QString> error = std::nullopt;
    // What the user should know although nothing failed, for the sync history.
    QStringList notices = {};
};

// The stage that copies the articles' Markdown and images; it reports its own stage "content".
// The article file sync plugs in here; without it the stage is skipped.
class ContentFileSyncStage {
public:
    virtual ~ContentFileSyncStage() = default;
    // Prepares the transport of `credential`; started without waiting when the credential applies.
    [[nodiscard]] virtual QCoro::Task<> bindCredential(CloudCredential credential) = 0;
    [[nodiscard]] virtual QCoro::Task<ContentFileSyncOutcome> runSerialized(const SyncRunContext& run) = 0;
    [[nodiscard]] virtual QCoro::Task<> dispose() = 0;
};

// How the annotation and article file stages are made when a credential is applied; an empty
// maker leaves its stage out.
struct ContentSyncStageMakers {
    std::function<std::unique_ptr<AnnotationSyncStage>(const CloudCredential& credential,
                                                       AppDatabase& database, SyncThrottle& throttle,
                                                       const QString& workDir)>
        annotations;
    // `afterPush` asks for a follow-up run after files were pushed.
    std::function<std::unique_ptr<ContentFileSyncStage>(AppDatabase& database,
                                                        std::function<void()> afterPush)>
        contentFiles;
};
