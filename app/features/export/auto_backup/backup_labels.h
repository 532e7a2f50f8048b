#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace backup_labels {

// "尚未备份", "刚刚", "N 分钟前", "N 小时前", else the day as YYYY-MM-DD.
QString lastLabel(const std::optional<QDateTime>& last, const QDateTime& now);
// "lm_backup_YYYYMMDD_HHMMSS…" as "YYYY-MM-DD HH:MM:SS"; any other name as it is.
QString timeLabel(const QString& name);

} // namespace backup_labels
