/*
 * Gives the chat tests a client wired to a scripted fake service, and a way to read the log back.
 * A test scripts a reply, builds a stream with configFor() and passes it to listen(), which
 * connects all signals before it starts the stream. The record it returns fills up while the event
 * loop runs, so tests wait for done() before they judge the outcome.
 */
#pragma once

#include "account/src/log/unified_log.h"
#include "app/features/ai/ai_http.h"
#include "app/features/ai/ai_service.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// What a listener of a chat stream heard.
struct HeardStream {
    QStringList pieces;
    int finished = 0;
    std::optional<QString> failure;
    // Counted apart from finished and failed, since it follows either of them; a cancelled stream
    // leaves it at 0.
    int ended = 0;
    // Pieces heard before the stream ended.
    bool done() const { return ended > 0; }
};

// A chat client over its own network access and a fake chat service, with a fresh log.
class AiServiceFixture : public testing::Test {
protected:
    static inline const QString kSecretKey = QStringLiteral("sk-test-SECRET-7f3a");

    AiServiceFixture()
    {
        // The reset comes before init(), so each test logs from a clean state with its own clock.
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(QStringLiteral("1.0"), QStringLiteral("Lumora")));
    }

    AiConfig configFor(AiProtocol protocol, QString baseUrl = {}) const
    {
        // Only a null address selects the fake. An empty but non-null one is passed on as given.
        return AiConfig{kSecretKey, baseUrl.isNull() ? fake_.baseUrl() + QStringLiteral("/v1") : baseUrl,
                        QStringLiteral("model-x"), protocol};
    }

    // Starts `stream` and records what it says.
    static std::shared_ptr<HeardStream> listen(AiChatStream& stream)
    {
        // Shared with the slots, so the record stays valid while the stream can still signal.
        auto heard = std::make_shared<HeardStream>();
        QObject::connect(&stream, &AiChatStream::piece, &stream,
                         [heard](const QString& p) { heard->pieces << p; });
        QObject::connect(&stream, &AiChatStream::finished, &stream, [heard] { ++heard->finished; });
        QObject::connect(&stream, &AiChatStream::failed, &stream,
                         [heard](const QString& m) { heard->failure = m; });
        QObject::connect(&stream, &AiChatStream::ended, &stream, [heard] { ++heard->ended; });
        stream.start();
        return heard;
    }

    // Everything the log files hold.
    static QString logText()
    {
        // Without this wait, entries still being written would be missing from the text.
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

    // The order matters: service_ is built from network_ and destroyed before it.
    TempHome home_;
    FakeClock clock_;
    QNetworkAccessManager network_;
    FakeChatServer fake_;
    AiService service_{network_};
};
