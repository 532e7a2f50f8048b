// Find in the article: the query handed to the page 250 ms after its last change (on the screen's
// clock, with a generation so that a superseded or abandoned query is never sent), and the page's
// counts on the bar.

#include "app/features/reader/find/reader_find.h"

#include "account/src/utils/clock.h"
#include "account/src/utils/utf8.h"
#include "app/features/reader/find/reader_search.h"
#include "app/features/reader/find/reader_search_bar.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"

#include <QTimer>

using namespace Qt::StringLiterals;

void fillReaderSearchSlots(ReaderScreenSheets& sheets)
{
    sheets.enterSearch = [](ReaderScreen& reader) {
        reader.tools().find->enterSearchMode();
    };
}

ReaderFind::ReaderFind(ReaderHost& host)
    : host_(host)
{}

ReaderFind::~ReaderFind()
{
    // The bar's actions reach this object; it goes first.
    delete searchBar_.data();
}

ReaderSearchBar* ReaderFind::searchBar() const
{
    return searchBar_;
}

void ReaderFind::enterSearchMode()
{
    // Entering twice changes nothing, so a query being typed is not wiped by a second call.
    if (searching_ || host_.closing())
        return;
    if (host_.hasSelection())
        host_.dismissSelection();
    if (host_.notePanelOpen())
        host_.closeNotePanel();
    host_.progress().engage(ReadingEngagementSignal::interact);

    // Entering and leaving both raise the number and drop the timer, so a query typed in an
    // earlier search cannot reach the page in this one.
    ++searchGeneration_;
    searchTimer_.reset();
    // QLineEdit::clear() does not emit textEdited, so emptying the field here does not start a new
    // debounce through onSearchChanged().
    if (searchBar_)
        searchBar_->field()->clear();
    // Set before rebuild(), since showLayer() makes the bar only while this is true.
    searching_ = true;
    resetSearchCounts();
    host_.rebuild();
    host_.runPageScript(u"window.readerSearch.clear();"_s);

    // After the bar is on screen.
    QPointer<ReaderFind> self(this);
    // The checks are repeated when the event loop gets here, as the search may have been left or
    // the host begun closing in between.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->host_.closing() && self->searching_ && self->searchBar_)
            self->searchBar_->field()->setFocus(Qt::OtherFocusReason);
    });
}

void ReaderFind::exitSearchMode()
{
    if (!searching_)
        return;
    ++searchGeneration_;
    searchTimer_.reset();
    if (searchBar_)
        searchBar_->field()->clearFocus();
    host_.runPageScript(u"window.readerSearch.clear();"_s);
    // Cleared before rebuild() so that showLayer() hides the bar. Counts the page sends from now
    // on are dropped by handleSearchState().
    searching_ = false;
    resetSearchCounts();
    host_.rebuild();
    // The field is about to be out of sight, so the keys go back to the reader's own widget.
    host_.hostWidget().setFocus(Qt::OtherFocusReason);
}

void ReaderFind::selectQueryAgain()
{
    if (!searchBar_)
        return;
    searchBar_->field()->setFocus(Qt::ShortcutFocusReason);
    searchBar_->field()->selectAll();
}

void ReaderFind::resetSearchCounts()
{
    searchTotal_ = 0;
    searchCurrent_ = 0;
    searchTruncated_ = false;
}

void ReaderFind::onSearchChanged(const QString& text)
{
    // Typing "a" and then "ab" within 250 ms may give the numbers 5 and 6; a callback still
    // carrying 5 then finds 6 and sends nothing. Storing the new timer also releases the old one.
    const quint64 generation = ++searchGeneration_;
    // Sent as typed: the page decides what spaces mean.
    searchTimer_ = host_.services().clock->startTimer(kSearchDebounce, [this, generation, text] {
        if (host_.closing() || !searching_ || generation != searchGeneration_)
            return;
        // nlohmann's JSON strings are UTF-8, hence the conversion. The query travels as the single
        // element of an argument array.
        host_.runPageScript(
            readerScriptCall(u"readerSearch.set", nlohmann::ordered_json::array({utf8(text)})));
    });
}

// Only the sign counts, and 0 moves forward. The counter is left alone here; it changes when the
// page reports its new position to handleSearchState().
void ReaderFind::searchMove(int direction)
{
    host_.runPageScript(direction < 0 ? u"window.readerSearch.move(-1);"_s
                                      : u"window.readerSearch.move(1);"_s);
}

void ReaderFind::handleSearchState(const ReaderSearchState& state)
{
    if (host_.closing() || !searching_)
        return;
    searchTotal_ = state.total;
    searchCurrent_ = state.current;
    searchTruncated_ = state.truncated;
    host_.rebuild();
}

void ReaderFind::showLayer()
{
    if (!searchBar_) {
        if (!searching_)
            return;
        // The host's widget is the parent and may delete the bar first; the QPointer then turns
        // null, and the delete in the destructor does nothing.
        searchBar_ = new ReaderSearchBar(
            ReaderSearchBarActions{.changed = [this](const QString& text) { onSearchChanged(text); },
                                   .submit = [this] { searchMove(1); },
                                   .close = [this] { exitSearchMode(); },
                                   .move =
                                       [this](int direction) {
                                           searchMove(direction);
                                       }},
            &host_.hostWidget());
    }
    searchBar_->setState({.options = host_.effectiveOptions(),
                          .topInset = host_.topInset(),
                          .total = searchTotal_,
                          .current = searchCurrent_,
                          .truncated = searchTruncated_});
    // The bar is kept once made, so leaving the search only hides it, and it also stays hidden
    // until the page is shown.
    searchBar_->setVisible(searching_ && host_.pageShown());
}

void ReaderFind::placeLayer(int width)
{
    if (!searchBar_)
        return;
    // Only the width comes from outside: the bar fixes its own height from the top inset in
    // setState().
    searchBar_->setGeometry(0, 0, width, searchBar_->height());
    searchBar_->raise();
}
