/*
 * Writes compressed snapshots of the library into one folder and thins out the old ones. Requests
 * by the user, the change timer and the daily check meet in writeSnapshot(), which lets one write
 * run at a time and keeps a later request in pending_. writeSnapshotOnce() then builds the bytes,
 * picks a free name, writes the file, records the result in the preferences and calls rotate().
 * storage_ stands for the chosen folder: hasConfigured() or configure() must have set it before
 * anything is listed or written, and disable() drops it.
 */
#include "app/features/export/auto_backup/backup_service.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/app_temp_directory.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/features/export/auto_backup/snapshot_codec.h"
#include "app/features/export/export_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString kBackupTag = u"Backup"_s;
// Handle and flavor belong together: hasConfigured() builds no storage unless both are present, so
// they are written and removed as a pair.
const QString kHandleKey = u"backup_dir_handle"_s;
const QString kFlavorKey = u"backup_dir_flavor"_s;
const QString kLastAtKey = u"backup_last_at"_s;
const QString kStoppedKey = u"backup_stopped_because"_s;

// The failure of a write as the status card says it.
QString stopCause(const std::exception_ptr& failure)
{
    // The type of a stored exception is learned by throwing it again. A user-facing error with an
    // empty text leaves the try block and ends in the general sentence below.
    try {
        std::rethrow_exception(failure);
    } catch (const UserFacingError& error) {
        if (!error.message().isEmpty())
            return error.message();
    } catch (const BackupPermissionLost&) {
        return u"备份文件夹的授权已失效，快照没有写入；请重新选择文件夹"_s;
    } catch (...) {
    }
    return u"快照没有写入，请点「立即备份」重试；持续失败可更换目录"_s;
}

QString backupPrefix()
{
    return QLatin1StringView(BackupService::kPrefix);
}

} // namespace

BackupService::BackupService(ExportService& exports, Preferences& preferences, Clock& clock,
                             const lumora::NativeChannelRegistry* channels, QObject* parent)
    : QObject(parent)
    , exports_(exports)
    , preferences_(preferences)
    , clock_(clock)
    , channels_(channels)
    , snapshotCap_(snapshot_codec::kMaxInflatedBytes)
{}

BackupService::~BackupService() = default;

QString BackupService::nameFor(const QDateTime& at, int suffix)
{
    const QDate date = at.date();
    // The units run from year to second, so for four-digit years sorting by name is sorting by
    // time. Suffix 1 gives "…_1.json.gz", which sorts as newer than the plain name because '_' is
    // above '.' in the character order.
    QString name = backupPrefix() + QString::number(date.year()) + at.toString(u"MMdd_HHmmss"_s);
    if (suffix > 0)
        name += u'_' + QString::number(suffix);
    return name + u".json.gz"_s;
}

// More than a query: it also builds storage_ from the saved pair. After a start, snapshots() stays
// empty and onDataChanged() does nothing until this or configure() has run.
bool BackupService::hasConfigured()
{
    if (storage_)
        return true;
    const std::optional<QString> handle = preferences_.getString(kHandleKey);
    const std::optional<QString> flavor = preferences_.getString(kFlavorKey);
    if (!handle || !flavor)
        return false;
    storage_ = backupStorageFor(*handle, *flavor, channels_);
    return true;
}

QCoro::Task<QList<BackupFileMeta>> BackupService::snapshots()
{
    // The local pointer keeps the storage alive during the listing, even if disable() or
    // configure() changes storage_ meanwhile.
    const std::shared_ptr<BackupStorage> storage = storage_;
    if (!storage)
        co_return QList<BackupFileMeta>();
    const QString prefix = backupPrefix();
    QCoro::Task<QList<BackupFileMeta>> listing = storage->list(prefix);
    QList<BackupFileMeta> files = co_await std::move(listing);
    std::sort(files.begin(), files.end(),
              [](const BackupFileMeta& a, const BackupFileMeta& b) { return a.name > b.name; });
    co_return files;
}

std::optional<QString> BackupService::stoppedBecause() const
{
    return preferences_.getString(kStoppedKey);
}

std::optional<QDateTime> BackupService::lastSnapshotAt() const
{
    const std::optional<qint64> at = preferences_.getInt(kLastAtKey);
    if (!at)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*at);
}

QCoro::Task<> BackupService::configure(QString path)
{
    // The old values are taken before anything is overwritten. The write below works through
    // storage_ and may set a new stop reason, so a failure has to restore all of them.
    const std::shared_ptr<BackupStorage> previous = storage_;
    const std::optional<QString> previousHandle = preferences_.getString(kHandleKey);
    const std::optional<QString> previousFlavor = preferences_.getString(kFlavorKey);
    const std::optional<QString> previousStop = stoppedBecause();
    storage_ = std::make_shared<LocalDirStorage>(path);
    preferences_.setString(kHandleKey, path);
    preferences_.setString(kFlavorKey, u"path"_s);
    try {
        const QString trigger = u"configure"_s;
        QCoro::Task<> writing = writeSnapshot(trigger);
        co_await boundTo(this, std::move(writing));
    } catch (const OwnerGone&) {
        // The service no longer exists at this point, so the roll-back below, which touches
        // members, must not run.
        throw;
    } catch (...) {
        // The folder that failed its first snapshot is not kept.
        storage_ = previous;
        // Without a complete earlier pair there is no folder to return to, and the keys are
        // removed so that a later start finds none either.
        if (previousHandle && previousFlavor) {
            preferences_.setString(kHandleKey, *previousHandle);
            preferences_.setString(kFlavorKey, *previousFlavor);
        } else {
            preferences_.remove(kHandleKey);
            preferences_.remove(kFlavorKey);
        }
        // What the kept folder showed stays: the refused one's failure was said by the caller.
        if (previousStop)
            preferences_.setString(kStoppedKey, *previousStop);
        else
            preferences_.remove(kStoppedKey);
        throw;
    }
}

QCoro::Task<> BackupService::snapshotNow(QString trigger)
{
    QCoro::Task<> writing = writeSnapshot(std::move(trigger));
    co_await boundTo(this, std::move(writing));
}

QCoro::Task<> BackupService::writeSnapshot(QString trigger)
{
    if (busy_) {
        // Remembered, not dropped: the changes behind it would otherwise miss every snapshot.
        pending_ = trigger;
        co_return;
    }
    try {
        QCoro::Task<> writing = writeSnapshotOnce(trigger);
        co_await boundTo(this, std::move(writing));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // writeSnapshotOnce() has already cleared busy_, so the remembered request can start as a
        // task of its own while this caller gets the exception.
        if (pending_) {
            const QString next = *pending_;
            pending_.reset();
            startDetached(autoSnapshot(next), kBackupTag);
        }
        throw;
    }
    // There is one slot, and it holds the latest trigger: three requests during one write lead to
    // one more write. A request that arrives during that second write fills the slot again, so the
    // loop runs until the slot is empty or the storage is gone.
    while (pending_ && storage_) {
        const QString next = *pending_;
        pending_.reset();
        try {
            QCoro::Task<> again = writeSnapshotOnce(next);
            co_await boundTo(this, std::move(again));
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            // Logged by the write; the caller waited for its own request only.
        }
    }
    // Something is left here only if the storage was dropped meanwhile; that request must not run
    // against a folder chosen later.
    pending_.reset();
}

QCoro::Task<> BackupService::writeSnapshotOnce(QString trigger)
{
    // Set before the first wait, so that a request arriving during one of the waits below is put
    // aside by writeSnapshot().
    busy_ = true;
    const std::shared_ptr<BackupStorage> storage = storage_;
    if (!storage) {
        busy_ = false;
        co_return;
    }
    QElapsedTimer wall;
    wall.start();
    try {
        QCoro::Task<QByteArray> building = exports_.buildSnapshot(snapshotCap_);
        const QByteArray bytes = co_await boundTo(this, std::move(building));
        // Counted from the bytes in hand, so rotate() need not read the new file back.
        const std::optional<qint64> articles = snapshot_codec::articlesCountOf(bytes);

        const QString prefix = backupPrefix();
        QCoro::Task<QList<BackupFileMeta>> listing = storage->list(prefix);
        const QList<BackupFileMeta> listed = co_await boundTo(this, std::move(listing));
        QSet<QString> taken;
        for (const BackupFileMeta& file : listed)
            taken.insert(file.name);
        QString name = nameFor(clock_.now());
        // Names are exact to the second, so two writes within one second would collide and the
        // later could replace the earlier. With the plain name and "_1" both listed, this one gets
        // "_2".
        for (int suffix = 1; taken.contains(name); ++suffix)
            name = nameFor(clock_.now(), suffix);

        QCoro::Task<> writing = storage->write(name, bytes);
        co_await boundTo(this, std::move(writing));
        // The time is stored and the stop reason cleared only after the write has ended without an
        // exception; a failed write keeps the old time and sets a reason instead.
        preferences_.setInt(kLastAtKey, clock_.nowMs());
        preferences_.remove(kStoppedKey);
        UnifiedLog::behavior(u"backup.snapshot"_s, {.input = Json{{"trigger", trigger.toStdString()},
                                                                  {"name", name.toStdString()},
                                                                  {"bytes", bytes.size()}},
                                                    .ms = wall.elapsed()});
        QCoro::Task<> rotating = rotate(articles);
        co_await boundTo(this, std::move(rotating));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logCaught(kBackupTag, u"快照写入失败 trigger="_s + trigger);
        preferences_.setString(kStoppedKey, stopCause(std::current_exception()));
        // Cleared before the rethrow: writeSnapshot() starts the next request from its handler,
        // and with the flag still set that request would only be put aside again.
        busy_ = false;
        throw;
    }
    busy_ = false;
}

QString BackupService::keptSnapshotsText(qint64 newestArticles, qint64 keptArticles)
{
    return u"最新的自动备份只有 %1 篇文章，不到之前备份（%2 篇）的一半，已保留之前的备份，没有删除。"
           u"如果文章库被意外清空，可以在「导出、备份与恢复」里从之前的备份恢复；如果文章确实是你删的，"
           u"可以在备份文件夹里自己删掉旧的备份。"_s.arg(newestArticles)
               .arg(keptArticles);
}

QCoro::Task<std::optional<qint64>> BackupService::articlesIn(std::shared_ptr<BackupStorage> storage,
                                                             QString name)
{
    const auto known = articleCounts_.constFind(name);
    if (known != articleCounts_.constEnd())
        co_return *known;
    std::optional<qint64> count;
    try {
        QCoro::Task<QByteArray> reading = storage->read(name);
        const QByteArray bytes = co_await boundTo(this, std::move(reading));
        count = snapshot_codec::articlesCountOf(bytes);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logCaught(kBackupTag, u"快照文章数读取失败 "_s + name + u": "_s, {.level = LogLevel::Warn});
    }
    // An unknown count is stored too, so a file that cannot be read is not tried again at each
    // rotation.
    articleCounts_.insert(name, count);
    co_return count;
}

QCoro::Task<> BackupService::rotate(std::optional<qint64> newestArticles)
{
    const std::shared_ptr<BackupStorage> storage = storage_;
    if (!storage)
        co_return;
    const QString prefix = backupPrefix();
    QCoro::Task<QList<BackupFileMeta>> listing = storage->list(prefix);
    QList<BackupFileMeta> files = co_await boundTo(this, std::move(listing));
    if (files.size() <= kKeep)
        co_return;
    std::sort(files.begin(), files.end(),
              [](const BackupFileMeta& a, const BackupFileMeta& b) { return a.name > b.name; });
    // Stays at -1 unless a file is kept for the first time, which decides below whether the signal
    // is sent.
    qint64 largestKept = -1;
    // Index 30 is the 31st newest file: with 32 files only the indexes 30 and 31 are looked at.
    for (qsizetype i = kKeep; i < files.size(); ++i) {
        const QString name = files.at(i).name;
        // With 40 articles in the newest snapshot, an old one of 81 stays and one of 80 goes; with
        // none in the newest, an old one with a single article stays. If either count is unknown,
        // age alone decides.
        if (newestArticles) {
            QCoro::Task<std::optional<qint64>> counting = articlesIn(storage, name);
            const std::optional<qint64> articles = co_await std::move(counting);
            // A snapshot that holds more than twice the newest one's articles is not given up for it
            // without the user: the newest may be of a library emptied by accident.
            if (articles && *articles > 2 * *newestArticles) {
                // The set lives in memory, so a kept file is announced once in the life of the
                // service.
                if (!keptTold_.contains(name)) {
                    keptTold_.insert(name);
                    largestKept = std::max(largestKept, *articles);
                }
                continue;
            }
        }
        // A file that cannot be deleted does not fail the snapshot. The next rotation lists the
        // folder afresh and tries again.
        try {
            QCoro::Task<> removing = storage->remove(name);
            co_await boundTo(this, std::move(removing));
        } catch (const OwnerGone&) {
            throw;
        } catch (...) {
            logCaught(kBackupTag, u"轮转删除失败 "_s + name + u": "_s, {.level = LogLevel::Warn});
        }
        articleCounts_.remove(name);
    }
    if (largestKept >= 0) {
        UnifiedLog::warn(kBackupTag, u"轮转保留了文章更多的旧快照"_s);
        Q_EMIT goodSnapshotsKept(*newestArticles, largestKept);
    }
}

QCoro::Task<> BackupService::autoSnapshot(QString trigger)
{
    if (!storage_)
        co_return;
    QCoro::Task<> writing = writeSnapshot(std::move(trigger));
    co_await boundTo(this, std::move(writing));
}

void BackupService::onDataChanged()
{
    if (!storage_)
        return;
    // The new timer replaces that of an earlier change, so the wait counts from the last one:
    // changes at 0 s and 50 s give one snapshot at 110 s.
    timer_ = clock_.startTimer(kDebounce, [this] {
        // A timer must not die in its own callback: the fired one is kept until the next.
        firedTimer_ = std::move(timer_);
        startDetached(autoSnapshot(u"auto"_s), kBackupTag);
    });
}

QCoro::Task<> BackupService::ensureTodaySnapshot()
{
    if (!hasConfigured())
        co_return;
    const std::shared_ptr<BackupStorage> storage = storage_;
    const QString prefix = backupPrefix();
    QCoro::Task<QList<BackupFileMeta>> listing = storage->list(prefix);
    const QList<BackupFileMeta> files = co_await boundTo(this, std::move(listing));
    const QDateTime now = clock_.now();
    // Has to be put together in the same way as in nameFor(). Only the day part is compared, so a
    // snapshot of any hour and with any suffix counts.
    const QString today = prefix + QString::number(now.date().year()) + now.toString(u"MMdd"_s);
    const bool hasToday = std::any_of(files.begin(), files.end(), [&today](const BackupFileMeta& file) {
        return file.name.startsWith(today);
    });
    if (hasToday)
        co_return;
    const QString trigger = u"daily"_s;
    QCoro::Task<> writing = autoSnapshot(trigger);
    co_await boundTo(this, std::move(writing));
}

QCoro::Task<QString> BackupService::materializeSnapshot(QString name)
{
    const std::shared_ptr<BackupStorage> storage = storage_;
    if (!storage)
        throw std::logic_error("未配置备份目录");
    QCoro::Task<QByteArray> reading = storage->read(name);
    QByteArray gzip = co_await boundTo(this, std::move(reading));
    // Runs off the UI thread and so owns what it uses: the compressed bytes are moved in, the temp
    // path is read beforehand, and the service is not touched.
    auto writing = [gzip = std::move(gzip), temp = AppTempDirectory::path()] {
        if (temp.isEmpty())
            throw std::runtime_error("the app's temp folder is not available");
        // The folder is deleted on leaving the scope until setAutoRemove(false) below, so a broken
        // snapshot or a full disk leaves no partial file. `out` is declared later and therefore
        // closes before the folder is removed.
        QTemporaryDir folder(temp + u"/lm_snapshot_XXXXXX"_s);
        if (!folder.isValid())
            throw std::runtime_error("cannot create the snapshot folder");
        const QString file = folder.filePath(u"snapshot.json"_s);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw std::runtime_error("cannot write " + file.toStdString());
        // Inflated straight into the file: a large library's snapshot is never held whole.
        snapshot_codec::decodeTo(gzip, out);
        // Buffered bytes may fail to reach the disk only now, so this is checked before the path
        // is handed out.
        if (!out.flush())
            throw std::runtime_error("cannot write " + file.toStdString());
        out.close();
        folder.setAutoRemove(false);
        return file;
    };
    QCoro::Task<QString> materializing = runInBackground(std::move(writing));
    co_return co_await boundTo(this, std::move(materializing));
}

void BackupService::disable()
{
    timer_.reset();
    // A write that is under way holds its own pointer to the storage, so this stops later writes
    // and does not pull the storage from under the running one.
    storage_.reset();
    preferences_.remove(kHandleKey);
    preferences_.remove(kFlavorKey);
    preferences_.remove(kLastAtKey);
    preferences_.remove(kStoppedKey);
    UnifiedLog::behavior(u"backup.disable"_s);
}
