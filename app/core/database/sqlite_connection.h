#pragma once

#include "app/core/database/sqlite_statement.h"

#include <QString>
#include <memory>
#include <unordered_map>

class QThread;
class SqliteConnection;

// A statement borrowed from the connection's cache for one use. It is also the statement's reset
// guard: when the lease ends, also by an exception thrown mid-read, the statement is reset, its
// bindings cleared and it goes back to the cache, so it never keeps a read open between uses.
class StatementLease {
public:
    StatementLease(StatementLease&& other) noexcept;
    StatementLease& operator=(StatementLease&&) = delete;
    ~StatementLease();

    Statement& operator*() const { return *statement_; }
    Statement* operator->() const { return statement_; }

private:
    friend class SqliteConnection;
    StatementLease(Statement* statement, bool* inUse, std::unique_ptr<Statement> owned);

    Statement* statement_;
    bool* inUse_;
    std::unique_ptr<Statement> owned_;
};

// An open SQLite file. It belongs to the thread that opened it: every call must come from there
// (asserted in debug builds).
class SqliteConnection {
public:
    // Opens (and creates when missing) the file at `path`. Issues no PRAGMA. Every connection waits
    // up to a few seconds for another one that holds the file before a statement fails as busy.
    static std::unique_ptr<SqliteConnection> open(const QString& path);
    // Opens the existing file at `path` for reading only. Issues no PRAGMA.
    static std::unique_ptr<SqliteConnection> openReadOnly(const QString& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const { return db_; }
    QThread* ownerThread() const { return owner_; }

    // Runs SQL without arguments or results (one statement or several separated by ';').
    void execute(const QString& sql);
    // A prepared statement for `sql`, reused across calls.
    StatementLease prepare(const QString& sql);

    int userVersion();
    void setUserVersion(int version);
    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;
    // The file could only be opened for reading (its permissions, or a read-only mount).
    bool isReadOnly() const;

private:
    explicit SqliteConnection(sqlite3* db);
    static std::unique_ptr<SqliteConnection> openWith(const QString& path, int flags);
    void checkThread() const;

    struct CachedStatement {
        std::unique_ptr<Statement> statement;
        bool inUse = false;
    };

    sqlite3* db_;
    QThread* owner_;
    std::unordered_map<QString, CachedStatement> cache_;
};
