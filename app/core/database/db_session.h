#pragma once

#include "app/core/database/query.h"
#include "app/core/database/sql_row.h"
#include "app/core/database/sqlite_connection.h"
#include "app/core/database/table_schema.h"

#include <QSet>
#include <QString>
#include <optional>
#include <type_traits>
#include <vector>

// A row record that may itself be written as the values of a write.
template <typename Row>
concept WritableRow = requires(const Row& row)
{
    row.asWriteValues();
};

// What a job on the database worker works with: typed reads and writes over the open connection.
// It notes the tables its writes touch, so that watched selects can run again afterwards.
// Lives on the worker only, for the length of one job.
class DbSession {
public:
    explicit DbSession(SqliteConnection& connection);

    SqliteConnection& connection() { return connection_; }

    template <typename Row, typename Changes>
    std::vector<Row> select(const Table<Row, Changes>& table, const SelectOptions& options = {})
    {
        std::vector<SqlValue> arguments;
        auto statement = connection_.prepare(selectSql(table, options, arguments));
        statement->bindAll(arguments);
        std::vector<Row> rows;
        while (statement->step())
            rows.push_back(table.read(*statement));
        return rows;
    }

    template <typename Row, typename Changes>
    std::optional<Row> selectFirst(const Table<Row, Changes>& table, SelectOptions options = {})
    {
        options.limit = 1;
        std::vector<Row> rows = select(table, options);
        return rows.empty() ? std::nullopt : std::optional<Row>(std::move(rows.front()));
    }

    // A plain insert. Returns SQLite's row id of the new row.
    template <typename Row, typename Changes>
    qint64 insert(const Table<Row, Changes>& table, const Changes& values)
    {
        table.validateInsert(values);
        return insertColumns(table, table.columnMap(values), false);
    }
    template <typename Row, typename Changes>
    requires WritableRow<Row> qint64 insert(const Table<Row, Changes>& table, const Row& row)
    {
        return insert(table, row.asWriteValues());
    }

    // Inserts, or when the primary key exists updates that row in place with the present columns.
    template <typename Row, typename Changes>
    void insertOrUpdate(const Table<Row, Changes>& table, const Changes& values)
    {
        table.validateInsert(values);
        insertColumns(table, table.columnMap(values), true);
    }
    template <typename Row, typename Changes>
    requires WritableRow<Row>
    void insertOrUpdate(const Table<Row, Changes>& table, const Row& row)
    {
        insertOrUpdate(table, row.asWriteValues());
    }

    // Writes the present columns of `values` into every row that matches; `raiseByOne` names integer
    // columns raised by 1 in the same statement. Returns the number of rows changed.
    template <typename Row, typename Changes>
    int update(const Table<Row, Changes>& table, const Changes& values, const Where& where,
               const QStringList& raiseByOne = {})
    {
        return updateColumns(table, table.columnMap(values), where, raiseByOne);
    }
    template <typename Row, typename Changes>
    requires WritableRow<Row>
    int update(const Table<Row, Changes>& table, const Row& row, const Where& where)
    {
        return update(table, row.asWriteValues(), where);
    }

    int remove(const TableSchema& table, const Where& where);

    // A custom statement with bound arguments; `updates` names the tables it changes.
    int execute(const QString& sql, const std::vector<SqlValue>& arguments = {},
                const QSet<QString>& updates = {});
    // A custom select with bound arguments.
    std::vector<SqlRow> query(const QString& sql, const std::vector<SqlValue>& arguments = {});

    // Runs `work` inside a transaction (a savepoint when one is already open): committed when it
    // returns, rolled back when it throws. Once SQLite has rolled the outer transaction back on its
    // own, every inner one and the outer commit throw instead of writing outside it.
    template <typename F>
    std::invoke_result_t<F&> transaction(F&& work)
    {
        Transaction scope(*this);
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            work();
            scope.commit();
        } else {
            auto result = work();
            scope.commit();
            return result;
        }
    }

    void markChanged(const QString& table) { changed_.insert(table); }
    const QSet<QString>& changedTables() const { return changed_; }

private:
    class Transaction {
    public:
        explicit Transaction(DbSession& session);
        ~Transaction();
        void commit();

    private:
        DbSession& session_;
        QSet<QString> changedBefore_;
        QString savepoint_;
        bool done_ = false;
    };

    static QString selectSql(const TableSchema& table, const SelectOptions& options,
                             std::vector<SqlValue>& arguments);
    qint64 insertColumns(const TableSchema& table, const std::vector<ColumnAssignment>& values, bool upsert);
    int updateColumns(const TableSchema& table, const std::vector<ColumnAssignment>& values,
                      const Where& where, const QStringList& raiseByOne);

    SqliteConnection& connection_;
    QSet<QString> changed_;
    int savepoints_ = 0;
    // Transactions of this session still open; while any is, SQLite being out of a transaction
    // means it rolled the whole one back itself (a full disk, an I/O error).
    int open_ = 0;
};
