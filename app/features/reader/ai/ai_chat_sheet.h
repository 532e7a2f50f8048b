#pragma once

#include "app/features/reader/ai/ai_answer_view.h"
#include "app/features/reader/ai/ai_sheet_conversation.h"
#include "app/features/reader/ai/ai_sheet_frame.h"
#include "app/features/reader/ai/ai_sheet_parts.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <chrono>

class AppToast;
class QLineEdit;

// The words of a sheet: its header, its question field, its invitation to set up a key and its
// row while an answer streams.
struct AiChatTexts {
    QString title;
    QString settingsTooltip;
    QString questionHint;
    QString configureTitle;
    QString configureText;
    QString busyText;
    QString stopLabel;
};

// What the assistant and the outline sheet share around their conversations: the body (header,
// list, question row), the list made again on every change (the sheet's first card, the
// invitation without a key, the questions and answers, the sheet's own rows after them), the AI
// settings sheet opened over them, copying a shown answer, and the answer that is still growing.
// Both can be pulled up to 95 % of the reader's height.
class AiChatSheet : public AiSheetFrame {
public:
    static constexpr double kMaxRatio = 0.95;

    AiChatSheet(QWidget* host, AiSheetColors colors, double minRatio, AiChatTexts texts, ReaderAiDeps deps,
                AppToast& toast);

    AiSheetList* list() const { return list_; }
    // Null while no message is shown or no key is set.
    QLineEdit* questionField() const;
    // The AI settings sheet; once it closes over a sheet still shown, the list is made again and
    // the conversation hears of it.
    void openSettings();
    // Cancels the running answer.
    void close(std::any value = {}) override;

protected:
    // Opens `sheet` and completes when it closes.
    [[nodiscard]] static QCoro::Task<> showUntilClosed(AiChatSheet* sheet);

    // Follows the conversation's changes, growing answer and requests to scroll, shows the body and
    // starts the conversation after the sheet's first frame.
    void follow(AiSheetConversation* conversation);

    // The list's first card, above the conversation.
    virtual QWidget* leadCard() = 0;
    // The actions under the complete answer at `index`.
    virtual QList<AiCardAction> answerActions(int index) = 0;
    // The rows after the messages while a key is set: busy, error, suggestions.
    virtual QList<QWidget*> trailingRows() = 0;

    // The row while an answer streams (its button runs `stop`), then the box with `error` (its
    // button runs `retry`), each only when there is one.
    QList<QWidget*> progressRows(const std::optional<QString>& error, std::function<void()> stop,
                                 std::function<void()> retry);
    // The shown message at `index` to the clipboard, then `toastText` for `duration`.
    void copyShown(int index, const QString& toastText, std::chrono::milliseconds duration);

    ReaderAiDeps deps_;
    AppToast& toast_;

private:
    QWidget* buildBody();
    // The list again from the conversation.
    void refresh();
    void ask();
    // The last message's text into the answer view that is still growing.
    void showGrowingAnswer();
    QCoro::Task<> runSettings();

    AiChatTexts texts_;
    AiSheetConversation* talk_ = nullptr;
    QPointer<AiAnswerView> growing_;
    QWidget* settingsButton_ = nullptr;
    AiSheetList* list_ = nullptr;
    AiSheetParts::QuestionRow question_;
    QWidget* questionDivider_ = nullptr;
};
