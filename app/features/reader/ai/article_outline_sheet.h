#pragma once

#include "app/features/reader/ai/ai_chat_sheet.h"
#include "app/features/reader/ai/ai_sheet_parts.h"
#include "app/features/reader/ai/article_outline_conversation.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class AppToast;
class QLineEdit;

// The bottom sheet "全文 AI 脉络导读" over the reader: the article card, the streamed outline of
// ArticleOutlineConversation with "停止" and "重试", follow-up questions, and under each answer
// "存为读后记" (which reads "已存入读后记" once a note is stored) and "复制"; without a key the
// invitation to set one up. It opens at 72 % of the reader's height and can be pulled up to 95 %.
class ArticleOutlineSheet final : public AiChatSheet {
    Q_OBJECT
public:
    static constexpr double kMinRatio = 0.72;
    static constexpr double kMaxRatio = 0.95;

    [[nodiscard]] static QCoro::Task<> show(QWidget* reader, bool dark, QColor accent,
                                            ArticleOutlineRequest request, ReaderAiDeps deps,
                                            AppToast& toast);

    ArticleOutlineSheet(QWidget* reader, bool dark, QColor accent, ArticleOutlineRequest request,
                        ReaderAiDeps deps, AppToast& toast);

    ArticleOutlineConversation& conversation() const { return *conversation_; }
    AiSheetList* list() const { return list_; }
    // Null while no message is shown or no key is set.
    QLineEdit* questionField() const;
    void copyMessage(int index);
    void close(std::any value = {}) override;

protected:
    const QList<AiShownMessage>& shownMessages() const override;
    void settingsClosed() override;

private:
    QWidget* buildBody();
    void refresh();
    void ask();

    ArticleOutlineConversation* conversation_;
    QWidget* settingsButton_ = nullptr;
    AiSheetList* list_ = nullptr;
    AiSheetParts::QuestionRow question_;
    QWidget* questionDivider_ = nullptr;
};
