#pragma once

#include "account/src/log/unified_log.h"
#include "app/app_services.h"
#include "app/features/agent/content_cloud_sync.h"
#include "tests/account/cloud/in_memory_cloud_backend.h"
#include "tests/app/app_services_setup.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <gtest/gtest.h>

// A transport over an in-memory storage that can stand in for a storage without an http address of
// its own (Baidu Pan) and can hold its uploads until `gate` times out.
class HeldInMemoryBackend final : public CloudBackend {
public:
    HeldInMemoryBackend(std::shared_ptr<InMemoryCloudStorage> storage, bool anyAddress,
                        QTimer* gate = nullptr)
        : inner_(std::move(storage))
        , anyAddress_(anyAddress)
        , gate_(gate)
    {}

    QCoro::Task<> init(CloudCredential credential, QString workDir) override
    {
        if (anyAddress_)
            credential =
                CloudCredential(QStringLiteral("webdav"), Json{{"serverUrl", "https://pan.example.com/"}});
        return inner_.init(std::move(credential), std::move(workDir));
    }
    QCoro::Task<bool> testConnection() override { return inner_.testConnection(); }
    QCoro::Task<QList<CloudFile>> listFiles(QString dir) override { return inner_.listFiles(std::move(dir)); }
    QCoro::Task<QByteArray> downloadBytes(QString path) override
    {
        return inner_.downloadBytes(std::move(path));
    }
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString path) override
    {
        if (gate_ != nullptr) {
            ++waiting;
            co_await qCoro(gate_, &QTimer::timeout);
        }
        QCoro::Task<std::optional<QString>> uploading = inner_.uploadBytes(std::move(bytes), std::move(path));
        co_return co_await std::move(uploading);
    }
    QCoro::Task<> dispose() override { return inner_.dispose(); }

    static inline int waiting = 0;

private:
    InMemoryCloudBackend inner_;
    bool anyAddress_;
    QTimer* gate_;
};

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

    // The push over this library, reading `credential` as the current one.
    ContentCloudSyncServices pushServices(const CloudBackendMakers& makers,
                                          std::function<std::optional<CloudCredential>()> credential)
    {
        return {.clock = clock_,
                .preferences = app_.preferences(),
                .makers = makers,
                .repository = app_.articles(),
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
