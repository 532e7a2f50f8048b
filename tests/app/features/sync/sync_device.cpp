/*
 * Runs the app's services over one folder as a sync device and turns what they stored into
 * comparable strings. A run goes through the services' gateway, either directly or while a fake
 * clock is pushed forward. Afterwards the state readers query the database, and liveArticleFiles
 * checks it against the files on disk.
 */
#include "tests/app/features/sync/sync_device.h"

#include "account/src/services/secure_store.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The database lives in the folder but the secure store only in memory, so a second device on the
// same folder starts without stored secrets.
SyncDevice::SyncDevice(const QString& folder, Clock& clock)
    : folder_(folder)
{
    AppServicesSetup setup;
    setup.preferencesFile = preferencesFile();
    setup.secureStore = std::make_unique<InMemorySecureStore>();
    setup.databaseConnection = DatabaseConnection::atPath(folder + u"/content.sqlite"_s);
    setup.accountServerUrl = u"http://127.0.0.1:9"_s;
    setup.parse = ParseServiceOptions{u"http://127.0.0.1:9"_s, u"http://127.0.0.1:9"_s};
    setup.clock = &clock;
    setup.syncThrottleIntervalMs = 0;
    setup.dataDirResolver = [data = dataFolder()]() -> QCoro::Task<QString> {
        QDir().mkpath(data);
        co_return data;
    };
    services_ = std::make_unique<AppServices>(std::move(setup));
}

SyncDevice::~SyncDevice() = default;

std::optional<SyncGateway::Outcome> SyncDevice::syncNow()
{
    return runTask(services_->syncGateway().syncNow(u"手动"_s));
}

// A removed row with a null remote_etag is left out, so it cannot make two devices differ. Rows
// are ordered by id; a starred one reads like a1|Title|1|0|0.
QStringList SyncDevice::articleState()
{
    QStringList state;
    const std::vector<SqlRow> rows = runTask(
        services_->database().query(u"SELECT id, title, starred, status, is_removed FROM articles WHERE "
                                    "NOT (is_removed = 1 AND remote_etag IS NULL) ORDER BY id"_s));
    for (const SqlRow& row : rows)
        state.append(u"%1|%2|%3|%4|%5"_s.arg(row.text(u"id"), row.text(u"title"))
                         .arg(row.integer(u"starred"))
                         .arg(row.integer(u"status"))
                         .arg(row.integer(u"is_removed")));
    return state;
}

QStringList SyncDevice::collectionState()
{
    QStringList state;
    // The inner ORDER BY hands group_concat sorted ids, so insertion order does not show: a2 then
    // a1 gives c1|Name|0|a1,a2. With no members the aggregate is null and the last field stays
    // empty.
    const std::vector<SqlRow> rows = runTask(services_->database().query(
        u"SELECT c.id, c.name, c.is_removed, (SELECT group_concat(article_id, ',') FROM "
        "(SELECT article_id FROM article_collections WHERE collection_id = c.id ORDER BY article_id)) AS "
        "members "
        "FROM collections c WHERE NOT (c.is_removed = 1 AND c.remote_etag IS NULL) ORDER BY c.id"_s));
    for (const SqlRow& row : rows)
        state.append(u"%1|%2|%3|%4"_s.arg(row.text(u"id"), row.text(u"name"))
                         .arg(row.integer(u"is_removed"))
                         .arg(row.isNull(u"members") ? QString() : row.text(u"members")));
    return state;
}

CloudCredential webDavCredential(const QString& serverUrl, const QString& username, const QString& password)
{
    return CloudCredential(u"webdav"_s, Json{{"serverUrl", serverUrl.toStdString()},
                                             {"username", username.toStdString()},
                                             {"password", password.toStdString()}});
}

// Joins raw bytes without separators in directory order, which suits searching for content rather
// than comparing folders. Hidden files and files that fail to open add nothing.
QByteArray everythingUnder(const QString& folder)
{
    QByteArray all;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// Each pass advances the fake clock 20 ms, so a fake wait of 1 s takes 50 passes. The 60 s limit
// is real time.
bool driveUntil(FakeClock& clock, const std::function<bool()>& done)
{
    QTimer tick;
    // Without this tick, WaitForMoreEvents could block forever when only the fake clock is left to
    // wait on.
    tick.start(2ms);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > 60'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        clock.advance(20ms);
    }
    return true;
}

// The outcome of one run of `device`'s gateway; none when it did not end.
std::optional<SyncGateway::Outcome> syncAdvancing(SyncDevice& device, FakeClock& clock)
{
    using Outcome = std::optional<SyncGateway::Outcome>;
    // The outer optional says the run ended; the inner one is its answer, which may be none.
    // Shared ownership keeps the slot alive if the coroutine outlasts a timeout.
    auto outcome = std::make_shared<std::optional<Outcome>>();
    auto running = [](SyncDevice& target, std::shared_ptr<std::optional<Outcome>> result) -> QCoro::Task<> {
        const QString trigger = u"手动"_s;
        QCoro::Task<Outcome> sync = target.app().syncGateway().syncNow(trigger);
        *result = co_await std::move(sync);
    };
    QCoro::Task<> task = running(device, outcome);
    EXPECT_TRUE(driveUntil(clock, [&] { return outcome->has_value(); })) << "a sync run did not end";
    return outcome->value_or(std::nullopt);
}

// Gives sorted lines of path and hex content for articles not removed, such as a1/content.md: 6869
// for the text hi.
QStringList liveArticleFiles(SyncDevice& device)
{
    const QDir articles(device.dataFolder() + u"/articles"_s);
    QStringList live;
    for (const SqlRow& row : runTask(device.database().query(
             u"SELECT id FROM articles WHERE is_removed = 0 AND content_path IS NOT NULL"_s)))
        live.append(row.text(u"id"));
    QStringList binned;
    for (const SqlRow& row : runTask(device.database().query(
             u"SELECT id FROM articles WHERE is_removed = 1 AND status >= 0 AND content_path IS NOT NULL"_s)))
        binned.append(row.text(u"id"));
    QStringList files;
    QDirIterator it(device.dataFolder(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = articles.relativeFilePath(it.next());
        const QStringList parts = relative.split(u'/');
        const bool isText = parts.size() == 2 && parts[1] == u"content.md"_s;
        const bool isImage = parts.size() == 3 && parts[1] == u"images"_s;
        // Only a removed article with status 0 or above may keep a content.mine- file; beside a
        // live one it is stray.
        const bool setAside =
            parts.size() == 2 && parts[1].startsWith(u"content.mine-"_s) && binned.contains(parts[0]);
        // Tested before the live filter, so misplaced files of removed articles are reported too.
        // A path outside articles starts with .. here.
        if (relative.startsWith(u".."_s) || (!isText && !isImage && !setAside)) {
            files.append(u"stray: "_s + relative);
            continue;
        }
        if (!live.contains(parts[0]) || setAside)
            continue;
        QFile file(it.filePath());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        files.append(relative + u": "_s + QString::fromLatin1(bytes.toHex()));
    }
    files.sort();
    return files;
}
