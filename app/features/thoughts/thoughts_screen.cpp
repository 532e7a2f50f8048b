/*
 * Shows the user's thoughts on articles in a list and carries out what a click asks for: opening
 * the reader, editing or deleting. clickAt turns a point into a hit and starts a detached
 * coroutine with an id; the coroutine looks the item up, asks the user where needed and hands a
 * write to the annotation editor. A write that succeeds ends in refresh, which marks the badge as
 * seen and loads the items again. reload feeds showItems, and syncBody picks the spinner, the
 * empty view or the list from the model and loads_.
 */
#include "app/features/thoughts/thoughts_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/notifier.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_menu_row.h"
#include "account/src/utils/clock.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/annotation_store.h"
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

// Offers the two ways of deleting in a sheet; the chosen row closes it with its value, which
// becomes the result. remove() takes an empty result as no deletion.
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

const QString kDeleteFailedText = u"删除失败，请重试"_s;

} // namespace

ThoughtsScreen::ThoughtsScreen(ThoughtsScreenServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    // Checked up front because later code uses these without a test. badge and openReader may be
    // absent and are tested where they are used.
    if (!services_.repository || !services_.annotationStore || !services_.annotations ||
        !services_.database || !services_.theme || !services_.clock || !services_.toast)
        throw std::invalid_argument("ThoughtsScreen needs its repository, annotation store and editor, "
                                    "database, theme, clock and toast");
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
    // Must stay the first page: syncBody reaches the spinner as widget(0).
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
    // Mouse events of an item view arrive at its viewport, and clickAt needs viewport coordinates
    // for indexAt.
    list_->viewport()->installEventFilter(new LeftClickForwarder([this](QPoint at) { clickAt(at); }, this));
    list_->viewport()->setAutoFillBackground(false);
    body_->addWidget(list_);
    column->addWidget(body_, 1);

    connect(switch_, &ThoughtsViewSwitch::viewChosen, this,
            [this](ThoughtsView view) { model_->setView(view); });
    connect(services_.theme, &Notifier::changed, this, &ThoughtsScreen::applyTheme);
    // Reloads only for changes a sync pulled in; the edits made on this screen call refresh()
    // themselves once they succeed.
    pulledRows_.emplace(services_.repository->store(), [this](const LibraryChange& change) {
        if (change.pulledBySync)
            startDetached(reload(), kThoughtsTag);
    });
    applyTheme();
    syncBody();
    // A QCoro task runs at once up to its first real wait, so the spinner is chosen before the
    // constructor returns.
    startDetached(reload(), kThoughtsTag);
}

// Moves the badge's last-seen time to now first, so that what was just written here or in the
// reader is not counted as new.
void ThoughtsScreen::refresh()
{
    if (services_.badge)
        services_.badge->markSeen();
    startDetached(reload(), kThoughtsTag);
}

// loads_ is a counter and not a flag because loads can overlap, for example when a sync arrives
// during a refresh; one finishing must not hide that another still runs. Each successful load
// replaces the list, so the last to finish wins.
QCoro::Task<> ThoughtsScreen::reload()
{
    ++loads_;
    syncBody();
    try {
        QCoro::Task<QList<ThoughtItem>> loading =
            loadThoughtItems(*services_.repository, *services_.database);
        QList<ThoughtItem> items = co_await boundTo(this, std::move(loading));
        // Comes before showItems, whose syncBody would otherwise still count this load and keep
        // the spinner up for an empty result.
        --loads_;
        showItems(std::move(items));
    } catch (const OwnerGone&) {
        // The screen no longer exists here, so its members, loads_ included, must not be touched.
        throw;
    } catch (const std::exception&) {
        // The list keeps the items of the last good load. If there are none, syncBody goes from
        // the spinner to the empty view, unless another load is running.
        --loads_;
        logCaught(kThoughtsTag, u"fetch items failed: "_s, {.level = LogLevel::Warn});
        syncBody();
    }
}

QWidget* ThoughtsScreen::shownBody() const
{
    return body_->currentWidget();
}

void ThoughtsScreen::showItems(QList<ThoughtItem> items)
{
    // Cached heights are found by kind, id and width only, so an edited thought would keep its old
    // height if the reset laid the rows out first.
    delegate_->forgetHeights();
    model_->setItems(std::move(items));
    appBar_->setSubtitle(QString::number(model_->items().size()) + u" 条划线与札记"_s);
    syncBody();
}

void ThoughtsScreen::syncBody()
{
    const bool empty = model_->items().isEmpty();
    switchRow_->setVisible(!empty);
    // The spinner is only for a screen with nothing to show; a reload over a filled list leaves
    // the list in place.
    if (empty && loads_ > 0)
        body_->setCurrentWidget(body_->widget(0));
    else if (empty)
        body_->setCurrentWidget(empty_);
    else
        body_->setCurrentWidget(list_);
}

void ThoughtsScreen::toast(const QString& text)
{
    services_.toast(this, text);
}

// Returns a copy, as callers may keep it over a wait during which a reload replaces the model's
// items. Empty when the id is not among the loaded items.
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
    // visualRect moves with scrolling, so the subtraction gives the point in the row's own
    // coordinates, as hitAt expects.
    switch (ThoughtsCardDelegate::hitAt(row, item, rect.width(), point - rect.topLeft())) {
    case ThoughtsHit::None:
        return;
    case ThoughtsHit::ToggleGroup:
        // Rebuilds the rows, which leaves the row reference above dangling; nothing may use it
        // afterwards.
        model_->toggleGroup(item.article.id);
        return;
    case ThoughtsHit::OpenArticle:
        // The coroutines take their id by value: item is a reference into the model, which a
        // reload can replace while they wait.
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
        // The loop must not go on after the wait, because a reload may have replaced the list it
        // runs over.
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
    // The reader may have changed highlights and notes, so the list is loaded again when its task
    // ends.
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
    // Blank text counts as cancelling, so a thought cannot be emptied here; remove() does that.
    // Other text is stored without its outer spaces.
    if (!typed || typed->trimmed().isEmpty())
        co_return;
    QCoro::Task<> writing = writeThought(item, typed->trimmed());
    co_await std::move(writing);
}

// The part common to the edits of this screen; callers add their doneText and either failureText
// or userFacingPrefix before moving it on.
AnnotationEdit ThoughtsScreen::annotationEdit(const QString& operation, const QString& subject)
{
    return {.site = {.owner = this,
                     .logTag = kThoughtsTag,
                     .toast =
                         [this](const QString& text) {
                             toast(text);
                         }},
            .operation = operation,
            .subject = subject};
}

// item.id names an article note or a highlight depending on isArticleNote, so the two kinds go to
// different calls of the annotation editor.
QCoro::Task<> ThoughtsScreen::writeThought(ThoughtItem item, QString text)
{
    AnnotationEdit edit = annotationEdit(u"save thought"_s, item.id);
    // What the error says when it is meant for the user.
    edit.userFacingPrefix = u"保存失败: "_s;
    if (item.isArticleNote) {
        edit.doneText = u"已更新想法"_s;
        QCoro::Task<bool> updating = services_.annotations->updateArticleNote(item.id, text, std::move(edit));
        if (co_await boundTo(this, std::move(updating)))
            refresh();
        co_return;
    }
    edit.doneText = item.hasThought() ? u"已更新想法"_s : u"已记入想法"_s;
    // The last thought takes the text; a highlight without one gets it as its first.
    auto change = [text, clock = services_.clock, annotationStore = services_.annotationStore](
                      const Highlight& found) -> std::optional<Highlight> {
        // The change works on the highlight handed in, not on the listed item, so its other notes
        // stay: [a, b] with the text c becomes [a, c]. The captures are copies and leave out this,
        // so the change does not touch the screen.
        const QDateTime now = clock->now();
        QList<HighlightNote> notes = found.notes;
        if (!notes.isEmpty())
            notes.last() = notes.last().copyWith(text, now);
        else
            notes.append({.id = annotationStore->newHighlightNoteId(), .content = text, .createdAt = now});
        return found.copyWith({.updatedAt = now, .notes = notes});
    };
    QCoro::Task<std::optional<Highlight>> changing =
        services_.annotations->changeHighlight(item.article.id, item.id, std::move(change), std::move(edit));
    const std::optional<Highlight> stored = co_await boundTo(this, std::move(changing));
    if (stored)
        refresh();
}

// What is asked depends on the item: an article note is confirmed in deleteArticleNote, a
// highlight with a thought offers two ways of deleting, and a bare highlight gets a plain
// confirmation.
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
        // A sheet closed without a choice gives an empty optional, which equals neither value, so
        // nothing is deleted.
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
    AnnotationEdit edit = annotationEdit(u"delete note"_s, item.id);
    edit.failureText = kDeleteFailedText;
    edit.doneText = u"已删除想法"_s;
    QCoro::Task<bool> deleting = services_.annotations->deleteArticleNote(item.id, std::move(edit));
    if (co_await boundTo(this, std::move(deleting)))
        refresh();
}

// Asks nothing itself, so the caller must have asked the user already, as both branches in
// remove() do.
QCoro::Task<> ThoughtsScreen::deleteHighlight(ThoughtItem item)
{
    AnnotationEdit edit = annotationEdit(u"delete highlight"_s, item.id);
    edit.failureText = kDeleteFailedText;
    edit.doneText = item.hasThought() ? u"已删除划线与想法"_s : u"已删除划线"_s;
    QCoro::Task<bool> deleting = services_.annotations->removeHighlight(item.id, std::move(edit));
    if (co_await boundTo(this, std::move(deleting)))
        refresh();
}

// Keeps the highlight and replaces its notes with an empty list, so all its thoughts go, not only
// the last one, which is the one an edit changes.
QCoro::Task<> ThoughtsScreen::clearThoughts(ThoughtItem item)
{
    AnnotationEdit edit = annotationEdit(u"clear thoughts"_s, item.id);
    edit.failureText = kDeleteFailedText;
    edit.doneText = u"已清除想法"_s;
    auto change = [clock = services_.clock](const Highlight& found) -> std::optional<Highlight> {
        return found.copyWith({.updatedAt = clock->now(), .notes = QList<HighlightNote>{}});
    };
    QCoro::Task<std::optional<Highlight>> changing =
        services_.annotations->changeHighlight(item.article.id, item.id, std::move(change), std::move(edit));
    const std::optional<Highlight> stored = co_await boundTo(this, std::move(changing));
    if (stored)
        refresh();
}

// The delegate reads the current theme each time it paints, so a repaint is enough. Its fonts do
// not depend on the theme, so the cached heights stay valid.
void ThoughtsScreen::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    spinner_->setColor(colors.accent);
    list_->viewport()->update();
}
