#pragma once

#include "account/src/utils/clock.h"
#include "app/core/database/database_connection.h"
#include "app/core/database/database_error.h"
#include "app/core/database/db_session.h"
#include "app/core/database/library_health.h"
#include "app/core/database/reading_sessions_dao.h"
#include "app/core/database/schema.h"
#include "app/core/database/schema_migration.h"
#include "app/core/database/sync_sessions_dao.h"
#include "app/core/database/watched_query.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

template <typename F>
using DatabaseJobResult = std::invoke_result_t<F&, DbSession&>;

// The library's one SQLite database. Every statement runs on the connection's background worker;
// callers on the UI thread await the result, which comes back to their own thread. Writes report
// the tables they touched (tablesChanged), and watched selects run again on that signal.
class AppDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr int schemaVersion = kSchemaVersion;

    // Opens nothing: the connection opens at the first statement and then runs the schema steps.
    AppDatabase(std::shared_ptr<DatabaseConnection> connection, Clock& clock, QObject* parent = nullptr);
    ~AppDatabase() override;

    const ArticlesTable& articles() const { return articlesTable(); }
    const HighlightsTable& highlights() const { return highlightsTable(); }
    const HighlightNotesTable& highlightNotes() const { return highlightNotesTable(); }
    const HighlightAiThreadsTable& highlightAiThreads() const { return highlightAiThreadsTable(); }
    const ArticleNotesTable& articleNotes() const { return articleNotesTable(); }
    const ArticleAnnotationSyncStatesTable& articleAnnotationSyncStates() const
    {
        return articleAnnotationSyncStatesTable();
    }
    const CollectionsTable& collections() const { return collectionsTable(); }
    const ArticleCollectionsTable& articleCollections() const { return articleCollectionsTable(); }
    const ReadingSessionsTable& readingSessions() const { return readingSessionsTable(); }
    const SyncSessionsTable& syncSessions() const { return syncSessionsTable(); }

    const IndexDescription& idxHighlightsArticle() const { return ::idxHighlightsArticle(); }
    const IndexDescription& idxHighlightNotesHighlight() const { return ::idxHighlightNotesHighlight(); }
    const IndexDescription& idxHighlightAiThreadsHl() const { return ::idxHighlightAiThreadsHl(); }
    const IndexDescription& idxArticleCollectionsArticle() const { return ::idxArticleCollectionsArticle(); }
    const IndexDescription& idxArticleCollectionsCollection() const
    {
        return ::idxArticleCollectionsCollection();
    }
    const IndexDescription& idxReadingSessionsStarted() const { return ::idxReadingSessionsStarted(); }
    std::vector<SchemaEntity> allSchemaEntities() const { return ::allSchemaEntities(); }
    SchemaMigration migration() const { return SchemaMigration(clock_); }

    ReadingSessionsDao& readingSessionsDao() { return *readingSessionsDao_; }
    SyncSessionsDao& syncSessionsDao() { return *syncSessionsDao_; }

    Clock& clock() const { return clock_; }
    // The worker that owns the SQLite connection; null before the first statement.
    QThread* workerThread() const { return connection_->workerThread(); }
    // The database file's path once the opening resolved it; empty before or when that failed.
    QString filePath() const { return connection_->path(); }

    // Opens the file and runs the schema steps now, unless that happened already. Throws what the
    // opening threw: a file that cannot be read or upgraded fails every statement in the same way,
    // so start-up asks here once and tells the user.
    [[nodiscard]] QCoro::Task<> open();
    // Looks the open file over (see library_health::check); runs on the worker like any statement.
    [[nodiscard]] QCoro::Task<LibraryHealth> checkHealth();

    // Statements handed over that have not completed yet.
    int jobsInFlight() const { return connection_->jobsInFlight(); }
    // Quitting: runs the event loop until no statement is in flight, counting those that the
    // completion of earlier ones hands over, or until `budget` has passed. True when all completed.
    bool drain(std::chrono::milliseconds budget);
    // Runs what the worker holds, then closes the file; later statements fail with a Closed error.
    void close() { connection_->close(); }

    // Runs `job(DbSession&)` on the worker and completes with its result (or its exception) on the
    // calling thread. Jobs run one at a time, in the order they were handed over.
    template <typename F>
    QCoro::Task<DatabaseJobResult<F>> run(F job);
    // `job` inside BEGIN … COMMIT; rolled back when it throws.
    template <typename F>
    QCoro::Task<DatabaseJobResult<F>> transaction(F job)
    {
        return run([job = std::move(job)](DbSession& session) mutable {
            return session.transaction([&] { return job(session); });
        });
    }

    // One statement each, for callers that need no more.
    template <typename Row, typename Changes>
    QCoro::Task<std::vector<Row>> select(const Table<Row, Changes>& table, SelectOptions options = {})
    {
        return run([&table, options = std::move(options)](DbSession& s) { return s.select(table, options); });
    }
    template <typename Row, typename Changes>
    QCoro::Task<std::optional<Row>> selectFirst(const Table<Row, Changes>& table, SelectOptions options = {})
    {
        return run(
            [&table, options = std::move(options)](DbSession& s) { return s.selectFirst(table, options); });
    }
    template <typename Row, typename Changes, typename Values>
    QCoro::Task<qint64> insert(const Table<Row, Changes>& table, Values values)
    {
        return run([&table, values = std::move(values)](DbSession& s) { return s.insert(table, values); });
    }
    template <typename Row, typename Changes, typename Values>
    QCoro::Task<> insertOrUpdate(const Table<Row, Changes>& table, Values values)
    {
        return run([&table, values = std::move(values)](DbSession& s) { s.insertOrUpdate(table, values); });
    }
    template <typename Row, typename Changes>
    QCoro::Task<int> update(const Table<Row, Changes>& table, Changes values, Where where,
                            QStringList raiseByOne = {})
    {
        return run([&table, values = std::move(values), where = std::move(where),
                    raiseByOne = std::move(raiseByOne)](DbSession& s) {
            return s.update(table, values, where, raiseByOne);
        });
    }
    QCoro::Task<int> remove(const TableSchema& table, Where where);
    QCoro::Task<int> execute(QString sql, std::vector<SqlValue> arguments = {}, QSet<QString> updates = {});
    QCoro::Task<std::vector<SqlRow>> query(QString sql, std::vector<SqlValue> arguments = {});

    // Watched selects: of one table, of a custom select that reads `readsFrom`, or of any job.
    template <typename Row, typename Changes>
    WatchedQuery<std::vector<Row>> watch(const Table<Row, Changes>& table, SelectOptions options = {})
    {
        return WatchedQuery<std::vector<Row>>(
            *this, {table.name()}, [&table, options](DbSession& s) { return s.select(table, options); });
    }
    WatchedQuery<std::vector<SqlRow>> watchQuery(QString sql, std::vector<SqlValue> arguments,
                                                 QSet<QString> readsFrom);
    template <typename T>
    WatchedQuery<T> watchJob(QSet<QString> readsFrom, std::function<T(DbSession&)> job)
    {
        return WatchedQuery<T>(*this, std::move(readsFrom), std::move(job));
    }

Q_SIGNALS:
    // After a job whose writes touched these tables (a rolled-back transaction touches none).
    void tablesChanged(const QSet<QString>& tables);
    // A statement failed because of the file itself (damaged, read-only, full, busy, gone); sent
    // for every such failure, so the one who tells the user decides how often.
    void fileProblem(LibraryProblem problem);

private:
    void noteFailure(const std::exception_ptr& failure);

    std::shared_ptr<DatabaseConnection> connection_;
    Clock& clock_;
    std::unique_ptr<ReadingSessionsDao> readingSessionsDao_;
    std::unique_ptr<SyncSessionsDao> syncSessionsDao_;
};

// A connection that, at its first statement, takes the data folder (DataFolderLock) and opens
// "content.sqlite" in it.
std::shared_ptr<DatabaseConnection> lazyAppConnection();

namespace database_detail {

template <typename R>
struct JobOutcome {
    std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> value;
    std::exception_ptr error;
    QSet<QString> changed;
};

template <typename T>
QCoro::Task<> fetchForWatch(QPointer<AppDatabase> database, std::function<T(DbSession&)> job,
                            QPointer<QObject> context, typename WatchedQuery<T>::OnData onData,
                            typename WatchedQuery<T>::OnError onError, QPointer<WatchRunner> runner)
{
    if (!database)
        co_return;
    std::optional<T> result;
    std::exception_ptr error;
    try {
        QCoro::Task<T> running = database->run(std::move(job));
        result = co_await std::move(running);
    } catch (...) {
        error = std::current_exception();
    }
    if (runner && context) {
        if (result)
            onData(*result);
        else if (onError)
            onError(error);
    }
    if (runner)
        runner->fetchFinished();
}

} // namespace database_detail

template <typename F>
QCoro::Task<DatabaseJobResult<F>> AppDatabase::run(F job)
{
    using R = DatabaseJobResult<F>;
    auto outcome = std::make_shared<database_detail::JobOutcome<R>>();
    auto work = std::make_shared<F>(std::move(job));
    std::shared_ptr<DatabaseConnection> connection = connection_;
    QPointer<AppDatabase> self(this);
    // Temporaries stay out of co_await expressions: GCC 12 may destroy them twice.
    DatabaseConnection::Job onWorker = [outcome, work](SqliteConnection& sqlite) {
        DbSession session(sqlite);
        try {
            if constexpr (std::is_void_v<R>) {
                (*work)(session);
                outcome->value.emplace();
            } else {
                outcome->value.emplace((*work)(session));
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->changed = session.changedTables();
    };
    QCoro::Task<> execution = connection->execute(std::move(onWorker));
    co_await std::move(execution);
    if (self && !outcome->changed.isEmpty())
        Q_EMIT self->tablesChanged(outcome->changed);
    if (outcome->error) {
        if (self)
            self->noteFailure(outcome->error);
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*outcome->value);
}

template <typename T>
WatchSubscription WatchedQuery<T>::listen(QObject* context, OnData onData, OnError onError) const
{
    QPointer<AppDatabase> database(database_);
    QPointer<QObject> guard(context);
    auto runner = std::make_unique<WatchRunner>(*database_, tables_, context,
                                                [database, job = job_, guard, onData = std::move(onData),
                                                 onError = std::move(onError)](QPointer<WatchRunner> self) {
                                                    return database_detail::fetchForWatch<T>(
                                                        database, job, guard, onData, onError, self);
                                                });
    runner->refresh();
    return WatchSubscription(std::move(runner));
}
