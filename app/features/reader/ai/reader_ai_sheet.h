#pragma once

#include "app/features/reader/ai/ai_chat_sheet.h"
#include "app/features/reader/ai/reader_ai_conversation.h"

#include <QCoro/QCoroTask>

class AppToast;

// The bottom sheet "AI 伴读解读" over the reader: the passage, the streamed explanation and the
// follow-up conversation of ReaderAiConversation, suggestion chips, "停止生成", "重试" and copy;
// without a key the invitation to set one up, which opens the AI settings sheet. It opens at 65 %
// of the reader's height. Closing it cancels the running answer.
class ReaderAiSheet final : public AiChatSheet {
    Q_OBJECT
public:
    static constexpr double kMinRatio = 0.65;

    // Opens over `reader` and completes when the sheet closes.
    [[nodiscard]] static QCoro::Task<> show(QWidget* reader, bool dark, ReaderAiRequest request,
                                            ReaderAiDeps deps, AppToast& toast);

    ReaderAiSheet(QWidget* reader, bool dark, ReaderAiRequest request, ReaderAiDeps deps, AppToast& toast);

    ReaderAiConversation& conversation() const { return *conversation_; }
    void copyMessage(int index);

protected:
    QWidget* leadCard() override;
    QList<AiCardAction> answerActions(int index) override;
    QList<QWidget*> trailingRows() override;

private:
    ReaderAiConversation* conversation_;
};
