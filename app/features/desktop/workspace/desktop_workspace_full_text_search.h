#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_search.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class ClockTimer;
class DesktopWorkspaceHost;

// The article search's hits over the whole library for the workspace's query, below the rows the
// filter lists. A query is searched 150 ms after its last change, and at once again after each
// reload; the hits of the previous query stay until the new ones arrive, and the answer to a query
// no longer typed is dropped. A search that fails is logged and leaves the hits as they are.
class DesktopWorkspaceFullTextSearch final : public QObject {
    Q_OBJECT
public:
    explicit DesktopWorkspaceFullTextSearch(DesktopWorkspaceHost& host);
    ~DesktopWorkspaceFullTextSearch() override;

    static constexpr std::chrono::milliseconds kDelay{150};

    // The results less the rows the filter lists, in the search's order; empty while the query is
    // blank.
    const QList<ArticleSearchResult>& hits() const { return hits_; }

    // The query changed: it is searched after the delay; a blank one ends the search at once.
    void schedule(const QString& query);
    // The library changed: `query` is searched again at once.
    void searchNow(const QString& query);
    // The rows the filter lists, which the hits leave out.
    void setVisible(const QList<Article>& visible);
    // A listed article changed: its result shows the newer version.
    void replaceRow(const Article& article);

Q_SIGNALS:
    // Results for the query still typed; the hits follow once setVisible is called.
    void resultsArrived();

private:
    [[nodiscard]] QCoro::Task<> run(quint64 generation, QString query);

    DesktopWorkspaceHost& host_;
    QList<ArticleSearchResult> results_;
    QList<ArticleSearchResult> hits_;
    quint64 generation_ = 0;
    std::unique_ptr<ClockTimer> timer_;
};
