#pragma once

#include "app/features/library/ai_thread.h"
#include "app/features/reader/ai/ai_sheet_conversation.h"
#include "app/features/reader/ai/ai_thread_persist_queue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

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

// The assistant's conversation about one passage: the streamed explanation, follow-up questions
// with the last 6 messages as history, stop, retry and the thread handed to the reader after every
// change. At most one answer streams at a time. The shown messages and the thread's messages
// correspond index for index. It reads the settings afresh for every request.
class ReaderAiConversation final : public AiSheetConversation {
    Q_OBJECT
public:
    static inline const QString kEmptyAnswerText = QStringLiteral("回答为空，请重试");

    ReaderAiConversation(ReaderAiRequest request, ReaderAiDeps deps, QObject* parent = nullptr);
    ~ReaderAiConversation() override;

    const ReaderAiRequest& request() const { return request_; }
    bool busy() const { return busy_; }
    bool answering() const override { return busy_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    const std::optional<int>& failedIndex() const { return failedIndex_; }
    const QStringList& suggestions() const { return suggestions_; }
    const std::optional<AiThread>& currentThread() const { return currentThread_; }

    // After the sheet's first frame: the first explanation, unless a conversation exists or no
    // key is set.
    void startIfNeeded() override;
    void executeFirstRound();
    void sendFollowUp(const QString& question) override;
    void retryFailedRound();
    void stopGenerating();
    void settingsClosed() override;

private:
    // Busy, with no error, failure, suggestions or answer so far.
    void beginRound();
    void listen(std::unique_ptr<AiChatStream> stream, int failedIndex, bool firstRound);
    void onPiece(const QString& piece);
    void onFailed(const QString& message);
    void onFinished();
    void landFirstExplanation(const QString& answer);
    void appendThreadMessage(AiRole role, const QString& text, bool complete);
    void persistCurrentThread();
    int answerIndex() const;

    ReaderAiRequest request_;
    AiThreadPersistQueue persist_;
    QString answerBuffer_;
    std::optional<AiThread> currentThread_;
    bool busy_ = false;
    std::optional<QString> errorText_;
    std::optional<int> failedIndex_;
    QStringList suggestions_;
    // The running exchange.
    int roundFailedIndex_ = 0;
    bool roundIsFirst_ = false;
};
