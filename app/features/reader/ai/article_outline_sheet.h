#pragma once

#include "app/features/reader/ai/ai_chat_sheet.h"
#include "app/features/reader/ai/article_outline_conversation.h"

#include <QCoro/QCoroTask>

class AppToast;

// The bottom sheet "全文 AI 脉络导读" over the reader: the article card, the streamed outline of
// ArticleOutlineConversation with "停止" and "重试", follow-up questions, and under each answer
// "存为读后记" (which reads "已存入读后记" once a note is stored) and "复制"; without a key the
// invitation to set one up. It opens at 72 % of the reader's height.
class ArticleOutlineSheet final : public AiChatSheet {
    Q_OBJECT
public:
    static constexpr double kMinRatio = 0.72;

    [[nodiscard]] static QCoro::Task<> show(QWidget* reader, bool dark, QColor accent,
                                            ArticleOutlineRequest request, ReaderAiDeps deps,
                                            AppToast& toast);

    ArticleOutlineSheet(QWidget* reader, bool dark, QColor accent, ArticleOutlineRequest request,
                        ReaderAiDeps deps, AppToast& toast);

    ArticleOutlineConversation& conversation() const { return *conversation_; }
    void copyMessage(int index);

protected:
    QWidget* leadCard() override;
    QList<AiCardAction> answerActions(int index) override;
    QList<QWidget*> trailingRows() override;

private:
    ArticleOutlineConversation* conversation_;
};
