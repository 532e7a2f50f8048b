#pragma once

#include "app/features/library/article_search.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppToast;
class ArticleRepository;
class Clock;
class ClockTimer;
class LibrarySearch;
class PaperThemeController;
class SearchHistoryManager;

// What the search page is built over; all required except the reader, whose empty slot toasts.
struct ArticleSearchDeps {
    ArticleRepository* repository = nullptr; // the add-article sheet of an empty result
    LibrarySearch* search = nullptr;
    SearchHistoryManager* history = nullptr;
    Clock* clock = nullptr;
    PaperThemeController* theme = nullptr;
    AppToast* toast = nullptr;
    // The reader, opened with an in-article search for `query` (none: no search); completes when
    // it closes.
    std::function<QCoro::Task<>(QWidget* context, Article article, std::optional<QString> query)> openReader;
    // How a search reads the matches. Empty: LibrarySearch::search.
    std::function<QCoro::Task<QList<ArticleSearchResult>>(QString query)> searchArticles;

    // Throws std::invalid_argument when a required part is missing.
    ArticleSearchDeps checked() const;
};

// The phone search page's state: the query as typed, the history shown while it is blank, and the
// results of the search started last while it is not. The first character searches at once,
// later edits 150 ms after the last keystroke. `changed` asks the page for one rebuild.
class ArticleSearchDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{150};

    enum class Body { history, results };

    explicit ArticleSearchDelegate(ArticleSearchDeps deps, QObject* parent = nullptr);
    ~ArticleSearchDelegate() override;

    // Sheets and the reader open over the window of this widget.
    void setContext(QWidget* context) { context_ = context; }
    const ArticleSearchDeps& deps() const { return deps_; }

    const QString& query() const { return query_; }
    QString trimmedQuery() const { return query_.trimmed(); }
    Body body() const;

    // Typing in the field.
    void setQuery(const QString& text);
    // The bar's clear button: back to the history.
    void clearQuery() { setQuery({}); }
    // The keyboard's search key: records the keyword and shows its results.
    void submit();
    // A history chip: its keyword becomes the query, its results show.
    void pick(const QString& keyword);

    // Results. None until the first search of the results view completes.
    const std::optional<QList<ArticleSearchResult>>& results() const { return results_; }
    bool searching() const { return searching_; }
    // Searches started and not yet finished, the superseded ones included.
    int searchesRunning() const { return searchesRunning_; }
    bool searchFailed() const { return failed_; }
    int searchesStarted() const { return searchesStarted_; }
    // Bumped whenever another result list takes the place of the shown one.
    quint64 resultsVersion() const { return resultsVersion_; }
    // Opens a result (a bare link: the add sheet completing it), recording the query first; the
    // results are searched again when that closes.
    [[nodiscard]] QCoro::Task<> openResult(ArticleSearchResult result);

    // History.
    bool historyLoaded() const { return historyLoaded_; }
    const QStringList& history() const { return history_; }
    [[nodiscard]] QCoro::Task<> removeKeyword(QString keyword);
    // Asks first; only "清空" clears.
    [[nodiscard]] QCoro::Task<> confirmClear();

Q_SIGNALS:
    void changed();

private:
    // A new history or results view replaces the shown one.
    void enterBody();
    void startSearch();
    void recordQuery();
    [[nodiscard]] QCoro::Task<> runSearch(quint64 generation, QString trimmed);
    [[nodiscard]] QCoro::Task<> loadHistory(quint64 generation);

    ArticleSearchDeps deps_;
    QPointer<QWidget> context_;
    QString query_;
    bool submitted_ = false;
    std::unique_ptr<ClockTimer> debounce_;
    // Bumped whenever the results view is replaced or a search starts: a late result of an older
    // search is dropped.
    quint64 searchGeneration_ = 0;
    int searchesStarted_ = 0;
    int searchesRunning_ = 0;
    std::optional<QList<ArticleSearchResult>> results_;
    quint64 resultsVersion_ = 0;
    bool searching_ = false;
    bool failed_ = false;
    quint64 historyGeneration_ = 0;
    bool historyLoaded_ = false;
    QStringList history_;
};
