/*
 * Puts a ReaderAiConversation into the general chat sheet, adding the wording, the passage card,
 * the copy action and the rows below the answers. The sheet holds no chat state of its own: it
 * reads the conversation when building rows, and its buttons call back into it.
 */
#include "app/features/reader/ai/reader_ai_sheet.h"

#include "account/src/ui/vask_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kCopiedToastDuration{1000};

AiChatTexts readerAiTexts()
{
    return {
        .title = u"AI 伴读解读"_s,
        .settingsTooltip = u"模型与 Key 设置"_s,
        .questionHint = u"就选中文本向 AI 进一步追问..."_s,
        .configureTitle = u"配置 API Key 开启 AI 深度伴读"_s,
        .configureText =
            u"Lumora践行本地优先铁律，不转存中继、不收集隐私。\n支持自带 DeepSeek 或任何 OpenAI 兼容 Key，直连大模型。"_s,
        .busyText = u"AI 思考中..."_s,
        .stopLabel = u"停止生成"_s};
}

} // namespace

QCoro::Task<> ReaderAiSheet::show(QWidget* reader, bool dark, ReaderAiRequest request, ReaderAiDeps deps,
                                  AppToast& toast)
{
    // This is a plain function returning a task, so the sheet is built at the call itself and not
    // when the task is awaited.
    return showUntilClosed(new ReaderAiSheet(reader, dark, std::move(request), std::move(deps), toast));
}

// The base class is initialised first and gets deps as it is; only then may the conversation take
// it by move. The sheet is the conversation's QObject parent and so deletes it.
ReaderAiSheet::ReaderAiSheet(QWidget* reader, bool dark, ReaderAiRequest request, ReaderAiDeps deps,
                             AppToast& toast)
    : AiChatSheet(reader, AiSheetColors::of(dark), kMinRatio, readerAiTexts(), deps, toast)
    , conversation_(new ReaderAiConversation(std::move(request), std::move(deps), this))
{
    setObjectName(u"readerAiSheet"_s);
    panel()->setObjectName(u"readerAiSheetPanel"_s);
    follow(conversation_);
}

QWidget* ReaderAiSheet::leadCard()
{
    const AiSheetColors& palette = colors();
    auto* passage = new VaskText(conversation_->request().selectedText, QFont(), palette.text, 4);
    QFont passageFont = passage->font();
    // Starting from the label's own font changes the size alone.
    passageFont.setPixelSize(15);
    passage->setFont(passageFont);
    QWidget* passageCard = AiSheetParts::barCard(palette, palette.accent, passage);
    passageCard->setObjectName(u"aiPassageCard"_s);
    return passageCard;
}

QList<AiCardAction> ReaderAiSheet::answerActions(int index)
{
    // The index is captured by value because the action runs long after this method has returned.
    return {{u"复制"_s, AiSheetParts::paintCopyIcon, colors().secondary, [this, index] {
                 copyMessage(index);
             }}};
}

QList<QWidget*> ReaderAiSheet::trailingRows()
{
    const ReaderAiConversation& talk = *conversation_;
    QList<QWidget*> rows = progressRows(
        talk.errorText(), [this] { conversation_->stopGenerating(); },
        [this] { conversation_->retryFailedRound(); });
    // sendFollowUp ignores questions while busy, so chips shown during an answer would do nothing.
    // After a failure there are none either, as beginRound has cleared them.
    if (!talk.busy() && !talk.suggestions().isEmpty())
        rows.append(
            AiSheetParts::suggestionChips(colors(), talk.suggestions(), [this](const QString& question) {
                conversation_->sendFollowUp(question);
            }));
    return rows;
}

void ReaderAiSheet::copyMessage(int index)
{
    copyShown(index, u"已复制到剪贴板"_s, kCopiedToastDuration);
}
