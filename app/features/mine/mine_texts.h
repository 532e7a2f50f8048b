#pragma once

#include "account/src/cloud/transport/sync_result.h"
#include "account/src/models/account_session.h"
#include "app/features/library/reading_stats.h"
#include "app/features/sync/sync_gateway.h"

#include <QString>
#include <optional>

// A settings row's value text and whether it carries the news dot.
struct MineTileValue {
    std::optional<QString> text = std::nullopt;
    bool dot = false;
    bool operator==(const MineTileValue&) const = default;
};

// "思考": the new thoughts with the dot, else the thoughts total (none while the figures are
// missing or 0).
MineTileValue mineThoughtsValue(int newCount, const std::optional<ReadingStats>& stats);
// "回收站": "2 篇", none for an empty bin or missing figures.
std::optional<QString> mineRecycleValue(const std::optional<ReadingStats>& stats);
// The statistics card's streak chip.
QString mineStreakText(int streakDays);

// The account header's two lines.
struct MineAccountTexts {
    QString title = {};
    QString subtitle = {};
    bool operator==(const MineAccountTexts&) const = default;
};
MineAccountTexts mineAccountTexts(const std::optional<AccountSession>& session);

// What the cloud sync tile shows for a sync state.
struct MineSyncTexts {
    std::optional<QString> pill = std::nullopt;
    QString subtitle = {};
    bool failed = false;
    bool syncing = false;
    bool operator==(const MineSyncTexts&) const = default;
};
MineSyncTexts mineSyncTexts(const SyncUiState& state);
// The snack bar after "立即同步"; no outcome: no storage credential is applied.
QString mineManualSyncMessage(const std::optional<SyncGateway::Outcome>& outcome);
