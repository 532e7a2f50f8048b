#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <nlohmann/json.hpp>

// The readable forms of the log: the text a user exports and the environment header above it.
namespace log_readable {

inline const QString kEmptyText = QStringLiteral("（暂无本地日志）");

// The readable text of `records` (oldest first) under a title of `appName`; kEmptyText when none.
QString format(const QList<nlohmann::ordered_json>& records, const QString& appName);
// One record's line (without its "\n").
QString line(const nlohmann::ordered_json& record);
// The export's header block, every line ended by "\n".
QString exportHeader(const QDateTime& now, const QList<QPair<QString, QString>>& extra);

// "HH:mm:ss", "yyyy-MM-dd HH:mm" and "yyyy-MM-dd HH:mm:ss" of an epoch millisecond, local time.
QString timeForm(qint64 ms);
QString rangeForm(qint64 ms);
QString fullForm(const QDateTime& at);

// The platform name written in logs and its operating-system version text.
QString platformName();
QString osVersion();

} // namespace log_readable
