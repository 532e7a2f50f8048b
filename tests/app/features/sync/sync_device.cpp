#include "tests/app/features/sync/sync_device.h"

#include "account/src/services/secure_store.h"
#include "tests/support/task_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>

using namespace Qt::StringLiterals;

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
