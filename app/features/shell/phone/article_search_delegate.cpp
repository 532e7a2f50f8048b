/*
 * Drives the search from typed text to a history list or a result list. Each switch between the
 * two views goes through enterBody(), which drops the old view's data and starts one load; edits
 * within the results restart a debounce timer instead. Loads are coroutines that remember the
 * generation they started in and discard their answer when the counter has moved on. Listeners are
 * told through one signal and read the state back from the getters.
 */
#include "app/features/shell/phone/article_search_delegate.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/library_search.h"
#include "app/features/library/search_history_manager.h"
#include "app/features/library/widgets/add_article_sheet.h"
#include "app/ui/app_toast.h"
#include "app/ui/confirm_dialog.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kSearchTag = u"ArticleSearch"_s;

} // namespace

// Returns a copy so the check can run inside the constructor's initializer list, before
// enterBody() uses any service. The two function slots are not checked, because the code calling
// them handles an empty one.
ArticleSearchDeps ArticleSearchDeps::checked() const
{
    if (!repository || !search || !history || !clock || !theme || !toast)
        throw std::invalid_argument(
            "the article search needs its repository, search, history, clock, theme and toast");
    return *this;
}

ArticleSearchDelegate::ArticleSearchDelegate(ArticleSearchDeps deps, QObject* parent)
    : QObject(parent)
    , deps_(deps.checked())
{
    enterBody();
}

ArticleSearchDelegate::~ArticleSearchDelegate() = default;

ArticleSearchDelegate::Body ArticleSearchDelegate::body() const
{
    // Spaces alone count as blank while typing, so they keep the history up; once submitted, even
    // a blank query shows the results view.
    return submitted_ || !trimmedQuery().isEmpty() ? Body::results : Body::history;
}

void ArticleSearchDelegate::setQuery(const QString& text)
{
    if (text == query_ && !submitted_)
        return;
    const Body before = body();
    const bool textChanged = text != query_;
    query_ = text;
    submitted_ = false;
    // Typing "a" into a blank field changes the view and searches at once; going on to "ab" stays
    // in the results and waits for the timer. Editing after a submit keeps the view, unless the
    // new text is blank.
    if (body() != before)
        enterBody();
    else if (body() == Body::results && textChanged)
        debounce_ = deps_.clock->startTimer(kDebounce, [this] { startSearch(); });
    Q_EMIT changed();
}

void ArticleSearchDelegate::submit()
{
    recordQuery();
    submitted_ = true;
    // The submitted results are a view of their own: it searches at once.
    enterBody();
    Q_EMIT changed();
}

void ArticleSearchDelegate::pick(const QString& keyword)
{
    // Set directly and not through setQuery(), which would enter the results once before submit()
    // enters them again.
    query_ = keyword;
    submit();
}

void ArticleSearchDelegate::enterBody()
{
    // A pending debounce belongs to the old view and must not start a search in the new one.
    // Bumping both generations makes loads still in flight drop their answers, and the new results
    // version tells the page its list is gone.
    debounce_.reset();
    ++searchGeneration_;
    ++historyGeneration_;
    results_.reset();
    ++resultsVersion_;
    searching_ = false;
    failed_ = false;
    historyLoaded_ = false;
    history_.clear();
    if (body() == Body::results)
        startSearch();
    else
        startDetached(loadHistory(historyGeneration_), kSearchTag);
}

void ArticleSearchDelegate::startSearch()
{
    const quint64 generation = ++searchGeneration_;
    ++searchesStarted_;
    // Set before the coroutine is called: a blank query never suspends, so runSearch() finishes
    // inside the next call and clears this flag there.
    searching_ = true;
    startDetached(runSearch(generation, trimmedQuery()), kSearchTag);
}

QCoro::Task<> ArticleSearchDelegate::runSearch(quint64 generation, QString trimmed)
{
    QList<ArticleSearchResult> found;
    bool failed = false;
    ++searchesRunning_;
    if (!trimmed.isEmpty()) {
        try {
            QCoro::Task<QList<ArticleSearchResult>> searching =
                deps_.searchArticles ? deps_.searchArticles(trimmed) : deps_.search->search(trimmed);
            found = co_await boundTo(this, std::move(searching));
        } catch (const std::exception&) {
            logCaught(kSearchTag, u"search load failed ("_s + trimmed + u"): "_s, {.level = LogLevel::Warn});
            failed = true;
        }
    }
    // Counted down before the generation check, so superseded searches leave the count too.
    --searchesRunning_;
    if (generation != searchGeneration_)
        co_return;
    searching_ = false;
    failed_ = failed;
    // A failure leaves the previous list and its version in place; failed_ alone reports it.
    if (!failed) {
        results_ = std::move(found);
        ++resultsVersion_;
    }
    Q_EMIT changed();
}

void ArticleSearchDelegate::recordQuery()
{
    const QString trimmed = trimmedQuery();
    if (trimmed.isEmpty())
        return;
    SearchHistoryManager* history = deps_.history;
    // The manager and keyword are passed as parameters, which the coroutine frame keeps. Captures
    // would live in the temporary lambda and be gone after this statement, while the write may
    // still be running.
    startDetached(
        [](SearchHistoryManager* history, QString keyword) -> QCoro::Task<> {
            QCoro::Task<QStringList> adding = history->add(std::move(keyword));
            co_await std::move(adding);
        }(history, trimmed),
        kSearchTag);
}

QCoro::Task<> ArticleSearchDelegate::openResult(ArticleSearchResult result)
{
    recordQuery();
    const Article article = result.article;
    if (!article.contentPath) {
        QPointer<ArticleSearchDelegate> self(this);
        AddArticleSheetServices sheet{deps_.repository, deps_.toast,
                                      AppTheme::forPaperTheme(deps_.theme->current())};
        AddArticleSheetOptions options;
        options.articleId = article.id;
        // The sheet may call this after the delegate is gone, hence the guarded pointer.
        options.onSaved = [self] {
            if (self && self->body() == Body::results)
                self->startSearch();
        };
        QCoro::Task<> filling = AddArticleSheet::show(context_, std::move(sheet), std::move(options));
        co_await boundTo(this, std::move(filling));
    } else {
        UnifiedLog::behavior(
            u"article_open"_s,
            {.input = nlohmann::ordered_json{{"id", article.id.toStdString()}, {"source", "search"}}});
        if (!deps_.openReader) {
            deps_.toast->show(context_, u"阅读器即将推出"_s);
            co_return;
        }
        const QString trimmed = trimmedQuery();
        const std::optional<QString> inArticle = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
        QCoro::Task<> reading = deps_.openReader(context_, article, inArticle);
        co_await boundTo(this, std::move(reading));
    }
    // Checked again after the wait, since the query may have changed meanwhile.
    if (body() == Body::results)
        startSearch();
}

QCoro::Task<> ArticleSearchDelegate::loadHistory(quint64 generation)
{
    QCoro::Task<QStringList> reading = deps_.history->getHistory();
    QStringList keywords = co_await boundTo(this, std::move(reading));
    if (generation != historyGeneration_)
        co_return;
    history_ = std::move(keywords);
    historyLoaded_ = true;
    Q_EMIT changed();
}

QCoro::Task<> ArticleSearchDelegate::removeKeyword(QString keyword)
{
    // If the view changes while the removal runs, the returned list is dropped; the next history
    // view loads its own.
    const quint64 generation = historyGeneration_;
    QCoro::Task<QStringList> removing = deps_.history->remove(std::move(keyword));
    QStringList left = co_await boundTo(this, std::move(removing));
    if (generation != historyGeneration_)
        co_return;
    history_ = std::move(left);
    historyLoaded_ = true;
    Q_EMIT changed();
}

QCoro::Task<> ArticleSearchDelegate::confirmClear()
{
    // Taken before the question is asked. A view change during the dialog does not stop a
    // confirmed clear, it just keeps this call from touching the newer view's list.
    const quint64 generation = historyGeneration_;
    QCoro::Task<bool> asking = confirmAction(context_, u"清空搜索历史"_s, u"确定要清空全部搜索历史记录吗？"_s,
                                             {.cancelText = u"取消"_s, .confirmText = u"清空"_s});
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed)
        co_return;
    QCoro::Task<> clearing = deps_.history->clear();
    co_await boundTo(this, std::move(clearing));
    if (generation != historyGeneration_)
        co_return;
    history_.clear();
    historyLoaded_ = true;
    Q_EMIT changed();
}
