/*
 * Keeps the number of thoughts newer than a stored last-seen time. Attaching loads that time,
 * subscribes to library changes and counts once; each change then starts a new count. markSeen
 * moves the time forward, which also voids a count still under way.
 */
#include "app/features/thoughts/thoughts_badge_controller.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"

using namespace Qt::StringLiterals;

ThoughtsBadgeController::ThoughtsBadgeController(LibraryStore& library, AnnotationStore& annotations,
                                                 Preferences& preferences, Clock& clock, Counter counter)
    : library_(library)
    , annotations_(annotations)
    , preferences_(preferences)
    , clock_(clock)
    , counter_(std::move(counter))
{
    // Without a counter from the caller, the annotation store does the counting.
    if (!counter_)
        counter_ = [this](qint64 sinceMs) {
            return annotations_.countNewThoughtsSince(sinceMs);
        };
}

ThoughtsBadgeController::~ThoughtsBadgeController() = default;

QCoro::Task<> ThoughtsBadgeController::attach()
{
    if (attached_)
        co_return;
    // Set before the first suspension, so a second call made while the count runs returns at once
    // and doesn't subscribe twice.
    attached_ = true;
    try {
        lastSeenMs_ = preferences_.getInt(kLastSeenKey).value_or(0);
    } catch (const std::exception&) {
        logCaught(u"ThoughtsBadge"_s, u"last seen unreadable: "_s, {.level = LogLevel::Warn});
        lastSeenMs_ = 0;
    }
    // Subscribing before the first count means a change that arrives during it starts another one.
    changes_.emplace(library_, [this](const LibraryChange&) { recomputeDetached(); });
    QCoro::Task<> counting = recompute();
    co_await std::move(counting);
}

QCoro::Task<> ThoughtsBadgeController::recompute()
{
    // A count made against an older last-seen time would bring back what markSeen just cleared.
    const qint64 since = lastSeenMs_;
    QCoro::Task<int> counting = counter_(since);
    const int counted = co_await boundTo(this, std::move(counting));
    // Say a count began at time 100 and markSeen set 200 meanwhile: its result is dropped. An
    // unchanged count sends no signal.
    if (since != lastSeenMs_ || counted == count_)
        co_return;
    count_ = counted;
    Q_EMIT changed();
}

void ThoughtsBadgeController::markSeen()
{
    // The time in memory moves first, so the badge stays cleared for this session even if storing
    // it fails.
    lastSeenMs_ = clock_.nowMs();
    try {
        preferences_.setInt(kLastSeenKey, lastSeenMs_);
    } catch (const std::exception&) {
        logCaught(u"ThoughtsBadge"_s, u"last seen not stored: "_s, {.level = LogLevel::Warn});
    }
    if (count_ == 0)
        return;
    count_ = 0;
    Q_EMIT changed();
}

void ThoughtsBadgeController::recomputeDetached()
{
    startDetached(recompute(), u"ThoughtsBadge"_s);
}
