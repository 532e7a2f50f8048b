#pragma once

#include "app/features/library/annotation_store.h"
#include "app/features/library/library_change_subscription.h"
#include "app/features/thoughts/thoughts_badge.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class Clock;
class Preferences;

// Counts the thoughts (highlights and article notes) created since the user last looked at them,
// for the badges of the sidebar and the Mine tab. One lives for the whole process.
class ThoughtsBadgeController final : public ThoughtsBadge {
    Q_OBJECT
public:
    // The number of thoughts created after an epoch-millisecond time.
    using Counter = std::function<QCoro::Task<int>(qint64 sinceMs)>;
    static inline const QString kLastSeenKey = QStringLiteral("thoughts_last_seen_ms");

    // `counter` empty: the annotation store's countNewThoughtsSince; `library` announces the changes,
    // those a sync run pulled included. Everything named outlives the controller.
    ThoughtsBadgeController(LibraryStore& library, AnnotationStore& annotations, Preferences& preferences,
                            Clock& clock, Counter counter = {});
    ~ThoughtsBadgeController() override;

    int count() const { return count_; }
    int newCount() const override { return count_; }
    qint64 lastSeenMs() const { return lastSeenMs_; }
    bool attached() const { return attached_; }

    // Only the first call does anything: reads the last-seen time, starts listening to the library
    // and completes once the first count is known.
    [[nodiscard]] QCoro::Task<> attach();
    // Counts again; the listeners hear of it when the count changed. A count started before the
    // latest markSeen is dropped when it arrives.
    [[nodiscard]] QCoro::Task<> recompute();
    // The last-seen time becomes now (and is stored); the count goes to 0.
    void markSeen() override;

private:
    void recomputeDetached();

    LibraryStore& library_;
    AnnotationStore& annotations_;
    Preferences& preferences_;
    Clock& clock_;
    Counter counter_;
    int count_ = 0;
    qint64 lastSeenMs_ = 0;
    bool attached_ = false;
    std::optional<LibraryChangeSubscription> changes_;
};
