#pragma once

#include "app/core/database/app_database.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QString>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

// A plain SQLite connection of the test's own, to build fixture files and to look into them while
// no AppDatabase holds them.
class RawSqlite {
public:
    explicit RawSqlite(const QString& path);
    ~RawSqlite();
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    void exec(const QString& sql);
    // Every row of `sql`, NULL as nullopt.
    std::vector<std::vector<std::optional<QString>>> rows(const QString& sql);
    QString scalar(const QString& sql);
    QStringList column(const QString& sql);
    int userVersion() { return scalar(QStringLiteral("PRAGMA user_version")).toInt(); }

private:
    sqlite3* db_ = nullptr;
};

// Watches every SQLite connection the process opens while it lives: counts the openings and records,
// for each statement run, its text, its text with the bound values, and the thread that ran it.
class SqliteTrace {
public:
    struct Statement {
        QThread* thread;
        QString sql;
        QString expanded;
    };

    SqliteTrace();
    ~SqliteTrace();

    int opens() const;
    std::vector<Statement> statements() const;
};

// A test with its own home, a fake clock and a database file in the home.
class DatabaseTest : public testing::Test {
protected:
    QString databasePath() const { return home_.path() + QStringLiteral("/content.sqlite"); }
    std::unique_ptr<AppDatabase> makeDatabase(const QString& path);
    std::unique_ptr<AppDatabase> makeDatabase() { return makeDatabase(databasePath()); }

    // Runs `task` to its end and returns its result (or throws its error).
    template <typename T>
    static T await(QCoro::Task<T> task)
    {
        return runTask(std::move(task));
    }

    TempHome home_;
    FakeClock clock_;
};
