/*
 * Builds the article and collection engines for one credential and takes them down again, either
 * by awaiting each part's dispose or by destroying them at once. Both engines run over the same
 * throttle, work directory, device id and preferences, and differ in remote directory, store and
 * codec. The annotation and content file stages are not made here: their pointers stay null until
 * set from outside, so the teardown accepts absent parts.
 */
#include "app/features/sync/content_sync_machinery.h"

#include "account/src/cloud/cloud_paths.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"

using namespace Qt::StringLiterals;

namespace {

SyncDecisionCallback decisionsOf(const ContentSyncMachinery::Setup& setup, const QString& stage,
                                 const QString& entity)
{
    // Copied, not referenced: the engines keep the callback after the constructor returns, when
    // the Setup it came from may be gone. With an empty onDecision the decisions are dropped.
    auto forward = setup.onDecision;
    return [forward, stage, entity](const QString& id, const QString& action, const QString& reason) {
        if (forward)
            forward(stage, entity, id, action, reason);
    };
}

} // namespace

ContentSyncMachinery::ContentSyncMachinery(const Setup& setup)
    : credential(setup.credential)
    , workDir(TovaniCloudPaths::workDirFor(setup.credential))
    , throttle(setup.clock, setup.throttleIntervalMs)
    , articleStore(setup.database, setup.clock)
    , articleCodec(setup.clock)
    , collectionStore(setup.database, setup.preferences, setup.clock)
    , collectionCodec(setup.clock)
{
    // The engines come last in the struct, after the throttle, stores and codecs they are given,
    // so those exist by now and, members being destroyed in reverse order, outlive the engines.
    articles = std::make_unique<CloudSyncEngine<ArticleRow>>(
        articleStore, articleCodec,
        CloudSyncEngineSetup{.makers = setup.makers,
                             .credential = credential,
                             .remoteDir = u"articles"_s,
                             .workDir = workDir,
                             .deviceId = setup.deviceId,
                             .throttle = throttle,
                             .preferences = setup.preferences,
                             .clock = setup.clock,
                             .onDecision = decisionsOf(setup, u"articles"_s, u"article"_s)});
    // Both engines receive the same Preferences, so this one sets its own key prefix; the article
    // engine keeps the default.
    collections = std::make_unique<CloudSyncEngine<CollectionSyncRecord>>(
        collectionStore, collectionCodec,
        CloudSyncEngineSetup{.makers = setup.makers,
                             .credential = credential,
                             .remoteDir = u"collections"_s,
                             .workDir = workDir,
                             .deviceId = setup.deviceId,
                             .throttle = throttle,
                             .preferences = setup.preferences,
                             .clock = setup.clock,
                             .onDecision = decisionsOf(setup, u"collections"_s, u"collection"_s),
                             .prefsPrefix = u"collections_"_s});
}

QCoro::Task<> ContentSyncMachinery::dispose()
{
    // One part at a time, each awaited before the next starts. The pointers are not reset, so the
    // objects stay in place until the machinery itself is destroyed.
    if (articles) {
        QCoro::Task<> articlesGone = articles->dispose();
        co_await std::move(articlesGone);
    }
    if (collections) {
        QCoro::Task<> collectionsGone = collections->dispose();
        co_await std::move(collectionsGone);
    }
    if (annotations) {
        QCoro::Task<> annotationsGone = annotations->dispose();
        co_await std::move(annotationsGone);
    }
    if (contentFiles) {
        QCoro::Task<> filesGone = contentFiles->dispose();
        co_await std::move(filesGone);
    }
}

void ContentSyncMachinery::abandon()
{
    // Reverse of the order dispose uses. Afterwards all four pointers are null, so a later dispose
    // finds nothing to do.
    contentFiles.reset();
    annotations.reset();
    collections.reset();
    articles.reset();
}

QCoro::Task<> disposeContentSyncMachinery(std::shared_ptr<ContentSyncMachinery> machinery)
{
    // The by-value shared_ptr lives in the coroutine's frame and so holds the machinery across the
    // suspension below; it must not be null. Whatever dispose throws ends in the log, so awaiting
    // this task does not fail because of it.
    try {
        QCoro::Task<> disposing = machinery->dispose();
        co_await std::move(disposing);
    } catch (...) {
        logCaught(u"ContentLifecycle"_s, u"dispose sync engines failed: "_s, {.level = LogLevel::Warn});
    }
}
