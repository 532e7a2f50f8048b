/*
 * Turns counts, the account session and the sync state into the short texts of the tab. The
 * functions depend on their arguments alone and keep no state. Missing input has its own result,
 * either a fallback text or no value, so the screen can pass the results on to its tiles and its
 * toast without testing them first.
 */
#include "app/features/mine/mine_texts.h"

using namespace Qt::StringLiterals;

// New thoughts win over the total: 3 new give "3 条新" with the dot; 0 new with 4 highlights and 2
// notes give "6 条" without it.
MineTileValue mineThoughtsValue(int newCount, const std::optional<ReadingStats>& stats)
{
    if (newCount > 0)
        return {.text = QString::number(newCount) + u" 条新"_s, .dot = true};
    const int total = stats ? stats->highlights + stats->notes : 0;
    if (total < 1)
        return {};
    return {.text = QString::number(total) + u" 条"_s, .dot = false};
}

std::optional<QString> mineRecycleValue(const std::optional<ReadingStats>& stats)
{
    if (!stats || stats->recycleBin <= 0)
        return std::nullopt;
    return QString::number(stats->recycleBin) + u" 篇"_s;
}

QString mineStreakText(int streakDays)
{
    if (streakDays < 1)
        return u"🔥 今日开启精读"_s;
    return u"🔥 连续精读 "_s + QString::number(streakDays) + u" 天"_s;
}

MineAccountTexts mineAccountTexts(const std::optional<AccountSession>& session)
{
    if (!session)
        return {.title = u"登录 / 注册"_s, .subtitle = u"可选：登录后在设备间共享云盘配置"_s};
    // The email stands in for an empty nickname.
    const QString title = session->nickname.isEmpty() ? session->email : session->nickname;
    const QString subtitle = session->email.isEmpty() ? u"已登录"_s : u"文章与划线存放在你自己的电脑里"_s;
    return {.title = title, .subtitle = subtitle};
}

MineSyncTexts mineSyncTexts(const SyncUiState& state)
{
    switch (state.phase) {
    case SyncPhase::syncing:
        return {.pill = u"同步中"_s, .subtitle = u"正在同步…"_s, .failed = false, .syncing = true};
    case SyncPhase::failed:
        return {.pill = u"失败"_s, .subtitle = u"上次同步失败"_s, .failed = true, .syncing = false};
    case SyncPhase::ok:
        if (state.result) {
            const int pulled = state.result->pulled;
            const int pushed = state.result->pushed;
            // The counts are shown as soon as one of them is above 0: 0 pulled and 2 pushed give
            // "拉取 0 · 推送 2".
            const QString subtitle = pulled + pushed < 1 ? u"已同步 · 云端一致"_s
                                                         : u"拉取 "_s + QString::number(pulled) +
                                                               u" · 推送 "_s + QString::number(pushed);
            return {.pill = u"正常"_s, .subtitle = subtitle, .failed = false, .syncing = false};
        }
        // Finished without a result: there are no counts to show, so it gets the idle texts.
        break;
    case SyncPhase::idle:
        break;
    }
    return {.pill = std::nullopt, .subtitle = u"备份到你的私有云盘"_s, .failed = false, .syncing = false};
}

QString mineManualSyncMessage(const std::optional<SyncGateway::Outcome>& outcome)
{
    if (!outcome)
        return u"还没有云盘凭据：进入设置或同步历史配置 WebDAV 或 S3"_s;
    if (outcome->error)
        return u"同步失败："_s + *outcome->error;
    return u"同步完成：拉取 "_s + QString::number(outcome->pulled) + u" · 推送 "_s +
           QString::number(outcome->pushed);
}
