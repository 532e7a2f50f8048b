/*
 * Keeps a sheet's widgets in step with a conversation object. follow() stores the conversation,
 * builds the body once and fills it; from then on a change makes the whole list again in
 * refresh(), while a growing answer goes the short way through showGrowingAnswer() into the one
 * view that is still streaming. Questions travel back through ask(). follow() has to come first,
 * because refresh() and ask() use the conversation and the widgets it sets up.
 */
#include "app/features/reader/ai/ai_chat_sheet.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/ui/hover_button.h"
#include "app/features/settings/ai_settings_sheet.h"
#include "app/features/settings/settings_controller.h"
#include "app/ui/app_toast.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

AiChatSheet::AiChatSheet(QWidget* host, AiSheetColors colors, double minRatio, AiChatTexts texts,
                         ReaderAiDeps deps, AppToast& toast)
    : AiSheetFrame(host, std::move(colors), minRatio, kMaxRatio)
    , deps_(std::move(deps))
    , toast_(toast)
    , texts_(std::move(texts))
{}

QCoro::Task<> AiChatSheet::showUntilClosed(AiChatSheet* opened)
{
    // The task is taken into a local before the wait, so nothing after the await touches the
    // sheet, which may be gone by then.
    QPointer<AiChatSheet> sheet = opened;
    QCoro::Task<std::optional<std::any>> answering = sheet->answer().wait();
    co_await std::move(answering);
}

void AiChatSheet::follow(AiSheetConversation* conversation)
{
    talk_ = conversation;
    connect(talk_, &AiSheetConversation::changed, this, &AiChatSheet::refresh);
    connect(talk_, &AiSheetConversation::answerGrew, this, &AiChatSheet::showGrowingAnswer);
    connect(talk_, &AiSheetConversation::scrollToEnd, this, [this] { list_->scrollToEndSoon(); });
    // A key saved elsewhere shows the conversation area; it starts nothing.
    connect(deps_.settings, &Notifier::changed, this, &AiChatSheet::refresh);
    // The body comes before the first refresh(), which writes to the list, the settings button and
    // the question row made in buildBody().
    showBody(buildBody());
    refresh();
    // A zero timer fires once control is back in the event loop. The sheet may have been closed in
    // between, hence the check.
    QTimer::singleShot(0, this, [this] {
        if (!isClosed())
            talk_->startIfNeeded();
    });
}

QWidget* AiChatSheet::buildBody()
{
    const AiSheetColors& palette = colors();
    auto* body = new QWidget();
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* header = AiSheetParts::header(
        palette, texts_.title, texts_.settingsTooltip, [this] { openSettings(); }, [this] { close(); });
    // header() hands back a plain widget, so the button is found by its object name. The name must
    // stay the same in both places, since refresh() uses the pointer unchecked.
    settingsButton_ = header->findChild<QWidget*>(u"aiSheetSettings"_s);
    layout->addWidget(header);
    layout->addWidget(AiSheetParts::divider(palette));
    list_ = new AiSheetList(body);
    layout->addWidget(list_, 1);
    questionDivider_ = AiSheetParts::divider(palette);
    layout->addWidget(questionDivider_);
    question_ = AiSheetParts::questionRow(palette, texts_.questionHint, palette.mark, [this] { ask(); });
    layout->addWidget(question_.row);
    return body;
}

QLineEdit* AiChatSheet::questionField() const
{
    // isVisibleTo() ignores whether the sheet itself is on screen and tells just whether the row
    // was hidden inside it.
    return question_.row && question_.row->isVisibleTo(this) ? question_.field : nullptr;
}

void AiChatSheet::ask()
{
    const QString text = question_.field->text();
    // Return in the field arrives here even while the send button is disabled, so a running answer
    // has to be ruled out again.
    if (text.trimmed().isEmpty() || talk_->answering() || !talk_->configured())
        return;
    question_.field->clear();
    question_.field->clearFocus();
    talk_->sendFollowUp(text);
}

void AiChatSheet::refresh()
{
    if (isClosed())
        return;
    const AiSheetColors& palette = colors();
    const bool isConfigured = talk_->configured();
    QList<QWidget*> items{leadCard()};

    // Replaced views are deleted later, not at once, so the pointer is cleared by hand or new text
    // could still go to an old view.
    growing_ = nullptr;
    if (!isConfigured) {
        items.append(AiSheetParts::configureCard(palette, texts_.configureTitle, texts_.configureText,
                                                 [this] { openSettings(); }));
    } else {
        const QList<AiShownMessage>& messages = talk_->messages();
        const bool streaming = talk_->answering();
        for (int i = 0; i < messages.size(); ++i) {
            const AiShownMessage& message = messages[i];
            if (message.role == AiRole::User) {
                QColor tint = palette.mark;
                tint.setAlphaF(0.18f);
                items.append(AiSheetParts::userBubble(palette, message.content, tint));
                continue;
            }
            QList<AiCardAction> actions;
            // No answer has actions while one is streaming, the earlier ones included.
            if (!message.content.trimmed().isEmpty() && !streaming)
                actions = answerActions(i);
            AiAnswerView* view = nullptr;
            items.append(AiSheetParts::answerCard(palette, message.content, actions, &view));
            // With a question at 0 and its answer streaming at 1, the view of message 1 is the one
            // that grows.
            if (i == messages.size() - 1 && streaming)
                growing_ = view;
        }
        items.append(trailingRows());
    }
    list_->setItems(items);
    settingsButton_->setVisible(isConfigured);
    const bool asking = isConfigured && !talk_->messages().isEmpty();
    question_.row->setVisible(asking);
    questionDivider_->setVisible(asking);
    question_.send->setEnabled(!talk_->answering());
}

QList<QWidget*> AiChatSheet::progressRows(const std::optional<QString>& error, std::function<void()> stop,
                                          std::function<void()> retry)
{
    QList<QWidget*> rows;
    if (talk_->answering())
        rows.append(AiSheetParts::busyRow(colors(), texts_.busyText, texts_.stopLabel, std::move(stop)));
    if (error)
        rows.append(AiSheetParts::errorBox(colors(), *error, std::move(retry)));
    return rows;
}

void AiChatSheet::openSettings()
{
    startDetached(runSettings(), u"AiSheet"_s);
}

QCoro::Task<> AiChatSheet::runSettings()
{
    QCoro::Task<> showing = AiSettingsSheet::show(this, *deps_.settings, *deps_.ai);
    co_await boundTo(this, std::move(showing));
    // The sheet can close while the settings are open; then neither the list nor the conversation
    // is touched.
    if (isClosed())
        co_return;
    refresh();
    talk_->settingsClosed();
}

void AiChatSheet::close(std::any value)
{
    // There is no conversation before follow(), and a sheet may be closed that early.
    if (talk_)
        talk_->close();
    AiSheetFrame::close(std::move(value));
}

void AiChatSheet::showGrowingAnswer()
{
    const QList<AiShownMessage>& messages = talk_->messages();
    if (growing_ && !messages.isEmpty())
        growing_->setMarkdown(messages.last().content);
}

void AiChatSheet::copyShown(int index, const QString& toastText, std::chrono::milliseconds duration)
{
    const QList<AiShownMessage>& messages = talk_->messages();
    // An index outside the present messages does nothing and shows no toast.
    if (index < 0 || index >= messages.size())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(messages[index].content);
    toast_.show(this, toastText, {.duration = duration, .icon = {}});
}
