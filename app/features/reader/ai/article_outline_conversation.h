#pragma once

#include "app/features/reader/ai/ai_sheet_conversation.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// What the outline is made of, and where its results go.
struct ArticleOutlineRequest {
    QString title;
    QString author;
    // The article's Markdown body as the reader read it; empty without one.
    QString markdown;
    // An outline kept from an earlier run in this reader; a blank one counts as none.
    std::optional<QString> cachedOutline;
    // Every finished outline, trimmed (also when empty).
    std::function<void(QString)> onOutlineGenerated;
    // Stores an answer as an article note; true once it is stored.
    std::function<QCoro::Task<bool>(QString)> onSaveAsNote;
};

// The outline of the whole article: streamed, stopped, retried from scratch, followed by questions
// about the article (the outline as background, the last 6 messages as history), and any answer
// saved as an article note. It stores nothing itself. At most one answer streams at a time.
class ArticleOutlineConversation final : public AiSheetConversation {
    Q_OBJECT
public:
    ArticleOutlineConversation(ArticleOutlineRequest request, ReaderAiDeps deps, QObject* parent = nullptr);
    ~ArticleOutlineConversation() override;

    const ArticleOutlineRequest& request() const { return request_; }
    bool streaming() const { return streaming_; }
    bool answering() const override { return streaming_; }
    const std::optional<QString>& error() const { return error_; }
    // An answer was saved as a note while this sheet was open.
    bool savedAsNote() const { return savedAsNote_; }
    bool savingNote() const { return savingNote_; }

    // After the sheet's first frame: the outline, unless one is shown or no key is set.
    void startIfNeeded() override;
    // Also "重试": the outline from scratch, dropping any follow-ups.
    void executeOutline();
    // Questions about the article, with the outline (always the first message) as background.
    void sendFollowUp(const QString& question) override;
    void stop();
    void settingsClosed() override;
    // Hands the trimmed text to the reader and waits until it is stored.
    void saveAsNote(const QString& content);

private:
    void listen(std::unique_ptr<AiChatStream> stream, bool outline);
    QCoro::Task<> storeNote(QString text);

    ArticleOutlineRequest request_;
    QString replyBuffer_;
    bool streaming_ = false;
    std::optional<QString> error_;
    bool savedAsNote_ = false;
    bool savingNote_ = false;
};
