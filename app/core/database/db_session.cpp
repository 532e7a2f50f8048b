/*
 * Turns table descriptions, conditions and values into SQL and runs it on the connection that one
 * job was given. Names go into the text quoted, while values are bound to ? marks, so arguments
 * must be gathered in the order their marks appear. Writes add their table to a set that
 * AppDatabase::run reads after the job to signal watchers. Transaction guards the same set: a
 * block that is not committed puts back both the rows and the set as they were when it began.
 */
#include "app/core/database/db_session.h"

#include "account/src/log/caught_exception.h"
#include "app/core/database/database_error.h"
#include "app/core/database/library_health.h"

using namespace Qt::StringLiterals;

DbSession::DbSession(SqliteConnection& connection)
    : connection_(connection)
{}

// Expects `arguments` to be empty: the condition's values replace its contents, and the limit and
// offset are then appended behind them.
QString DbSession::selectSql(const TableSchema& table, const SelectOptions& options,
                             std::vector<SqlValue>& arguments)
{
    options.where.checkAgainst(table);
    QString sql = u"SELECT "_s + table.selectList() + u" FROM "_s + table.quotedName();
    if (!options.where.matchesAll()) {
        sql += u" WHERE "_s + options.where.sql();
        arguments = options.where.arguments();
    }
    if (!options.orderBy.empty()) {
        QStringList terms;
        for (const OrderTerm& term : options.orderBy)
            terms.append(table.requireColumn(term.column).quotedName() +
                         (term.descending ? u" DESC"_s : u" ASC"_s));
        sql += u" ORDER BY "_s + terms.join(u", "_s);
    }
    // SQLite accepts OFFSET only after LIMIT, so an offset alone still needs one; -1 means no
    // limit. An offset of 20 without a limit binds -1, then 20.
    if (options.limit || options.offset) {
        sql += u" LIMIT ?"_s;
        arguments.push_back(options.limit.value_or(-1));
    }
    if (options.offset) {
        sql += u" OFFSET ?"_s;
        arguments.push_back(*options.offset);
    }
    return sql;
}

// The returned id belongs to this call only when a row was really inserted. An upsert that updates
// or skips an existing row leaves SQLite's last id as it was.
qint64 DbSession::insertColumns(const TableSchema& table, const std::vector<ColumnAssignment>& values,
                                bool upsert)
{
    QString sql = u"INSERT INTO "_s + table.quotedName();
    std::vector<SqlValue> arguments;
    // SQLite has no syntax for an empty column list, so a row made only of defaults needs its own
    // form.
    if (values.empty()) {
        sql += u" DEFAULT VALUES"_s;
    } else {
        QStringList names;
        QStringList marks;
        for (const ColumnAssignment& assignment : values) {
            names.append(assignment.column->quotedName());
            marks.append(u"?"_s);
            arguments.push_back(assignment.value);
        }
        sql += u" ("_s + names.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s) + u')';
    }
    if (upsert) {
        QStringList keys;
        for (const QString& key : table.primaryKey())
            keys.append(table.requireColumn(key).quotedName());
        for (const ColumnSchema& column : table.columns()) {
            if (column.autoIncrementKey)
                keys.append(column.quotedName());
        }
        // `excluded` is the row the insert would have written. Keys are left out because they
        // matched already, and columns not in `values` keep their stored contents. With key id,
        // the values id and title set only title; id alone gives DO NOTHING.
        QStringList sets;
        for (const ColumnAssignment& assignment : values) {
            const ColumnSchema& column = *assignment.column;
            if (!table.primaryKey().contains(column.sqlName) && !column.autoIncrementKey)
                sets.append(column.quotedName() + u" = excluded."_s + column.quotedName());
        }
        sql += u" ON CONFLICT ("_s + keys.join(u", "_s) + u") DO "_s +
               (sets.isEmpty() ? u"NOTHING"_s : u"UPDATE SET "_s + sets.join(u", "_s));
    }
    auto statement = connection_.prepare(sql);
    statement->bindAll(arguments);
    statement->run();
    markChanged(table.name());
    return connection_.lastInsertRowId();
}

int DbSession::updateColumns(const TableSchema& table, const std::vector<ColumnAssignment>& values,
                             const Where& where, const QStringList& raiseByOne)
{
    where.checkAgainst(table);
    QStringList sets;
    std::vector<SqlValue> arguments;
    for (const ColumnAssignment& assignment : values) {
        // A raise wins over a value given for the same column. Its value is not bound either,
        // which keeps marks and arguments in step.
        if (raiseByOne.contains(assignment.column->sqlName))
            continue;
        sets.append(assignment.column->quotedName() + u" = ?"_s);
        arguments.push_back(assignment.value);
    }
    // The database adds to the stored value itself, so no earlier read is needed: 4 becomes 5,
    // while NULL stays NULL.
    for (const QString& name : raiseByOne) {
        const ColumnSchema& column = table.requireColumn(name);
        // SQLite would turn text into a number here, so 'abc' + 1 would overwrite the text with 1.
        if (column.type != SqlType::Integer)
            throw DatabaseError(DatabaseError::Kind::Mismatch,
                                u"cannot raise the non-integer column "_s + name);
        sets.append(column.quotedName() + u" = "_s + column.quotedName() + u" + 1"_s);
    }
    // An UPDATE with an empty SET list is a syntax error, so nothing to write counts as no rows
    // changed.
    if (sets.isEmpty())
        return 0;
    QString sql = u"UPDATE "_s + table.quotedName() + u" SET "_s + sets.join(u", "_s);
    if (!where.matchesAll()) {
        sql += u" WHERE "_s + where.sql();
        arguments.insert(arguments.end(), where.arguments().begin(), where.arguments().end());
    }
    auto statement = connection_.prepare(sql);
    statement->bindAll(arguments);
    statement->run();
    // Read before any other write can replace the count. When no row matched, the table is not
    // marked and its watchers do not run again.
    const int changed = connection_.changes();
    if (changed > 0)
        markChanged(table.name());
    return changed;
}

int DbSession::remove(const TableSchema& table, const Where& where)
{
    where.checkAgainst(table);
    QString sql = u"DELETE FROM "_s + table.quotedName();
    // A condition that matches all leaves out WHERE, which deletes every row of the table.
    if (!where.matchesAll())
        sql += u" WHERE "_s + where.sql();
    auto statement = connection_.prepare(sql);
    statement->bindAll(where.arguments());
    statement->run();
    const int changed = connection_.changes();
    if (changed > 0)
        markChanged(table.name());
    return changed;
}

// The SQL is not examined for table names, so a write missing from `updates` goes unnoticed by
// watchers. The named tables are marked even if no row changed, but not if the statement throws.
int DbSession::execute(const QString& sql, const std::vector<SqlValue>& arguments,
                       const QSet<QString>& updates)
{
    auto statement = connection_.prepare(sql);
    statement->bindAll(arguments);
    statement->run();
    for (const QString& table : updates)
        markChanged(table);
    return connection_.changes();
}

std::vector<SqlRow> DbSession::query(const QString& sql, const std::vector<SqlValue>& arguments)
{
    auto statement = connection_.prepare(sql);
    statement->bindAll(arguments);
    std::vector<SqlRow> rows;
    std::shared_ptr<QStringList> names;
    while (statement->step()) {
        const int count = statement->columnCount();
        // All rows share one list of names, built at the first row; an empty result never builds
        // it.
        if (!names) {
            names = std::make_shared<QStringList>();
            for (int i = 0; i < count; ++i)
                names->append(statement->columnName(i));
        }
        std::vector<SqlValue> values;
        values.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i)
            values.push_back(statement->value(i));
        rows.emplace_back(names, std::move(values));
    }
    return rows;
}

namespace {

// SQLite left the transaction this session still counts as open: nothing written from here on may
// commit on its own.
void requireOpenTransaction(const SqliteConnection& connection, int open)
{
    if (open > 0 && !connection.inTransaction())
        throw DatabaseError(DatabaseError::Kind::Generic, u"the transaction was rolled back by SQLite"_s);
}

// A busy COMMIT leaves the transaction open, so it is tried again rather than its writes dropped;
// each try already waits the connection's busy timeout.
constexpr int kCommitAttempts = 4;

void commitWaitingForReaders(SqliteConnection& connection)
{
    for (int attempt = 1;; ++attempt) {
        try {
            connection.execute(u"COMMIT"_s);
            return;
        } catch (const DatabaseError& error) {
            const bool busy = library_health::problemOf(error.kind()) == LibraryProblem::Busy;
            // The first three busy failures lead to another try and the fourth is thrown. Other
            // errors, or a transaction that is already gone, are thrown at once, since repeating
            // COMMIT could not help.
            if (!busy || attempt == kCommitAttempts || !connection.inTransaction())
                throw;
            logCaught(u"Database"_s, u"commit busy, trying again: "_s, {.level = LogLevel::Warn});
        }
    }
}

} // namespace

DbSession::Transaction::Transaction(DbSession& session)
    : session_(session)
    , changedBefore_(session.changed_)
{
    // Must come before the choice below: a SAVEPOINT outside a transaction starts a new one, and
    // its RELEASE would commit the inner writes although the outer ones are lost.
    requireOpenTransaction(session_.connection_, session_.open_);
    // SQLite refuses BEGIN inside a transaction, so a nested block uses a savepoint, also when the
    // transaction was begun by plain SQL rather than by this class.
    if (session_.open_ > 0 || session_.connection_.inTransaction()) {
        savepoint_ = u"lumora_sp_%1"_s.arg(++session_.savepoints_);
        session_.connection_.execute(u"SAVEPOINT "_s + savepoint_);
    } else {
        session_.connection_.execute(u"BEGIN"_s);
    }
    // Counted only once the statement succeeded, because a constructor that throws gets no
    // destructor call to count it down again.
    ++session_.open_;
}

// Only the outermost COMMIT makes writes lasting; RELEASE merges them into the enclosing
// transaction, which can still undo them.
void DbSession::Transaction::commit()
{
    requireOpenTransaction(session_.connection_, session_.open_);
    if (savepoint_.isEmpty())
        commitWaitingForReaders(session_.connection_);
    else
        session_.connection_.execute(u"RELEASE "_s + savepoint_);
    // Reached only on success. If the commit threw, the destructor still rolls back and lowers the
    // count, so that happens exactly once.
    done_ = true;
    --session_.open_;
}

DbSession::Transaction::~Transaction()
{
    if (done_)
        return;
    --session_.open_;
    // Forgets only the tables marked since this block began: if the outer block wrote articles and
    // a failed inner one highlights, articles remains.
    session_.changed_ = changedBefore_;
    // After some errors SQLite has already rolled the transaction back itself.
    if (!session_.connection_.inTransaction())
        return;
    try {
        // ROLLBACK TO undoes the writes but keeps the savepoint on SQLite's stack, so RELEASE has
        // to remove it.
        if (savepoint_.isEmpty())
            session_.connection_.execute(u"ROLLBACK"_s);
        else
            session_.connection_.execute(u"ROLLBACK TO "_s + savepoint_ + u"; RELEASE "_s + savepoint_);
    } catch (const DatabaseError&) {
        // Nothing more can be undone; the caller already receives the first error.
        logCaught(u"Database"_s, u"rollback failed: "_s, {.level = LogLevel::Warn});
    }
}
