/*
 * Fits the general chat sheet to the article outline by supplying its texts, colours, lead card,
 * answer actions and progress rows. The state lives in the conversation that the constructor
 * creates and follows; the overrides read it when they are called, and the buttons call back into
 * it. show() builds the sheet and returns the task of showUntilClosed() for the caller to await.
 */
#include "app/features/reader/ai/article_outline_sheet.h"

#include "account/src/ui/vask_text.h"
#include "app/features/reader/reader_card_parts.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kOutlineCopiedDuration{1000};

AiChatTexts outlineTexts()
{
    return {
        .title = u"全文 AI 脉络导读"_s,
        .settingsTooltip = u"设置"_s,
        .questionHint = u"向整篇文章继续深入提问..."_s,
        .configureTitle = u"配置 API Key 开启全文深度导读"_s,
        .configureText =
            u"一键提炼一句话核心主旨、3 条论证支柱与适读视角。\n支持自带 DeepSeek 或任何 OpenAI 兼容 Key。"_s,
        .busyText = u"AI 正在梳理整篇脉络骨架..."_s,
        .stopLabel = u"停止"_s};
}

// Takes the light or dark set and replaces its accent alone, so the other colours stay matched to
// each other.
AiSheetColors outlineColors(bool dark, QColor accent)
{
    AiSheetColors colors = AiSheetColors::of(dark);
    colors.accent = std::move(accent);
    return colors;
}

} // namespace

QCoro::Task<> ArticleOutlineSheet::show(QWidget* reader, bool dark, QColor accent,
                                        ArticleOutlineRequest request, ReaderAiDeps deps, AppToast& toast)
{
    return showUntilClosed(
        new ArticleOutlineSheet(reader, dark, std::move(accent), std::move(request), std::move(deps), toast));
}

// The base is initialised before the members, so it receives `deps` while it is still whole; the
// move into the conversation comes second. The conversation gets this sheet as its parent.
ArticleOutlineSheet::ArticleOutlineSheet(QWidget* reader, bool dark, QColor accent,
                                         ArticleOutlineRequest request, ReaderAiDeps deps, AppToast& toast)
    : AiChatSheet(reader, outlineColors(dark, std::move(accent)), kMinRatio, outlineTexts(), deps, toast)
    , conversation_(new ArticleOutlineConversation(std::move(request), std::move(deps), this))
{
    setObjectName(u"articleOutlineSheet"_s);
    panel()->setObjectName(u"articleOutlineSheetPanel"_s);
    follow(conversation_);
}

QWidget* ArticleOutlineSheet::leadCard()
{
    const AiSheetColors& palette = colors();
    const ArticleOutlineRequest& request = conversation_->request();
    auto* article = new QWidget();
    auto* articleLayout = new QVBoxLayout(article);
    articleLayout->setContentsMargins(0, 0, 0, 0);
    articleLayout->setSpacing(4);
    auto* title = new VaskText(request.title, readerCardFont(16, QFont::Bold), palette.text, 2, article);
    title->setObjectName(u"outlineArticleTitle"_s);
    articleLayout->addWidget(title);
    // An author of blanks alone adds no second line to the card.
    if (!request.author.trimmed().isEmpty())
        articleLayout->addWidget(
            new VaskText(request.author, readerCardFont(13), palette.secondary, 1, article));
    QWidget* card = AiSheetParts::barCard(palette, palette.mark, article);
    card->setObjectName(u"outlineArticleCard"_s);
    return card;
}

QList<AiCardAction> ArticleOutlineSheet::answerActions(int index)
{
    const AiSheetColors& palette = colors();
    const ArticleOutlineConversation& talk = *conversation_;
    // One flag for the whole conversation: after any answer is stored, the action under each of
    // them shows the check icon and is disabled.
    const bool saved = talk.savedAsNote();
    // The closures keep the index rather than the text, so a click uses the message as it reads at
    // that moment, for instance after more of it has streamed in.
    return {{saved ? u"已存入读后记"_s : u"存为读后记"_s,
             saved ? AiSheetParts::paintCheckIcon : AiSheetParts::paintBookmarkIcon, palette.accent,
             [this, index] {
                 const QList<AiShownMessage>& shown = conversation_->messages();
                 // The list can have shrunk since the action was made: a retry leaves one message,
                 // so a click made for index 2 does nothing.
                 if (index < shown.size())
                     conversation_->saveAsNote(shown[index].content);
             },
             !saved && !talk.savingNote()},
            {u"复制"_s, AiSheetParts::paintCopyIcon, palette.secondary, [this, index] {
                 copyMessage(index);
             }}};
}

QList<QWidget*> ArticleOutlineSheet::trailingRows()
{
    // Retry leads to the outline even when it was a follow-up that failed, so the questions asked
    // until then are dropped.
    return progressRows(
        conversation_->error(), [this] { conversation_->stop(); },
        [this] { conversation_->executeOutline(); });
}

void ArticleOutlineSheet::copyMessage(int index)
{
    copyShown(index, u"已复制导读内容"_s, kOutlineCopiedDuration);
}
