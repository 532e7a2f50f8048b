#pragma once

#include <QString>
#include <optional>

// The outcome of one sync run (or of a stage of one) as the app shows it and keeps it in the sync
// history.
struct SyncResult {
    // What started the run ("自动", "手动", "下拉" …); "busy" for the answer to a call made while
    // a run was in progress.
    QString trigger;
    // Records decoded and stored locally.
    int pulled = 0;
    // Records uploaded and marked synced.
    int pushed = 0;
    // Records whose remote ETag equalled the local one.
    int skipped = 0;
    // Files deleted from the storage (the annotations of purged articles); 0 for the record stages.
    int removed = 0;
    qint64 costMs = 0;
    // Absent on success; else the Chinese message shown to the user.
    std::optional<QString> error;
    // The run ended because the storage was not there to answer: something else answered in its
    // place (a network's sign-in page) or it asked for a pause. Later stages and follow-up runs
    // would only ask it again.
    bool storageUnavailable = false;

    bool operator==(const SyncResult&) const = default;

    // The answer to `sync` while a run is in progress.
    static SyncResult busy();
    // The result of a stage that has no engine.
    static SyncResult empty();
};

enum class SyncPhase { idle, syncing, ok, failed };

// What the screens show of sync: idle or syncing without a result, ok or failed with the run's.
struct SyncUiState {
    SyncPhase phase = SyncPhase::idle;
    std::optional<SyncResult> result;

    bool operator==(const SyncUiState&) const = default;

    static SyncUiState idle() { return {SyncPhase::idle, std::nullopt}; }
    static SyncUiState syncing() { return {SyncPhase::syncing, std::nullopt}; }
    static SyncUiState ok(SyncResult result) { return {SyncPhase::ok, std::move(result)}; }
    static SyncUiState failed(SyncResult result) { return {SyncPhase::failed, std::move(result)}; }
};

// What a run does with a local record that is synced, not removed and missing remotely.
enum class MissingRemotePolicy {
    // Upload it again (queue reason "self_heal").
    selfHeal,
};
