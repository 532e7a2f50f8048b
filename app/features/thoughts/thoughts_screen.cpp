#include "app/features/thoughts/thoughts_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/notifier.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_menu_row.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/user_facing_error.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/thoughts/thoughts_badge.h"
#include "app/features/thoughts/thoughts_card_delegate.h"
#include "app/features/thoughts/thoughts_view_switch.h"
#include "app/ui/confirm_dialog.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/left_click_forwarder.h"
#include "app/ui/note_input_sheet.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/screen_app_bar.h"
#include "app/ui/touch_flick.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kThoughtsTag = u"ThoughtsScreen"_s;

enum class HighlightDeletion { ThoughtsOnly, Whole };

QCoro::Task<std::optional<HighlightDeletion>> askHighlightDeletion(QWidget* context)
{
    VaskBodyBuilder body = [](VaskSheetScope& sheet) -> QWidget* {
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new VaskMenuRow({}, u"仅删除想法（保留原文划线）"_s, std::nullopt,
                                          [&sheet] { sheet.close(HighlightDeletion::ThoughtsOnly); }));
        column->addWidget(new VaskMenuRow(
            {}, u"删除整条划线及想法"_s, std::nullopt, [&sheet] { sheet.close(HighlightDeletion::Whole); },
            true));
        return rows;
    };
    VaskSheetOptions options{.showClose = false};
    QCoro::Task<std::optional<HighlightDeletion>> asking =
        showVaskSheet<HighlightDeletion>(context, std::move(body), std::move(options));
    co_return co_await std::move(asking);
}

// The text of a failed save: what the error says when it is meant for the user.
QString saveFailureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& userFacing) {
        return u"保存失败: "_s + userFacing.message();
    } catch (...) {
        return u"保存失败，请重试"_s;
    }
}

} // namespace

ThoughtsScreen::ThoughtsScreen(ThoughtsScreenServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    if (!services_.repository || !services_.database || !services_.theme || !services_.clock ||
        !services_.toast)
        throw std::invalid_argument("ThoughtsScreen needs its repository, database, theme, clock and toast");
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, WidgetRole::page);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new ScreenAppBar(*services_.theme, u"思考"_s, this);
    appBar_->setSubtitle(u"0 条划线与札记"_s);
    appBar_->setOnBack(services_.onBack);
    column->addWidget(appBar_);

    switchRow_ = new QWidget(this);
    auto* switchLayout = new QHBoxLayout(switchRow_);
    switchLayout->setContentsMargins(ThoughtsCardDelegate::kSideMargin, 4, ThoughtsCardDelegate::kSideMargin,
                                     8);
    switch_ = new ThoughtsViewSwitch(*services_.theme, switchRow_);
    switchLayout->addWidget(switch_);
    column->addWidget(switchRow_);

    body_ = new QStackedWidget(this);
    auto* spinnerBox = new QWidget(body_);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinner_ = new ProgressSpinner(28, 2.5, spinnerBox);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    body_->addWidget(spinnerBox);
    empty_ = new EmptyStateView(*services_.theme, LineIcon::Lightbulb, u"暂无思考沉淀"_s,
                                u"精读文章时长按划线，或者写下你的全篇札记。\n你的所有思考将在这里凝聚。"_s,
                                body_);
    body_->addWidget(empty_);
    model_ = new ThoughtsListModel(this);
    list_ = new QListView(body_);
    enableTouchFlick(list_);
    delegate_ = new ThoughtsCardDelegate(*services_.theme, list_);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    // Heights are measured a batch at a time, so a long list opens without measuring every card.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(60);
    list_->setMouseTracking(true);
    list_->viewport()->installEventFilter(new LeftClickForwarder([this](QPoint at) { clickAt(at); }, this));
    list_->viewport()->setAutoFillBackground(false);
    body_->addWidget(list_);
    column->addWidget(body_, 1);

    connect(switch_, &ThoughtsViewSwitch::viewChosen, this,
            [this](ThoughtsView view) { model_->setView(view); });
    connect(services_.theme, &Notifier::changed, this, &ThoughtsScreen::applyTheme);
    if (services_.sync && services_.sync->notifier)
        connect(services_.sync->notifier, &Notifier::changed, this, &ThoughtsScreen::onSyncChanged);
    applyTheme();
    syncBody();
    startDetached(reload(), kThoughtsTag);
}

void ThoughtsScreen::refresh()
{
    if (services_.badge)
        services_.badge->markSeen();
    startDetached(reload(), kThoughtsTag);
}

QCoro::Task<> ThoughtsScreen::reload()
{
    ++loads_;
    syncBody();
    try {
        QCoro::Task<QList<ThoughtItem>> loading =
            loadThoughtItems(*services_.repository, *services_.database);
        QList<ThoughtItem> items = co_await boundTo(this, std::move(loading));
        --loads_;
        showItems(std::move(items));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& error) {
        --loads_;
        UnifiedLog::warn(kThoughtsTag, u"fetch items failed: "_s + QString::fromUtf8(error.what()));
        syncBody();
    }
}

QWidget* ThoughtsScreen::shownBody() const
{
    return body_->currentWidget();
}

void ThoughtsScreen::showItems(QList<ThoughtItem> items)
{
    delegate_->forgetHeights();
    model_->setItems(std::move(items));
    appBar_->setSubtitle(QString::number(model_->items().size()) + u" 条划线与札记"_s);
    syncBody();
}

void ThoughtsScreen::syncBody()
{
    const bool empty = model_->items().isEmpty();
    switchRow_->setVisible(!empty);
    if (empty && loads_ > 0)
        body_->setCurrentWidget(body_->widget(0));
    else if (empty)
        body_->setCurrentWidget(empty_);
    else
        body_->setCurrentWidget(list_);
}

void ThoughtsScreen::onSyncChanged()
{
    const ReaderSyncStatus status = services_.sync->status ? services_.sync->status() : ReaderSyncStatus{};
    if (status.ok && status.pulled > 0)
        startDetached(reload(), kThoughtsTag);
}

void ThoughtsScreen::toast(const QString& text)
{
    services_.toast(this, text);
}

std::optional<ThoughtItem> ThoughtsScreen::itemById(const QString& id) const
{
    for (const ThoughtItem& item : model_->items()) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

void ThoughtsScreen::clickAt(QPoint point)
{
    const QModelIndex index = list_->indexAt(point);
    if (!index.isValid())
        return;
    const ThoughtsRow& row = model_->rowAt(index.row());
    const ThoughtItem& item = model_->itemOf(row);
    const QRect rect = list_->visualRect(index);
    switch (ThoughtsCardDelegate::hitAt(row, item, rect.width(), point - rect.topLeft())) {
    case ThoughtsHit::None:
        return;
    case ThoughtsHit::ToggleGroup:
        model_->toggleGroup(item.article.id);
        return;
    case ThoughtsHit::OpenArticle:
        startDetached(openArticle(item.article.id), kThoughtsTag);
        return;
    case ThoughtsHit::OpenAtAnchor:
        startDetached(openAt(item.id), kThoughtsTag);
        return;
    case ThoughtsHit::Edit:
        startDetached(edit(item.id), kThoughtsTag);
        return;
    case ThoughtsHit::Delete:
        startDetached(remove(item.id), kThoughtsTag);
        return;
    }
}

QCoro::Task<> ThoughtsScreen::openAt(QString itemId)
{
    const std::optional<ThoughtItem> item = itemById(itemId);
    if (!item)
        co_return;
    QCoro::Task<> opening = openReader(item->article, item->anchor);
    co_await std::move(opening);
}

QCoro::Task<> ThoughtsScreen::openArticle(QString articleId)
{
    for (const ThoughtItem& item : model_->items()) {
        if (item.article.id != articleId)
            continue;
        QCoro::Task<> opening = openReader(item.article, std::nullopt);
        co_await std::move(opening);
        co_return;
    }
}

QCoro::Task<> ThoughtsScreen::openReader(Article article, std::optional<double> anchor)
{
    nlohmann::ordered_json input{{"id", article.id.toStdString()}, {"source", "thoughts"}};
    if (anchor)
        input["anchorPercent"] = *anchor;
    UnifiedLog::behavior(u"article_open"_s, {.input = std::move(input)});
    if (!services_.openReader) {
        toast(u"阅读器尚未就绪"_s);
        co_return;
    }
    QCoro::Task<> reading = services_.openReader(this, std::move(article), anchor);
    co_await boundTo(this, std::move(reading));
    refresh();
}

QCoro::Task<> ThoughtsScreen::edit(QString itemId)
{
    const std::optional<ThoughtItem> found = itemById(itemId);
    if (!found)
        co_return;
    const ThoughtItem item = *found;
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    NoteInputRequest request{
        .quote = item.isArticleNote ? u"《"_s + item.article.title + u"》"_s : item.quote.value_or(QString()),
        .accent = colors.accent,
        .background = colors.surface,
        .ink = colors.text,
        .initialText = item.thought.value_or(QString()),
        .confirmLabel = u"保存"_s,
    };
    QCoro::Task<std::optional<QString>> asking = showNoteInputSheet(this, std::move(request));
    const std::optional<QString> typed = co_await boundTo(this, std::move(asking));
    if (!typed || typed->trimmed().isEmpty())
        co_return;
    QCoro::Task<> writing = writeThought(item, typed->trimmed());
    co_await std::move(writing);
}

QCoro::Task<> ThoughtsScreen::writeThought(ThoughtItem item, QString text)
{
    ArticleRepository& repository = *services_.repository;
    try {
        if (item.isArticleNote) {
            QCoro::Task<> updating = repository.updateArticleNote(item.id, text);
            co_await boundTo(this, std::move(updating));
            toast(u"已更新想法"_s);
            refresh();
            co_return;
        }
        QCoro::Task<QList<Highlight>> reading = repository.highlightsOf(item.article.id);
        const QList<Highlight> highlights = co_await boundTo(this, std::move(reading));
        const auto found = std::find_if(highlights.begin(), highlights.end(),
                                        [&](const Highlight& highlight) { return highlight.id == item.id; });
        if (found == highlights.end())
            co_return;
        const QDateTime now = services_.clock->now();
        QList<HighlightNote> notes = found->notes;
        if (!notes.isEmpty())
            notes.last() = notes.last().copyWith(text, now);
        else
            notes.append({.id = repository.newHighlightNoteId(), .content = text, .createdAt = now});
        Highlight changed = found->copyWith({.updatedAt = now, .notes = notes});
        QCoro::Task<std::optional<Highlight>> updating = repository.updateHighlight(std::move(changed));
        co_await boundTo(this, std::move(updating));
        toast(item.hasThought() ? u"已更新想法"_s : u"已记入想法"_s);
        refresh();
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& error) {
        UnifiedLog::error(kThoughtsTag, u"save thought failed ("_s + item.id + u")"_s, LogError::from(error));
        toast(saveFailureText(std::current_exception()));
    }
}

QCoro::Task<> ThoughtsScreen::remove(QString itemId)
{
    const std::optional<ThoughtItem> found = itemById(itemId);
    if (!found)
        co_return;
    const ThoughtItem item = *found;
    if (item.isArticleNote) {
        QCoro::Task<> deleting = deleteArticleNote(item);
        co_await std::move(deleting);
    } else if (item.hasThought()) {
        QCoro::Task<std::optional<HighlightDeletion>> asking = askHighlightDeletion(this);
        const std::optional<HighlightDeletion> choice = co_await boundTo(this, std::move(asking));
        if (choice == HighlightDeletion::ThoughtsOnly) {
            QCoro::Task<> clearing = clearThoughts(item);
            co_await std::move(clearing);
        } else if (choice == HighlightDeletion::Whole) {
            QCoro::Task<> deleting = deleteHighlight(item);
            co_await std::move(deleting);
        }
    } else {
        QCoro::Task<bool> asking = confirmDestructiveAction(this, u"删除划线"_s, u"确定要删除这条划线吗？"_s);
        const bool confirmed = co_await boundTo(this, std::move(asking));
        if (confirmed) {
            QCoro::Task<> deleting = deleteHighlight(item);
            co_await std::move(deleting);
        }
    }
}

QCoro::Task<> ThoughtsScreen::deleteArticleNote(ThoughtItem item)
{
    QCoro::Task<bool> asking = confirmDestructiveAction(this, u"删除想法"_s, u"确定要删除这条想法吗？"_s);
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed)
        co_return;
    try {
        QCoro::Task<> deleting = services_.repository->deleteArticleNote(item.id);
        co_await boundTo(this, std::move(deleting));
        toast(u"已删除想法"_s);
        refresh();
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& error) {
        UnifiedLog::error(kThoughtsTag, u"delete note failed ("_s + item.id + u")"_s, LogError::from(error));
        toast(u"删除失败，请重试"_s);
    }
}

QCoro::Task<> ThoughtsScreen::deleteHighlight(ThoughtItem item)
{
    try {
        QCoro::Task<> deleting = services_.repository->removeHighlight(item.id);
        co_await boundTo(this, std::move(deleting));
        toast(item.hasThought() ? u"已删除划线与想法"_s : u"已删除划线"_s);
        refresh();
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& error) {
        UnifiedLog::error(kThoughtsTag, u"delete highlight failed ("_s + item.id + u")"_s,
                          LogError::from(error));
        toast(u"删除失败，请重试"_s);
    }
}

QCoro::Task<> ThoughtsScreen::clearThoughts(ThoughtItem item)
{
    ArticleRepository& repository = *services_.repository;
    try {
        QCoro::Task<QList<Highlight>> reading = repository.highlightsOf(item.article.id);
        const QList<Highlight> highlights = co_await boundTo(this, std::move(reading));
        const auto found = std::find_if(highlights.begin(), highlights.end(),
                                        [&](const Highlight& highlight) { return highlight.id == item.id; });
        if (found == highlights.end())
            co_return;
        Highlight cleared =
            found->copyWith({.updatedAt = services_.clock->now(), .notes = QList<HighlightNote>{}});
        QCoro::Task<std::optional<Highlight>> updating = repository.updateHighlight(std::move(cleared));
        co_await boundTo(this, std::move(updating));
        toast(u"已清除想法"_s);
        refresh();
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& error) {
        UnifiedLog::error(kThoughtsTag, u"clear thoughts failed ("_s + item.id + u")"_s,
                          LogError::from(error));
        toast(u"删除失败，请重试"_s);
    }
}

void ThoughtsScreen::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    spinner_->setColor(colors.accent);
    list_->viewport()->update();
}
