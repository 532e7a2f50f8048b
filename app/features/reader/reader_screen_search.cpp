// The reader screen's find in the article: the search bar in place of the top bar, the query
// handed to the page 250 ms after its last change (on the screen's clock, with a generation so
// that a superseded or abandoned query is never sent), and the page's counts on the bar.

#include "account/src/utils/clock.h"
#include "account/src/utils/utf8.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/reader_search.h"
#include "app/features/reader/reader_search_bar.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

void fillReaderSearchSlots(ReaderScreenSheets& sheets)
{
    sheets.enterSearch = [](ReaderScreen& reader) {
        reader.enterSearchMode();
    };
}

// Puts away what competes with the bar, then starts from an empty query and zero counts. Entering
// again while searching does nothing, so a running search keeps its query.
void ReaderScreen::enterSearchMode()
{
    if (searching_ || disposing_)
        return;
    if (hasSelection())
        dismissSelection();
    if (notePanelOpen())
        closeNotePanel();
    progress_->engage(ReadingEngagementSignal::interact);

    ++searchGeneration_;
    searchTimer_.reset();
    // No bar exists before the first search; afterwards the same one is kept and still holds the
    // last query.
    if (searchBar_)
        searchBar_->field()->clear();
    searching_ = true;
    resetSearchCounts();
    rebuild();
    runPageScript(u"window.readerSearch.clear();"_s);

    // After the bar is on screen.
    QPointer<ReaderScreen> self(this);
    // The zero delay runs this on a later turn of the event loop, when search may have been left
    // again, hence the second look at every condition.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->disposing_ && self->searching_ && self->searchBar_)
            self->searchBar_->field()->setFocus(Qt::OtherFocusReason);
    });
}

void ReaderScreen::exitSearchMode()
{
    if (!searching_)
        return;
    // A query still waiting out its delay now carries an old generation and is not sent after the
    // page was cleared.
    ++searchGeneration_;
    searchTimer_.reset();
    if (searchBar_)
        searchBar_->field()->clearFocus();
    runPageScript(u"window.readerSearch.clear();"_s);
    // Must come before the rebuild, because showSearchLayer takes the bar's visibility from this
    // flag.
    searching_ = false;
    resetSearchCounts();
    rebuild();
    setFocus(Qt::OtherFocusReason);
}

// The first press enters search; a further press returns to the field with its text selected, so
// that typing replaces the query.
void ReaderScreen::findKeyPressed()
{
    if (disposing_)
        return;
    if (!searching_) {
        openSheet(sheets_.enterSearch, u"search in the article"_s);
        return;
    }
    if (searchBar_) {
        searchBar_->field()->setFocus(Qt::ShortcutFocusReason);
        searchBar_->field()->selectAll();
    }
}

void ReaderScreen::resetSearchCounts()
{
    searchTotal_ = 0;
    searchCurrent_ = 0;
    searchTruncated_ = false;
}

// Typing "a" and then "ab" within the delay might raise the generation to 5 and then 6; a callback
// holding 5 finds 6 and returns, so only "ab" reaches the page.
void ReaderScreen::onSearchChanged(const QString& text)
{
    const quint64 generation = ++searchGeneration_;
    // Sent as typed: the page decides what spaces mean.
    searchTimer_ = services_.clock->startTimer(kSearchDebounce, [this, generation, text] {
        if (disposing_ || !searching_ || generation != searchGeneration_)
            return;
        runPageScript(readerScriptCall(u"readerSearch.set", nlohmann::ordered_json::array({utf8(text)})));
    });
}

void ReaderScreen::searchMove(int direction)
{
    // Zero counts as forward; only a negative direction goes back.
    runPageScript(direction < 0 ? u"window.readerSearch.move(-1);"_s : u"window.readerSearch.move(1);"_s);
}

void ReaderScreen::onSearchState(const ReaderSearchState& state)
{
    // Counts that arrive after search was left would otherwise refill what exitSearchMode has just
    // zeroed.
    if (disposing_ || !searching_)
        return;
    searchTotal_ = state.total;
    searchCurrent_ = state.current;
    searchTruncated_ = state.truncated;
    rebuild();
}

void ReaderScreen::showSearchLayer()
{
    // Made at the first search and then reused; a screen that was never searched has no bar.
    if (!searchBar_) {
        if (!searching_)
            return;
        searchBar_ = new ReaderSearchBar(
            ReaderSearchBarActions{.changed = [this](const QString& text) { onSearchChanged(text); },
                                   .submit = [this] { searchMove(1); },
                                   .close = [this] { exitSearchMode(); },
                                   .move =
                                       [this](int direction) {
                                           searchMove(direction);
                                       }},
            this);
    }
    searchBar_->setState({.options = effectiveOptions(),
                          .topInset = topInset_,
                          .total = searchTotal_,
                          .current = searchCurrent_,
                          .truncated = searchTruncated_});
    // A loading or failed page hides the bar without ending search, so it returns once both
    // conditions clear.
    searchBar_->setVisible(searching_ && !loading_ && !error_);
}
