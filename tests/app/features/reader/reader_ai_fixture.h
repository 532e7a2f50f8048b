#pragma once

#include "account/src/log/unified_log.h"
#include "account/src/services/secure_store.h"
#include "account/src/utils/preferences.h"
#include "app/features/ai/ai_service.h"
#include "app/features/reader/ai/reader_ai_conversation.h"
#include "app/features/settings/settings_controller.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QNetworkAccessManager>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

// The AI conversations over a real settings controller (a preferences file and an in-memory secure
// store) and the chat client aimed at the fake chat service.
class ReaderAiFixture : public testing::Test {
protected:
    ReaderAiFixture()
    {
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(QStringLiteral("1.0"), QStringLiteral("Lumora")));
        EXPECT_TRUE(waitFor([this] { return settings_.isLoaded(); }));
    }

    // A key for the fake service (or none with an empty key).
    void setKey(const QString& key = QStringLiteral("sk-fake-1234"))
    {
        runTask(settings_.setAiConfig(key, fake_.baseUrl() + QStringLiteral("/v1"), QStringLiteral("model-x"),
                                      AiProtocol::openaiCompatible));
    }

    ReaderAiDeps deps()
    {
        return ReaderAiDeps{.ai = &ai_, .settings = &settings_, .clock = &clock_, .newThreadId = [this] {
                                return QStringLiteral("ait-%1").arg(++threadIds_);
                            }};
    }

    // The messages of the chat request number `index`, as [role, content] pairs.
    std::vector<std::pair<std::string, std::string>> sentMessages(size_t index) const
    {
        std::vector<std::pair<std::string, std::string>> sent;
        const std::vector<RecordedRequest> requests = fake_.requests();
        if (index >= requests.size())
            return sent;
        const nlohmann::json body = nlohmann::json::parse(requests[index].body);
        for (const nlohmann::json& message : body.at("messages"))
            sent.emplace_back(message.at("role").get<std::string>(),
                              message.at("content").get<std::string>());
        return sent;
    }

    size_t requestCount() const { return fake_.requests().size(); }

    FakeClock clock_;
    TempHome home_;
    Preferences preferences_{home_.path() + QStringLiteral("/config/lumora/lumora.conf")};
    InMemorySecureStore secure_;
    SettingsController settings_{preferences_, secure_};
    QNetworkAccessManager network_;
    FakeChatServer fake_;
    AiService ai_{network_};
    int threadIds_ = 0;
};
