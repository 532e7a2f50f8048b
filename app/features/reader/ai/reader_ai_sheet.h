#pragma once

#include "app/features/reader/ai/ai_chat_sheet.h"
#include "app/features/reader/ai/ai_sheet_parts.h"
#include "app/features/reader/ai/reader_ai_conversation.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class AppToast;
class QLineEdit;

// The bottom sheet "AI 伴读解读" over the reader: the passage, the streamed explanation and the
// follow-up conversation of ReaderAiConversation, suggestion chips, "停止生成", "重试" and copy;
// without a key the invitation to set one up, which opens the AI settings sheet. It opens at 65 %
// of the reader's height and can be pulled up to 95 %. Closing it cancels the running answer.
class ReaderAiSheet final : public AiChatSheet {
    Q_OBJECT
public:
    static constexpr double kMinRatio = 0.65;
    static constexpr double kMaxRatio = 0.95;

    // Opens over `reader` and completes when the sheet closes.
    [[nodiscard]] static QCoro::Task<> show(QWidget* reader, bool dark, ReaderAiRequest request,
                                            ReaderAiDeps deps, AppToast& toast);

    ReaderAiSheet(QWidget* reader, bool dark, ReaderAiRequest request, ReaderAiDeps deps, AppToast& toast);

    ReaderAiConversation& conversation() const { return *conversation_; }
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

    ReaderAiConversation* conversation_;
    QWidget* settingsButton_ = nullptr;
    AiSheetList* list_ = nullptr;
    AiSheetParts::QuestionRow question_;
    QWidget* questionDivider_ = nullptr;
};
