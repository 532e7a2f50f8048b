#include "app/features/reader/ai/article_outline_sheet.h"

#include "account/src/ui/hover_button.h"
#include "account/src/ui/vask_text.h"
#include "app/features/settings/settings_controller.h"
#include "app/ui/app_toast.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds kOutlineCopiedDuration{1000};

QFont outlineFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

QCoro::Task<> ArticleOutlineSheet::show(QWidget* reader, bool dark, QColor accent,
                                        ArticleOutlineRequest request, ReaderAiDeps deps, AppToast& toast)
{
    QPointer<ArticleOutlineSheet> sheet =
        new ArticleOutlineSheet(reader, dark, std::move(accent), std::move(request), std::move(deps), toast);
    QCoro::Task<std::optional<std::any>> answering = sheet->answer().wait();
    co_await std::move(answering);
}

ArticleOutlineSheet::ArticleOutlineSheet(QWidget* reader, bool dark, QColor accent,
                                         ArticleOutlineRequest request, ReaderAiDeps deps, AppToast& toast)
    : AiChatSheet(
          reader,
          [&] {
              AiSheetColors colors = AiSheetColors::of(dark);
              colors.accent = accent;
              return colors;
          }(),
          kMinRatio, kMaxRatio, deps, toast)
    , conversation_(new ArticleOutlineConversation(std::move(request), std::move(deps), this))
{
    setObjectName(u"articleOutlineSheet"_s);
    panel()->setObjectName(u"articleOutlineSheetPanel"_s);
    connect(conversation_, &ArticleOutlineConversation::changed, this, &ArticleOutlineSheet::refresh);
    connect(conversation_, &ArticleOutlineConversation::answerGrew, this,
            &ArticleOutlineSheet::showGrowingAnswer);
    connect(conversation_, &ArticleOutlineConversation::scrollToEnd, this,
            [this] { list_->scrollToEndSoon(); });
    connect(deps_.settings, &Notifier::changed, this, &ArticleOutlineSheet::refresh);
    showBody(buildBody());
    refresh();
    QTimer::singleShot(0, this, [this] {
        if (!isClosed())
            conversation_->startIfNeeded();
    });
}

QWidget* ArticleOutlineSheet::buildBody()
{
    const AiSheetColors& palette = colors();
    auto* body = new QWidget();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* header = AiSheetParts::header(
        palette, u"全文 AI 脉络导读"_s, u"设置"_s, [this] { openSettings(); }, [this] { close(); });
    settingsButton_ = header->findChild<QWidget*>(u"aiSheetSettings"_s);
    layout->addWidget(header);
    layout->addWidget(AiSheetParts::divider(palette));
    list_ = new AiSheetList(body);
    layout->addWidget(list_, 1);
    questionDivider_ = AiSheetParts::divider(palette);
    layout->addWidget(questionDivider_);
    question_ =
        AiSheetParts::questionRow(palette, u"向整篇文章继续深入提问..."_s, palette.mark, [this] { ask(); });
    layout->addWidget(question_.row);
    return body;
}

QLineEdit* ArticleOutlineSheet::questionField() const
{
    return question_.row && question_.row->isVisibleTo(this) ? question_.field : nullptr;
}

void ArticleOutlineSheet::ask()
{
    const QString text = question_.field->text();
    if (text.trimmed().isEmpty() || conversation_->streaming() || !conversation_->configured())
        return;
    question_.field->clear();
    question_.field->clearFocus();
    conversation_->sendFollowUp(text);
}

void ArticleOutlineSheet::refresh()
{
    if (isClosed())
        return;
    const AiSheetColors& palette = colors();
    const ArticleOutlineConversation& talk = *conversation_;
    const bool configured = talk.configured();
    QList<QWidget*> items;

    auto* article = new QWidget();
    auto* articleLayout = new QVBoxLayout(article);
    articleLayout->setContentsMargins(0, 0, 0, 0);
    articleLayout->setSpacing(4);
    auto* title = new VaskText(talk.request().title, outlineFont(16, QFont::Bold), palette.text, 2, article);
    title->setObjectName(u"outlineArticleTitle"_s);
    articleLayout->addWidget(title);
    if (!talk.request().author.trimmed().isEmpty())
        articleLayout->addWidget(
            new VaskText(talk.request().author, outlineFont(13), palette.secondary, 1, article));
    QWidget* card = AiSheetParts::barCard(palette, palette.mark, article);
    card->setObjectName(u"outlineArticleCard"_s);
    items.append(card);

    growing_ = nullptr;
    if (!configured) {
        items.append(AiSheetParts::configureCard(
            palette, u"配置 API Key 开启全文深度导读"_s,
            u"一键提炼一句话核心主旨、3 条论证支柱与适读视角。\n支持自带 DeepSeek 或任何 OpenAI 兼容 Key。"_s,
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
            if (!message.content.trimmed().isEmpty() && !talk.streaming()) {
                const bool saved = talk.savedAsNote();
                actions.append({saved ? u"已存入读后记"_s : u"存为读后记"_s,
                                saved ? AiSheetParts::paintCheckIcon : AiSheetParts::paintBookmarkIcon,
                                palette.accent,
                                [this, i] {
                                    const QList<AiShownMessage>& shown = conversation_->messages();
                                    if (i < shown.size())
                                        conversation_->saveAsNote(shown[i].content);
                                },
                                !saved && !talk.savingNote()});
                actions.append({u"复制"_s, AiSheetParts::paintCopyIcon, palette.secondary, [this, i] {
                                    copyMessage(i);
                                }});
            }
            AiAnswerView* view = nullptr;
            items.append(AiSheetParts::answerCard(palette, message.content, actions, &view));
            if (i == messages.size() - 1 && talk.streaming())
                growing_ = view;
        }
        if (talk.streaming())
            items.append(AiSheetParts::busyRow(palette, u"AI 正在梳理整篇脉络骨架..."_s, u"停止"_s,
                                               [this] { conversation_->stop(); }));
        if (talk.error())
            items.append(
                AiSheetParts::errorBox(palette, *talk.error(), [this] { conversation_->executeOutline(); }));
    }
    list_->setItems(items);
    settingsButton_->setVisible(configured);
    const bool asking = configured && !talk.messages().isEmpty();
    question_.row->setVisible(asking);
    questionDivider_->setVisible(asking);
    question_.send->setEnabled(!talk.streaming());
}

void ArticleOutlineSheet::copyMessage(int index)
{
    copyShown(index, u"已复制导读内容"_s, kOutlineCopiedDuration);
}

const QList<AiShownMessage>& ArticleOutlineSheet::shownMessages() const
{
    return conversation_->messages();
}

void ArticleOutlineSheet::settingsClosed()
{
    refresh();
    conversation_->settingsClosed();
}

void ArticleOutlineSheet::close(std::any value)
{
    conversation_->close();
    AiSheetFrame::close(std::move(value));
}
