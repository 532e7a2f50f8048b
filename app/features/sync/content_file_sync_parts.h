/*
 * Gives the sync's sources common log names and two awaiting templates: one drops a result whose
 * owner has gone, the other reads rows and, if there are some, the data folder.
 */
#pragma once

// What the parts of the content file sync share; its own sources include it, nothing else.
#include "account/src/async/background_work.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "app/features/sync/content_file_sync.h"

namespace content_file_sync_parts {

inline const QString kContentStage = QStringLiteral("content");
inline const QString kContentEntity = QStringLiteral("content_file");

inline QString remoteFolderOf(const QString& id)
{
    return QStringLiteral("content/") + id;
}

inline void warnContentFile(const QString& message)
{
    UnifiedLog::warn(ContentFileSync::kLogTag, message);
}

inline QString currentFailureText()
{
    return LogError::current().message;
}

} // namespace content_file_sync_parts

// The check follows the await because disposal can happen while the task is suspended; OwnerGone
// then unwinds the caller before it uses the database.
template <typename T>
QCoro::Task<T> ContentFileSync::whileLive(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        co_await boundTo(this, std::move(task));
        if (disposed_ || !database_)
            throw OwnerGone();
    } else {
        T value = co_await boundTo(this, std::move(task));
        if (disposed_ || !database_)
            throw OwnerGone();
        co_return value;
    }
}

// An empty selection skips the folder lookup and leaves dataDir unassigned, so callers must have
// rows before using it.
template <typename Row>
QCoro::Task<ContentFileSync::Selected<Row>>
ContentFileSync::withDataDir(QCoro::Task<std::vector<Row>> selecting)
{
    Selected<Row> selected;
    selected.rows = co_await whileLive(std::move(selecting));
    if (!selected.rows.empty()) {
        QCoro::Task<QString> resolving = resolveDataDir();
        selected.dataDir = co_await whileLive(std::move(resolving));
    }
    co_return selected;
}
