#pragma once

#include "account/src/log/stats_policy.h"
#include "account/src/log/unified_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Every test of the log starts from a log that has not started, in a fresh home, with a fake clock
// at 2026-01-15 10:00 local time, and sees what the log printed.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the log and waits for its first line.
    void start(const QString& version = {}, const QString& appName = {});
    QString logsDir() const { return home_.appDataPath() + QStringLiteral("/logs"); }
    QString dayFile(const QString& yyyymmdd) const
    {
        return logsDir() + QStringLiteral("/local-") + yyyymmdd + QStringLiteral(".jsonl");
    }
    // The lines of a file after every queued write.
    QByteArrayList linesOf(const QString& path) const;
    // The records of a file, decoded.
    std::vector<nlohmann::ordered_json> recordsOf(const QString& path) const;
    // Console lines printed so far.
    QStringList console() const;
    // Writes raw lines as a day file.
    void writeFile(const QString& path, const QByteArrayList& lines) const;

    TempHome home_;
    FakeClock clock_;

private:
    QtMessageHandler previousHandler_ = nullptr;
};
