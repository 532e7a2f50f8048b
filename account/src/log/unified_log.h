#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

class Clock;

// An error as the log stores it: the name of its run-time type and its text.
struct LogError {
    QString type;
    QString message;

    // The exception being handled: call it inside a catch block. Records of a caught exception are
    // written by logCaught (caught_exception.h); this value is for code that keeps or shows it.
    static LogError current();
    // A failure kept for later (never null).
    static LogError of(const std::exception_ptr& failure);
};

// The optional parts of a behaviour event. `input` and `output` are JSON objects. The default
// initialisers let callers name only the fields they pass ({.input = …, .ms = …}).
struct BehaviorFields {
    std::optional<nlohmann::ordered_json> input = std::nullopt;
    std::optional<nlohmann::ordered_json> output = std::nullopt;
    std::optional<LogError> error = std::nullopt;
    QString stack = {};
    std::optional<qint64> ms = std::nullopt;
};

// The one structured log of the process. Every record is echoed to the console at once; once the
// log has started it is also appended, in call order, to today's file in "<app-support>/logs" by
// one writer thread. All state is process-wide and every entry point is thread-safe.
class UnifiedLog {
public:
    // Starts the log (or waits for the running start) and applies the non-empty texts at once.
    // When the log folder cannot be made, the log stays console-only and a later record or call
    // tries again; the failure is printed, never thrown, so the app goes on starting.
    static QCoro::Task<> init(QString versionName = {}, QString appName = {});
    // The log folder, absent until the log has started.
    static std::optional<QString> logDirPath();

    static void debug(const QString& tag, const QString& message);
    static void info(const QString& tag, const QString& message);
    static void warn(const QString& tag, const QString& message);
    static void error(const QString& tag, const QString& message,
                      std::optional<LogError> error = std::nullopt, const QString& stack = {});
    // Throws nlohmann::json::exception when `input` or `output` cannot be encoded (invalid UTF-8).
    static void behavior(const QString& event, BehaviorFields fields = {});

    // Up to `limit` of the newest records, oldest first, after every record logged before the
    // call has been written. Throws when a log file cannot be read.
    [[nodiscard]] static QCoro::Task<QList<nlohmann::ordered_json>> readRecent(int limit = 100);
    // The newest 200 records as readable text, or "（暂无本地日志）".
    [[nodiscard]] static QCoro::Task<QString> recentReadable();
    // Writes the readable log under an environment header to "local-logs.txt" in the app's private
    // temp folder (mode 0600) and returns its path; absent when there is nothing to export.
    // `extra` holds header lines (label, value) in order. Throws when the file cannot be written.
    [[nodiscard]] static QCoro::Task<std::optional<QString>>
    exportFile(QList<QPair<QString, QString>> extra = {});

    // The app name given to the log's start ("" when none).
    static QString appName();
    // The clock of every time stamp, file date and clean-up.
    static Clock& clock();

    // Blocks until every record logged so far is in its file: the last step before the process
    // aborts.
    static void flush();

    // Waits for every queued write, then forgets all state (not started, empty texts) and uses
    // `clock` from now on. Tests call it first, with a fresh temp home.
    static void resetForTesting(Clock& clock);
    // Blocks until every write queued so far is done.
    static void waitForWritesForTesting();
    // Called by a test clock that is going away: when the log still uses it, the log waits for its
    // writes and goes back to the system clock, so no later record reads a destroyed clock.
    static void releaseClockForTesting(const Clock& clock);
};
