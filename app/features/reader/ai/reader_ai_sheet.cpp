#include "app/features/reader/ai/reader_ai_sheet.h"

#include "account/src/ui/hover_button.h"
#include "account/src/ui/vask_text.h"
#include "app/features/settings/settings_controller.h"
#include "app/ui/app_toast.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kCopiedToastDuration{1000};

} // namespace

QCoro::Task<> ReaderAiSheet::show(QWidget* reader, bool dark, ReaderAiRequest request, ReaderAiDeps deps,
                                  AppToast& toast)
{
    QPointer<ReaderAiSheet> sheet =
        new ReaderAiSheet(reader, dark, std::move(request), std::move(deps), toast);
    QCoro::Task<std::optional<std::any>> answering = sheet->answer().wait();
    co_await std::move(answering);
}

ReaderAiSheet::ReaderAiSheet(QWidget* reader, bool dark, ReaderAiRequest request, ReaderAiDeps deps,
                             AppToast& toast)
    : AiChatSheet(reader, AiSheetColors::of(dark), kMinRatio, kMaxRatio, deps, toast)
    , conversation_(new ReaderAiConversation(std::move(request), std::move(deps), this))
{
    setObjectName(u"readerAiSheet"_s);
    panel()->setObjectName(u"readerAiSheetPanel"_s);
    connect(conversation_, &ReaderAiConversation::changed, this, &ReaderAiSheet::refresh);
    connect(conversation_, &ReaderAiConversation::answerGrew, this, &ReaderAiSheet::showGrowingAnswer);
    connect(conversation_, &ReaderAiConversation::scrollToEnd, this, [this] { list_->scrollToEndSoon(); });
    // A key saved elsewhere shows the conversation area; it starts nothing.
    connect(deps_.settings, &Notifier::changed, this, &ReaderAiSheet::refresh);
    showBody(buildBody());
    refresh();
    QTimer::singleShot(0, this, [this] {
        if (!isClosed())
            conversation_->startIfNeeded();
    });
}

QWidget* ReaderAiSheet::buildBody()
{
    const AiSheetColors& palette = colors();
    auto* body = new QWidget();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* header = AiSheetParts::header(
        palette, u"AI 伴读解读"_s, u"模型与 Key 设置"_s, [this] { openSettings(); }, [this] { close(); });
    settingsButton_ = header->findChild<QWidget*>(u"aiSheetSettings"_s);
    layout->addWidget(header);
    layout->addWidget(AiSheetParts::divider(palette));
    list_ = new AiSheetList(body);
    layout->addWidget(list_, 1);
    questionDivider_ = AiSheetParts::divider(palette);
    layout->addWidget(questionDivider_);
    question_ = AiSheetParts::questionRow(palette, u"就选中文本向 AI 进一步追问..."_s, palette.mark,
                                          [this] { ask(); });
    layout->addWidget(question_.row);
    return body;
}

QLineEdit* ReaderAiSheet::questionField() const
{
    return question_.row && question_.row->isVisibleTo(this) ? question_.field : nullptr;
}

void ReaderAiSheet::ask()
{
    const QString text = question_.field->text();
    if (text.trimmed().isEmpty() || conversation_->busy() || !conversation_->configured())
        return;
    question_.field->clear();
    question_.field->clearFocus();
    conversation_->sendFollowUp(text);
}

void ReaderAiSheet::refresh()
{
    if (isClosed())
        return;
    const AiSheetColors& palette = colors();
    const ReaderAiConversation& talk = *conversation_;
    const bool configured = talk.configured();
    QList<QWidget*> items;

    auto* passage = new VaskText(talk.request().selectedText, QFont(), palette.text, 4);
    QFont passageFont = passage->font();
    passageFont.setPixelSize(15);
    passage->setFont(passageFont);
    QWidget* passageCard = AiSheetParts::barCard(palette, palette.accent, passage);
    passageCard->setObjectName(u"aiPassageCard"_s);
    items.append(passageCard);

    growing_ = nullptr;
    if (!configured) {
        items.append(AiSheetParts::configureCard(
            palette, u"配置 API Key 开启 AI 深度伴读"_s,
            u"Lumora践行本地优先铁律，不转存中继、不收集隐私。\n支持自带 DeepSeek 或任何 OpenAI 兼容 Key，直连大模型。"_s,
            [this] { openSettings(); }));
    } else {
        const QList<AiShownMessage>& messages = talk.messages();
        for (int i = 0; i < messages.size(); ++i) {
            const AiShownMessage& message = messages[i];
            if (message.role == AiRole::User) {
                QColor tint = palette.mark;
                tint.setAlphaF(0.18f);
                items.append(AiSheetParts::userBubble(palette, message.content, tint));
                continue;
            }
            QList<AiCardAction> actions;
            if (!message.content.trimmed().isEmpty() && !talk.busy())
                actions.append({u"复制"_s, AiSheetParts::paintCopyIcon, palette.secondary, [this, i] {
                                    copyMessage(i);
                                }});
            AiAnswerView* view = nullptr;
            items.append(AiSheetParts::answerCard(palette, message.content, actions, &view));
            if (i == messages.size() - 1 && talk.busy())
                growing_ = view;
        }
        if (talk.busy())
            items.append(AiSheetParts::busyRow(palette, u"AI 思考中..."_s, u"停止生成"_s,
                                               [this] { conversation_->stopGenerating(); }));
        if (talk.errorText())
            items.append(AiSheetParts::errorBox(palette, *talk.errorText(),
                                                [this] { conversation_->retryFailedRound(); }));
        if (!talk.busy() && !talk.suggestions().isEmpty())
            items.append(
                AiSheetParts::suggestionChips(palette, talk.suggestions(), [this](const QString& question) {
                    conversation_->sendFollowUp(question);
                }));
    }
    list_->setItems(items);
    settingsButton_->setVisible(configured);
    const bool asking = configured && !talk.messages().isEmpty();
    question_.row->setVisible(asking);
    questionDivider_->setVisible(asking);
    question_.send->setEnabled(!talk.busy());
}

void ReaderAiSheet::copyMessage(int index)
{
    copyShown(index, u"已复制到剪贴板"_s, kCopiedToastDuration);
}

const QList<AiShownMessage>& ReaderAiSheet::shownMessages() const
{
    return conversation_->messages();
}

void ReaderAiSheet::settingsClosed()
{
    refresh();
    conversation_->settingsClosed();
}

void ReaderAiSheet::close(std::any value)
{
    conversation_->close();
    AiSheetFrame::close(std::move(value));
}
