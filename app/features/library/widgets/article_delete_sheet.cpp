/*
 * Asks how articles should be deleted and returns the choice through a coroutine; the deleting
 * itself is left to the caller. The show functions find a host, create a sheet that opens itself
 * in its constructor, and wait for its answer, with cancel standing in for no answer. For a single
 * article a detached task counts highlights and thoughts meanwhile and hands them to the sheet if
 * it still exists. Both steps share one sheet: a flag selects the texts and buttons, and rebuild
 * replaces the whole content when the flag or the counts change.
 */
#include "app/features/library/widgets/article_delete_sheet.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/vask_sheet_overlay.h"
#include "account/src/ui/vask_text.h"
#include "app/features/library/annotation_store.h"

#include <QPointer>
#include <any>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"ArticleDeleteSheet"_s;

// Counts what a purge loses: highlights that are more than an AI question, their thoughts and
// the article's notes. Any failure leaves the counts unknown.
QCoro::Task<> loadCounts(QPointer<ArticleDeleteSheet> sheet, AnnotationStore& annotationStore,
                         QString articleId)
{
    int highlights = 0;
    int thoughts = 0;
    try {
        QCoro::Task<QList<Highlight>> readingHighlights = annotationStore.highlightsOf(articleId);
        const QList<Highlight> stored = co_await std::move(readingHighlights);
        // A closed sheet wants no more counting.
        if (!sheet)
            co_return;
        QCoro::Task<QList<ArticleNote>> readingNotes = annotationStore.articleNotesOf(articleId);
        const QList<ArticleNote> notes = co_await std::move(readingNotes);
        // An AI question is skipped together with its own notes. Three highlights, one of them an
        // AI question and the others with 2 and 0 notes, plus one article note give 2 highlights
        // and 3 thoughts.
        for (const Highlight& highlight : stored) {
            if (highlight.isAiQueryTrace())
                continue;
            ++highlights;
            thoughts += static_cast<int>(highlight.notes.size());
        }
        thoughts += static_cast<int>(notes.size());
    } catch (...) {
        logCaught(kTag, u"counting what a purge loses failed ("_s + articleId + u")"_s);
        co_return;
    }
    // The sheet may also have gone during the second read, so the pointer is tested again after
    // it.
    if (sheet)
        sheet->setCounts(highlights, thoughts);
}

} // namespace

VaskStyle vaskStyleOf(const AppTheme& theme, const QColor& fill)
{
    const AppThemeRoles& roles = theme.roles();
    VaskStyle style;
    style.dark = roles.dark;
    style.surface = fill;
    style.onSurface = roles.text;
    style.onSurfaceVariant = roles.muted;
    style.primary = roles.accent;
    style.onPrimary = roles.onPrimary;
    style.error = roles.error;
    style.onError = roles.onError;
    // Black at 150 of 255 dims a dark window by about 59%, 138 a light one by about 54%.
    style.barrier = QColor(0, 0, 0, roles.dark ? 150 : 138);
    return style;
}

VaskSheetFrame librarySheetFrame()
{
    // The limits are those of DeleteDecisionSheet, so changing its constants also changes any
    // other sheet placed with this frame.
    return {.centred = false,
            .maxWidth = DeleteDecisionSheet::kMaxWidth,
            .sideMargin = 0,
            .radius = DeleteDecisionSheet::kRadius,
            .maxHeightRatio = DeleteDecisionSheet::kMaxHeightRatio,
            .topInset = 8};
}

// A null context gives null, which the show functions turn into cancel without asking. Without an
// open overlay the window itself is the host.
QWidget* librarySheetHost(QWidget* context)
{
    QWidget* window = context ? context->window() : nullptr;
    if (window == nullptr)
        return nullptr;
    QWidget* host = VaskSheetOverlay::topmost(window);
    return host ? host : window;
}

// Builds no content yet: rebuild calls the pure virtual step functions, which cannot be reached
// while the base is being constructed. Each derived constructor calls rebuild and then open once
// its own fields are set.
DeleteDecisionSheet::DeleteDecisionSheet(QWidget* host, VaskStyle style)
    : VaskSheetHost(host, std::move(style), VaskClosable::Dismissible, librarySheetFrame())
{}

void DeleteDecisionSheet::rebuild()
{
    const Step step = purgeConfirm_ ? purgeStep() : firstStep();
    QList<VaskAction> actions;
    if (purgeConfirm_) {
        // A closing action ends the sheet with the given decision as its answer. The plain
        // callbacks only switch the step, so the sheet stays open and the question is still
        // pending.
        actions = {
            VaskAction::closing(step.confirm, VaskActionStyle::DangerFilled, ArticleDeleteDecision::purge),
            {u"返回"_s, [this](VaskSheetScope&) { leavePurgeConfirm(); }, VaskActionStyle::Secondary}};
    } else {
        actions = {
            VaskAction::closing(step.confirm, VaskActionStyle::DangerFilled, ArticleDeleteDecision::recycle),
            {u"彻底删除…"_s, [this](VaskSheetScope&) { enterPurgeConfirm(); }, VaskActionStyle::Secondary},
            VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary, ArticleDeleteDecision::cancel)};
    }
    const VaskStyle style = this->style();
    VaskSheetContent content{.title = step.title,
                             .subtitle = step.subtitle,
                             .showClose = false,
                             .actions = actions,
                             .contentScrolls = true,
                             .titleMaxLines = 2};
    // Text and style are captured by value because the builder can outlive this function's local
    // step.
    const VaskBodyBuilder body = [text = step.text, style](VaskSheetScope&) -> QWidget* {
        auto* message = new VaskText(text, style.body(), style.onSurfaceVariant);
        message->setObjectName(u"articleDeleteMessage"_s);
        return message;
    };
    setContent(std::move(content), body);
}

void DeleteDecisionSheet::enterPurgeConfirm()
{
    // The flag has to change before rebuild, which reads it to pick the texts and actions.
    purgeConfirm_ = true;
    rebuild();
}

void DeleteDecisionSheet::leavePurgeConfirm()
{
    purgeConfirm_ = false;
    rebuild();
}

ArticleDeleteSheet::ArticleDeleteSheet(QWidget* host, Article article, VaskStyle style)
    : DeleteDecisionSheet(host, std::move(style))
    , article_(std::move(article))
{
    setObjectName(u"articleDeleteSheet"_s);
    panel()->setObjectName(u"articleDeleteSheetPanel"_s);
    // article_ is already initialised here, which the step texts need for the title, and the
    // virtual calls inside rebuild reach this class's own overrides.
    rebuild();
    open();
}

void ArticleDeleteSheet::setCounts(int highlights, int thoughts)
{
    highlightCount_ = highlights;
    thoughtCount_ = thoughts;
    // Only the purge step shows the counts. If they arrive during the first step they are just
    // stored, and enterPurgeConfirm picks them up with its rebuild.
    if (purgeConfirm() && !isClosed())
        rebuild();
}

DeleteDecisionSheet::Step ArticleDeleteSheet::firstStep() const
{
    return {u"删除文章"_s, article_.title,
            u"默认移入回收站：文章、离线图片及划线想法将保留 30 天，期间可随时在「回收站」中恢复；"
            u"也可选择彻底删除，立即清除全部本地数据，无法找回。"_s,
            u"移入回收站"_s};
}

DeleteDecisionSheet::Step ArticleDeleteSheet::purgeStep() const
{
    QString text = u"将永久删除该文章的本地正文与配图，删除后无法找回。"_s;
    // Numbers appear only when both are known and at least one is above zero, so 0 highlights and
    // 1 thought still list both. While counting runs, after it failed, or at 0 and 0 the general
    // sentence stays.
    if (highlightCount_ && thoughtCount_ && (*highlightCount_ > 0 || *thoughtCount_ > 0)) {
        text = u"将永久删除本地正文、配图以及 "_s + QString::number(*highlightCount_) + u" 条划线、"_s +
               QString::number(*thoughtCount_) + u" 条想法，删除后无法找回。"_s;
    }
    return {u"彻底删除"_s, article_.title, text, u"彻底删除"_s};
}

BatchArticleDeleteSheet::BatchArticleDeleteSheet(QWidget* host, int count, VaskStyle style)
    : DeleteDecisionSheet(host, std::move(style))
    , count_(count)
{
    setObjectName(u"batchArticleDeleteSheet"_s);
    panel()->setObjectName(u"batchArticleDeleteSheetPanel"_s);
    rebuild();
    open();
}

DeleteDecisionSheet::Step BatchArticleDeleteSheet::firstStep() const
{
    const QString n = QString::number(count_);
    return {u"批量删除"_s, u"已选择 "_s + n + u" 篇文章"_s,
            u"默认移入回收站：文章、离线图片及划线想法将保留 30 天，期间可随时在「回收站」中恢复；"
            u"也可选择彻底删除，立即清除全部本地数据。"_s,
            u"移入回收站 ("_s + n + u")"_s};
}

// No counting is done for a batch, so the text names the kinds of data lost and gives only the
// number of articles.
DeleteDecisionSheet::Step BatchArticleDeleteSheet::purgeStep() const
{
    const QString n = QString::number(count_);
    return {u"彻底删除"_s, u"已选择 "_s + n + u" 篇文章 · 不可撤销"_s,
            u"将永久删除这 "_s + n +
                u" 篇文章的本地离线正文、配图以及所有划线和深度思考，无法通过回收站或云同步找回。"_s,
            u"彻底删除 ("_s + n + u")"_s};
}

namespace {

QCoro::Task<ArticleDeleteDecision> decisionOf(DeleteDecisionSheet* sheet)
{
    QCoro::Task<std::optional<std::any>> answering = sheet->answer().wait();
    const std::optional<std::any> answer = co_await std::move(answering);
    // The pointer form of any_cast gives null instead of throwing when the answer holds another
    // type. That case and a missing answer both end as cancel, so nothing is deleted without an
    // explicit choice.
    const auto* chosen = answer ? std::any_cast<ArticleDeleteDecision>(&*answer) : nullptr;
    co_return chosen ? *chosen : ArticleDeleteDecision::cancel;
}

// The kit's colours of `context`, unless the caller names a theme or a fill.
VaskStyle sheetStyle(QWidget* context, const ArticleDeleteSheetOptions& options)
{
    VaskStyle style = VaskStyle::of(context);
    // A given fill wins over the theme's surface. With a fill alone, the surrounding style is kept
    // and only its surface changes.
    if (options.themeOverride) {
        QColor fill = options.themeOverride->roles().surface;
        if (options.fillColor)
            fill = *options.fillColor;
        style = vaskStyleOf(*options.themeOverride, fill);
    } else if (options.fillColor) {
        style.surface = *options.fillColor;
    }
    return style;
}

} // namespace

QCoro::Task<ArticleDeleteDecision> showArticleDeleteSheet(QWidget* context, Article article,
                                                          AnnotationStore& annotationStore,
                                                          ArticleDeleteSheetOptions options)
{
    QWidget* host = librarySheetHost(context);
    if (host == nullptr)
        co_return ArticleDeleteDecision::cancel;
    QPointer<ArticleDeleteSheet> sheet = new ArticleDeleteSheet(host, article, sheetStyle(context, options));
    // A QCoro task runs at once up to its first suspension, so the sheet is already being waited
    // on before the counting starts.
    QCoro::Task<ArticleDeleteDecision> deciding = decisionOf(sheet);
    // The counting is not awaited and may still be reading after the user has answered, so the
    // store has to outlive it. The guarded pointer tells it when the sheet is gone.
    startDetached(loadCounts(sheet, annotationStore, article.id), kTag);
    const ArticleDeleteDecision decision = co_await std::move(deciding);
    co_return decision;
}

QCoro::Task<ArticleDeleteDecision> showBatchArticleDeleteSheet(QWidget* context, int count,
                                                               ArticleDeleteSheetOptions options)
{
    QWidget* host = librarySheetHost(context);
    if (host == nullptr)
        co_return ArticleDeleteDecision::cancel;
    // A plain pointer is enough here: decisionOf uses the sheet only before it first suspends.
    auto* sheet = new BatchArticleDeleteSheet(host, count, sheetStyle(context, options));
    QCoro::Task<ArticleDeleteDecision> deciding = decisionOf(sheet);
    const ArticleDeleteDecision decision = co_await std::move(deciding);
    co_return decision;
}
