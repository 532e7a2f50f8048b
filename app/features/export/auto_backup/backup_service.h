#pragma once

#include "app/features/export/auto_backup/backup_storage.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <chrono>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class ExportService;
class Preferences;

// The automatic local backup: gzip snapshots of the whole library in a folder the user chose,
// written when the folder is chosen, on request, 60 s after the last change of the library and
// once a day at start-up; the newest 30 snapshot files are kept, and so is every older one that
// holds more than twice the articles of the newest (a library emptied by accident never rotates
// its good snapshots out). Time and timers come from the clock; the encoding and all file work run
// off the UI thread. Lives as long as the app.
class BackupService : public QObject {
    Q_OBJECT

public:
    static constexpr auto kPrefix = "lm_backup_";
    static constexpr int kKeep = 30;
    static constexpr std::chrono::seconds kDebounce{60};

    BackupService(ExportService& exports, Preferences& preferences, Clock& clock,
                  const lumora::NativeChannelRegistry* channels = nullptr, QObject* parent = nullptr);
    ~BackupService() override;

    // A storage is set, or both folder preferences are present (then the storage is built).
    bool hasConfigured();
    // The snapshot files, newest first; empty without a storage.
    [[nodiscard]] QCoro::Task<QList<BackupFileMeta>> snapshots();
    std::optional<QDateTime> lastSnapshotAt() const;

    // Uses the folder at `path` and writes the first snapshot ("configure"). When that fails, the
    // previous folder is put back and the failure reaches the caller.
    [[nodiscard]] QCoro::Task<> configure(QString path);
    // Writes a snapshot now. A request while one is being written returns at once and runs once
    // more when that write ends. Without storage nothing is written. Failures reach the caller.
    [[nodiscard]] QCoro::Task<> snapshotNow(QString trigger = QStringLiteral("manual"));
    // At start-up: a "daily" snapshot unless the folder already holds one of today.
    [[nodiscard]] QCoro::Task<> ensureTodaySnapshot();
    // The library changed: (re)arms the one 60 s timer of the "auto" snapshot.
    void onDataChanged();
    // The snapshot inflated to "snapshot.json" in a new "lm_snapshot_…" folder of the app's
    // private temp folder; the caller removes that folder. SnapshotReadError for a bad file.
    [[nodiscard]] QCoro::Task<QString> materializeSnapshot(QString name);
    // Forgets the folder and its preferences and cancels the timer; the files stay.
    void disable();

    // Why the last snapshot could not be written (a full disk, a folder that refuses writes, a
    // library too large), in Chinese; none once one is written again. Kept across starts.
    std::optional<QString> stoppedBecause() const;
    // The most JSON a snapshot may hold (snapshot_codec::kMaxInflatedBytes unless set lower).
    void setSnapshotCap(qint64 bytes) { snapshotCap_ = bytes; }

    bool isWriting() const { return busy_; }
    const lumora::NativeChannelRegistry* channels() const { return channels_; }
    bool hasPendingTimer() const { return timer_ != nullptr; }

    // "lm_backup_YYYYMMDD_HHMMSS[_n].json.gz" for `at`.
    static QString nameFor(const QDateTime& at, int suffix = 0);

    // The Chinese notice that old snapshots were kept because the newest holds far fewer articles.
    static QString keptSnapshotsText(qint64 newestArticles, qint64 keptArticles);

Q_SIGNALS:
    // Rotation kept older snapshots, the largest with `keptArticles`, since the newest holds only
    // `newestArticles`; sent once for each snapshot newly kept that way.
    void goodSnapshotsKept(qint64 newestArticles, qint64 keptArticles);

private:
    QCoro::Task<> writeSnapshot(QString trigger);
    QCoro::Task<> writeSnapshotOnce(QString trigger);
    QCoro::Task<> rotate(std::optional<qint64> newestArticles);
    // The article count of a stored snapshot, read once per file; nothing when unknown.
    QCoro::Task<std::optional<qint64>> articlesIn(std::shared_ptr<BackupStorage> storage, QString name);
    QCoro::Task<> autoSnapshot(QString trigger);

    ExportService& exports_;
    Preferences& preferences_;
    Clock& clock_;
    const lumora::NativeChannelRegistry* channels_;
    std::shared_ptr<BackupStorage> storage_;
    std::unique_ptr<ClockTimer> timer_;
    std::unique_ptr<ClockTimer> firedTimer_;
    qint64 snapshotCap_;
    bool busy_ = false;
    // A request that arrived during a write; it runs once when the write ends.
    std::optional<QString> pending_;
    // Article counts of snapshot files already read, by name.
    QHash<QString, std::optional<qint64>> articleCounts_;
    // Snapshots past the newest 30 kept for their articles, told once each.
    QSet<QString> keptTold_;
};
