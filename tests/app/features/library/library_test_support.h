#pragma once

#include "account/src/log/unified_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

// The log of a test, and what it holds.
class LoggedTest {
protected:
    // Starts a fresh log; call it once the test's home and clock exist.
    static void startLog(FakeClock& clock)
    {
        UnifiedLog::resetForTesting(clock);
        runTask(UnifiedLog::init(QStringLiteral("1.0"), QStringLiteral("Lumora")));
    }

    // Every record of the log so far, oldest first.
    static std::vector<nlohmann::ordered_json> records()
    {
        const auto recent = runTask(UnifiedLog::readRecent(1000));
        return {recent.begin(), recent.end()};
    }
    // The behaviour events named `event`.
    static std::vector<nlohmann::ordered_json> behaviors(const std::string& event)
    {
        std::vector<nlohmann::ordered_json> found;
        for (const auto& record : records()) {
            if (record.value("type", "") == "behavior" && record.value("message", "") == event)
                found.push_back(record);
        }
        return found;
    }
    // Everything the log's day files hold, as written on disk.
    static QString logFileText()
    {
        UnifiedLog::waitForWritesForTesting();
        QString text;
        const std::optional<QString> dir = UnifiedLog::logDirPath();
        if (!dir)
            return text;
        QDirIterator files(*dir, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    // The messages of the records with `tag` and `type`.
    static std::vector<std::string> messages(const std::string& tag, const std::string& type)
    {
        std::vector<std::string> found;
        for (const auto& record : records()) {
            if (record.value("tag", "") == tag && record.value("type", "") == type)
                found.push_back(record.value("message", ""));
        }
        return found;
    }
};
