/*
 * Reads and writes the push switch and the last push time straight through to the preferences.
 */
#include "app/features/agent/agent_sync_config.h"

#include "account/src/utils/preferences.h"

ContentAgentSyncConfigStore::ContentAgentSyncConfigStore(Preferences& preferences)
    : preferences_(preferences)
{}

bool ContentAgentSyncConfigStore::load() const
{
    // Only a missing entry counts as on; a stored false stays false.
    return preferences_.getBool(QString::fromLatin1(kAutoSyncKey)).value_or(true);
}

void ContentAgentSyncConfigStore::save(bool on)
{
    preferences_.setBool(QString::fromLatin1(kAutoSyncKey), on);
}

std::optional<QDateTime> ContentAgentSyncConfigStore::lastSyncAt() const
{
    const std::optional<qint64> ms = preferences_.getInt(QString::fromLatin1(kLastSyncKey));
    if (!ms)
        return std::nullopt;
    // markSynced stores milliseconds since the epoch, so a changed time zone alters only how the
    // time reads.
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

void ContentAgentSyncConfigStore::markSynced(const QDateTime& time)
{
    preferences_.setInt(QString::fromLatin1(kLastSyncKey), time.toMSecsSinceEpoch());
}
