#pragma once

#include "app/features/reader/reader_page_messages.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>

class ClockTimer;
class ReaderHost;
class ReaderSearchBar;

// Find in the article: the search bar in place of the top bar, the query handed to the page
// 250 ms after its last change, and the page's counts on the bar. Owns the search mode and its
// bar; the screen asks it whether it is searching and where its bar goes.
class ReaderFind final : public QObject {
    Q_OBJECT
public:
    // The query goes to the page this long after its last change.
    static constexpr std::chrono::milliseconds kSearchDebounce{250};

    explicit ReaderFind(ReaderHost& host);
    ~ReaderFind() override;

    // Shows the search bar in place of the top bar with an empty query and the focus in it.
    void enterSearchMode();
    // Back to the top bar; a query still waiting is never sent.
    void exitSearchMode();
    // Ctrl+F while finding: the query in the bar selected again.
    void selectQueryAgain();
    // The page's counts; dropped while not searching.
    void handleSearchState(const ReaderSearchState& state);

    bool searching() const { return searching_; }
    // Null until search was first entered.
    ReaderSearchBar* searchBar() const;
    int searchTotal() const { return searchTotal_; }
    int searchCurrent() const { return searchCurrent_; }
    bool searchTruncated() const { return searchTruncated_; }

    // The bar as the state stands (made on the first entry), and its place at the screen's top.
    void showLayer();
    void placeLayer(int width);

private:
    void onSearchChanged(const QString& text);
    void searchMove(int direction);
    void resetSearchCounts();

    ReaderHost& host_;
    bool searching_ = false;
    // Raised on every query change, entering and leaving; a debounced query still carrying an
    // older number is not sent.
    quint64 searchGeneration_ = 0;
    std::unique_ptr<ClockTimer> searchTimer_;
    int searchTotal_ = 0;
    int searchCurrent_ = 0;
    bool searchTruncated_ = false;
    QPointer<ReaderSearchBar> searchBar_;
};
