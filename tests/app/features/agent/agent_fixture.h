#pragma once

#include "account/src/log/unified_log.h"
#include "app/app_services.h"
#include "app/features/agent/content_cloud_sync.h"
#include "tests/app/app_services_setup.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

// A library of the app's own services over a temporary home, on a test clock that stands in UTC
// (so epoch times do not depend on the machine's zone), with the log started.
class AgentLibraryTest : public testing::Test {
protected:
    AgentLibraryTest()
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(QStringLiteral("1.0"), QStringLiteral("Lumora")));
    }

    ArticleRepository& library() { return app_.articles(); }
    AnnotationStore& annotationStore() { return app_.annotationStore(); }

    // The push over this library, reading `credential` as the current one.
    ContentCloudSyncServices pushServices(const CloudBackendMakers& makers,
                                          std::function<std::optional<CloudCredential>()> credential)
    {
        return {.clock = clock_,
                .preferences = app_.preferences(),
                .makers = makers,
                .database = app_.database(),
                .currentCredential = [credential = std::move(credential)]() {
                    return answerCredential(credential());
                }};
    }

    // The messages of every log record of `level` with `tag`, oldest first.
    QStringList logged(const QString& tag, const std::string& level)
    {
        QStringList messages;
        for (const auto& record : runTask(UnifiedLog::readRecent(1000))) {
            if (QString::fromStdString(record.value("tag", "")) == tag && record.value("level", "") == level)
                messages.append(QString::fromStdString(record.value("message", "")));
        }
        return messages;
    }

    int behaviours(const std::string& event)
    {
        int count = 0;
        for (const auto& record : runTask(UnifiedLog::readRecent(1000)))
            count += record.value("type", "") == "behavior" && record.value("op", "") == event;
        return count;
    }

    static QCoro::Task<std::optional<CloudCredential>>
    answerCredential(std::optional<CloudCredential> credential)
    {
        co_return credential;
    }

    TempHome home_;
    FakeClock clock_{QDateTime(QDate(2026, 3, 7), QTime(9, 5), Qt::UTC)};
    AppServices app_{appServicesSetupFor(home_, clock_)};
};
