#include "tests/account/cloud/test_sync_record.h"

#include "account/src/utils/utf8.h"

#include <sqlite3.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

// One prepared statement; binds texts, integers and absent values in order.
class SqliteTestRecordStore::Statement {
public:
    Statement(sqlite3* db, const char* sql)
        : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }

    Statement& bind(const QString& text)
    {
        const std::string bytes = utf8(text);
        check(sqlite3_bind_text(statement_, ++index_, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(const std::optional<QString>& text)
    {
        if (text)
            return bind(*text);
        check(sqlite3_bind_null(statement_, ++index_));
        return *this;
    }
    Statement& bind(qint64 number)
    {
        check(sqlite3_bind_int64(statement_, ++index_, number));
        return *this;
    }
    // True while a row is at hand.
    bool step()
    {
        const int code = sqlite3_step(statement_);
        if (code != SQLITE_ROW && code != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return code == SQLITE_ROW;
    }
    int changes() const { return sqlite3_changes(db_); }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)));
    }
    std::optional<QString> optionalText(int column) const
    {
        if (sqlite3_column_type(statement_, column) == SQLITE_NULL)
            return std::nullopt;
        return text(column);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(statement_, column); }

    TestRecord record() const
    {
        return {text(0),         text(1), text(2),         integer(3),
                integer(4) != 0, text(5), optionalText(6), optionalText(7)};
    }

private:
    void check(int code)
    {
        if (code != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    int index_ = 0;
};

namespace {

const char* const kSelectRecords =
    "SELECT id, title, updated_at, revision, removed, sync_status, remote_etag, "
    "remote_mtime FROM records";

} // namespace

Json TestRecordCodec::encode(const TestRecord& record) const
{
    return Json{{"id", utf8(record.id)},
                {"title", utf8(record.title)},
                {"updatedAt", utf8(record.updatedAt)},
                {"revision", record.revision},
                {"removed", record.removed}};
}

std::optional<TestRecord> TestRecordCodec::decode(const Json& object, std::optional<QString> etag,
                                                  std::optional<QString> mtime) const
{
    const Json* title = jsonField(object, "title");
    if (!title || !title->is_string())
        return std::nullopt;
    return TestRecord{jsonString(jsonField(object, "id")),
                      jsonString(title),
                      jsonString(jsonField(object, "updatedAt")),
                      jsonInt(jsonField(object, "revision")),
                      jsonBool(jsonField(object, "removed")),
                      u"synced"_s,
                      std::move(etag),
                      std::move(mtime)};
}

SqliteTestRecordStore::SqliteTestRecordStore(const QString& filePath)
{
    if (sqlite3_open(utf8(filePath).c_str(), &db_) != SQLITE_OK)
        throw std::runtime_error("cannot open the test record database");
    execute("CREATE TABLE IF NOT EXISTS records (id TEXT PRIMARY KEY, title TEXT NOT NULL, "
            "updated_at TEXT NOT NULL, revision INTEGER NOT NULL, removed INTEGER NOT NULL, "
            "sync_status TEXT NOT NULL, remote_etag TEXT, remote_mtime TEXT)");
}

SqliteTestRecordStore::~SqliteTestRecordStore()
{
    sqlite3_close(db_);
}

void SqliteTestRecordStore::execute(const char* sql)
{
    Statement(db_, sql).step();
}

void SqliteTestRecordStore::put(const QString& id, const QString& title, const QString& updatedAt)
{
    Statement(
        db_,
        "INSERT INTO records (id, title, updated_at, revision, removed, sync_status) "
        "VALUES (?, ?, ?, 1, 0, 'pending') ON CONFLICT(id) DO UPDATE SET title = excluded.title, "
        "updated_at = excluded.updated_at, revision = revision + 1, removed = 0, sync_status = 'pending'")
        .bind(id)
        .bind(title)
        .bind(updatedAt)
        .step();
}

void SqliteTestRecordStore::remove(const QString& id, const QString& updatedAt)
{
    Statement(db_, "UPDATE records SET removed = 1, updated_at = ?, revision = revision + 1, "
                   "sync_status = 'pending' WHERE id = ?")
        .bind(updatedAt)
        .bind(id)
        .step();
}

void SqliteTestRecordStore::write(const TestRecord& record)
{
    Statement(db_, "INSERT OR REPLACE INTO records VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(record.id)
        .bind(record.title)
        .bind(record.updatedAt)
        .bind(record.revision)
        .bind(qint64(record.removed ? 1 : 0))
        .bind(record.syncStatus)
        .bind(record.etag)
        .bind(record.remoteMtime)
        .step();
}

std::optional<TestRecord> SqliteTestRecordStore::find(const QString& id) const
{
    const std::string sql = std::string(kSelectRecords) + " WHERE id = ?";
    Statement select(db_, sql.c_str());
    select.bind(id);
    if (!select.step())
        return std::nullopt;
    return select.record();
}

QList<TestRecord> SqliteTestRecordStore::all() const
{
    const std::string sql = std::string(kSelectRecords) + " ORDER BY rowid";
    Statement select(db_, sql.c_str());
    QList<TestRecord> records;
    while (select.step())
        records.append(select.record());
    return records;
}

QCoro::Task<> SqliteTestRecordStore::clearSyncState()
{
    ++clearSyncStateCalls_;
    execute("UPDATE records SET sync_status = 'pending', remote_etag = NULL, remote_mtime = NULL");
    co_return;
}

QCoro::Task<QList<TestRecord>> SqliteTestRecordStore::getAllIncludingRemoved()
{
    QList<TestRecord> records = all();
    co_return records;
}

QCoro::Task<bool> SqliteTestRecordStore::persistRemote(TestRecord record, std::optional<qint64> seenRevision)
{
    // The check and the write in one statement each, as a database worker would run them.
    Statement check(db_, "SELECT revision, sync_status FROM records WHERE id = ?");
    check.bind(record.id);
    const bool exists = check.step();
    const bool unchanged =
        exists ? (seenRevision == check.integer(0) && check.text(1) != u"pending"_s) : !seenRevision;
    if (!unchanged)
        co_return false;
    record.syncStatus = u"synced"_s;
    write(record);
    ++writesFromSync_;
    co_return true;
}

QCoro::Task<> SqliteTestRecordStore::markSynced(QString id, std::optional<QString> etag,
                                                qint64 pushedRevision)
{
    Statement(db_, "UPDATE records SET remote_etag = COALESCE(?, remote_etag), "
                   "sync_status = CASE WHEN revision = ? THEN 'synced' ELSE sync_status END WHERE id = ?")
        .bind(etag)
        .bind(pushedRevision)
        .bind(id)
        .step();
    ++writesFromSync_;
    co_return;
}
