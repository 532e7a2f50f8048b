#pragma once

#include "app/features/reader/ai/ai_answer_view.h"
#include "app/features/reader/ai/ai_sheet_frame.h"
#include "app/features/reader/ai/reader_ai_conversation.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <chrono>

class AppToast;

// What the assistant and the outline sheet share around their conversations: the AI settings
// sheet opened over them, copying a shown answer, and the answer that is still growing.
class AiChatSheet : public AiSheetFrame {
public:
    AiChatSheet(QWidget* host, AiSheetColors colors, double minRatio, double maxRatio, ReaderAiDeps deps,
                AppToast& toast);

    // The AI settings sheet; once it closes over a sheet still shown, settingsClosed().
    void openSettings();

protected:
    virtual const QList<AiShownMessage>& shownMessages() const = 0;
    virtual void settingsClosed() = 0;

    // The last message's text into the answer view that is still growing.
    void showGrowingAnswer();
    // The shown message at `index` to the clipboard, then `toastText` for `duration`.
    void copyShown(int index, const QString& toastText, std::chrono::milliseconds duration);

    ReaderAiDeps deps_;
    AppToast& toast_;
    QPointer<AiAnswerView> growing_;

private:
    QCoro::Task<> runSettings();
};
