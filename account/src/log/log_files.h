#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

// The daily log files: naming, appending with the trim, the seven-day retention and reading back.
// Plain blocking file work, run on the log's writer thread.
class LogFiles {
public:
    // A file that grows past this many lines loses its first kTrimDrop lines.
    static constexpr int kMaxLines = 500;
    static constexpr int kTrimDrop = 150;
    static constexpr qint64 kRetentionSecs = 604800;

    // "local-" + year + two-digit month + two-digit day + ".jsonl".
    static QString fileNameFor(QDate date);

    // Appends `line` and "\n" to the file of `now`'s date in `dir`, trims that file and runs the
    // retention. Returns false when the append itself failed (the record is lost).
    static bool append(const QString& dir, const QByteArray& line, const QDateTime& now);
    // Drops the first kTrimDrop lines when the file holds more than kMaxLines.
    static bool trim(const QString& path);
    // Deletes the day files whose date, at local midnight, lies more than seven days before `now`.
    // Names without a readable date, and files that cannot be deleted, are left alone.
    static void applyRetention(const QString& dir, const QDateTime& now);

    // Every "local-*.jsonl" file of `dir`, by full path in descending order (newest day first).
    static QStringList listNewestFirst(const QString& dir);
    // Up to `limit` of the newest records, oldest first. Throws std::runtime_error when a file
    // cannot be read; lines that are not JSON objects are skipped.
    static QList<nlohmann::ordered_json> readRecent(const QString& dir, int limit);
};
