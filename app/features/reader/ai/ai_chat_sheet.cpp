#include "app/features/reader/ai/ai_chat_sheet.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "app/features/settings/ai_settings_sheet.h"
#include "app/ui/app_toast.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

AiChatSheet::AiChatSheet(QWidget* host, AiSheetColors colors, double minRatio, double maxRatio,
                         ReaderAiDeps deps, AppToast& toast)
    : AiSheetFrame(host, std::move(colors), minRatio, maxRatio)
    , deps_(std::move(deps))
    , toast_(toast)
{}

void AiChatSheet::openSettings()
{
    startDetached(runSettings(), u"AiSheet"_s);
}

QCoro::Task<> AiChatSheet::runSettings()
{
    QCoro::Task<> showing = AiSettingsSheet::show(this, *deps_.settings, *deps_.ai);
    co_await boundTo(this, std::move(showing));
    if (isClosed())
        co_return;
    settingsClosed();
}

void AiChatSheet::showGrowingAnswer()
{
    const QList<AiShownMessage>& messages = shownMessages();
    if (growing_ && !messages.isEmpty())
        growing_->setMarkdown(messages.last().content);
}

void AiChatSheet::copyShown(int index, const QString& toastText, std::chrono::milliseconds duration)
{
    const QList<AiShownMessage>& messages = shownMessages();
    if (index < 0 || index >= messages.size())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(messages[index].content);
    toast_.show(this, toastText, {.duration = duration, .icon = {}});
}
