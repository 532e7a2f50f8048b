#pragma once

#include <QDateTime>
#include <optional>

class Preferences;

// The automatic snapshot push switch and the time of the last successful push, in the preferences.
// Holds nothing itself: every store over the same preferences reads and writes the same keys.
class ContentAgentSyncConfigStore {
public:
    static constexpr const char* kAutoSyncKey = "agent_cloud_auto_sync";
    static constexpr const char* kLastSyncKey = "agent_cloud_last_sync_ms";

    explicit ContentAgentSyncConfigStore(Preferences& preferences);

    // Push automatically after changes; on while never set.
    bool load() const;
    void save(bool on);
    // The last successful push in local time; absent before the first one.
    std::optional<QDateTime> lastSyncAt() const;
    void markSynced(const QDateTime& time);

private:
    Preferences& preferences_;
};
