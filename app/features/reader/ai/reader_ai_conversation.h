#pragma once

#include "app/features/ai/ai_config.h"
#include "app/features/library/ai_thread.h"
#include "app/features/reader/ai/ai_thread_persist_queue.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AiChatStream;
class AiService;
class Clock;
class SettingsController;

// What the assistant is asked about, and where its conversation goes.
struct ReaderAiRequest {
    QString selectedText;
    QString title;
    QString prefix;
    QString suffix;
    // The passage's conversation so far; one without messages counts as none.
    std::optional<AiThread> thread;
    // Receives every new state of the conversation; completes once it is stored.
    AiThreadPersistQueue::Store onThreadChanged;
};

// What the conversation works with; everything outlives it.
struct ReaderAiDeps {
    const AiService* ai = nullptr;
    SettingsController* settings = nullptr;
    Clock* clock = nullptr;
    // "ait-" and a unique millisecond.
    std::function<QString()> newThreadId;
};

// A failure's text as the sheets show it: without its first "Exception: ".
QString aiFailureText(QString message);

// One shown message of the conversation.
struct AiShownMessage {
    AiRole role = AiRole::Assistant;
    QString content;

    bool operator==(const AiShownMessage&) const = default;
};

// The assistant's conversation about one passage: the streamed explanation, follow-up questions
// with the last 6 messages as history, stop, retry and the thread handed to the reader after every
// change. At most one answer streams at a time. The shown messages and the thread's messages
// correspond index for index. It reads the settings afresh for every request.
class ReaderAiConversation final : public QObject {
    Q_OBJECT
public:
    static constexpr int kHistoryLimit = 6;
    static inline const QString kEmptyAnswerText = QStringLiteral("回答为空，请重试");

    ReaderAiConversation(ReaderAiRequest request, ReaderAiDeps deps, QObject* parent = nullptr);
    ~ReaderAiConversation() override;

    const ReaderAiRequest& request() const { return request_; }
    // A key is set.
    bool configured() const;
    const QList<AiShownMessage>& messages() const { return messages_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    const std::optional<int>& failedIndex() const { return failedIndex_; }
    const QStringList& suggestions() const { return suggestions_; }
    const std::optional<AiThread>& currentThread() const { return currentThread_; }

    // After the sheet's first frame: the first explanation, unless a conversation exists or no
    // key is set.
    void startIfNeeded();
    void executeFirstRound();
    void sendFollowUp(const QString& question);
    void retryFailedRound();
    void stopGenerating();
    // The settings sheet opened from here has closed.
    void settingsClosed();
    // The sheet closes: the running answer is cancelled; nothing more changes.
    void close();

Q_SIGNALS:
    // Messages, busy, error or suggestions changed.
    void changed();
    // The last message's content grew.
    void answerGrew();
    void scrollToEnd();

private:
    AiConfig config() const;
    void listen(std::unique_ptr<AiChatStream> stream, int failedIndex, bool firstRound);
    void onPiece(const QString& piece);
    void onFailed(const QString& message);
    void onFinished();
    void landFirstExplanation(const QString& answer);
    void appendThreadMessage(AiRole role, const QString& text, bool complete);
    void persistCurrentThread();
    void dropStream();
    int answerIndex() const;

    ReaderAiRequest request_;
    ReaderAiDeps deps_;
    AiThreadPersistQueue persist_;
    bool open_ = true;
    QList<AiShownMessage> messages_;
    QString answerBuffer_;
    std::optional<AiThread> currentThread_;
    std::unique_ptr<AiChatStream> stream_;
    bool busy_ = false;
    std::optional<QString> errorText_;
    std::optional<int> failedIndex_;
    QStringList suggestions_;
    // The running exchange.
    int roundFailedIndex_ = 0;
    bool roundIsFirst_ = false;
};
