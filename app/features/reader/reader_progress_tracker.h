#pragma once

#include "app/features/library/article.h"
#include "app/features/reader/reader_page_messages.h"
#include "app/features/reader/reading_engagement.h"
#include "app/features/reader/reading_session_recorder.h"

#include <QString>
#include <Qt>
#include <functional>
#include <memory>
#include <optional>

class ArticleRepository;
class Clock;
class ClockTimer;
class ReadingSessionsDao;

// Where an article opens: an anchor (clamped to 0..1) wins, a search query opens at the top, and a
// saved progress outside 0.05..0.95 (barely begun or practically finished) opens at the top too.
double resolveOpenScrollPercent(std::optional<double> anchorPercent, bool searchQueryPresent,
                                double savedProgress);

// Whether a progress save is worth writing: never before the page started or reported, never 0
// over a saved position before the page reported, else for a move of 0.005 or a status change.
bool shouldPersistReadProgress(bool articleStarted, bool progressSeen, int savedStatusIndex,
                               int newStatusIndex, double savedPercent, double newPercent);

// How one reader screen was opened.
struct ReaderProgressSetup {
    // The desktop pane: reading counts only once the reader engages.
    bool embedded = false;
    std::optional<double> anchorPercent = std::nullopt;
    // A non-blank search query to find once the page is loaded.
    bool searchQueryPresent = false;
};

// What the tracker asks of the screen that owns it.
struct ReaderProgressHooks {
    std::function<bool()> notePanelOpen;
    std::function<bool()> hasSelection;
    // 300 ms after the last scroll with a selection; the screen asks the page for the selection's
    // rectangle when it still has a page.
    std::function<void()> requestSelectionRect;
    // The capsule, the title edge, the bubble or the progress changed: redraw.
    std::function<void()> changed;
};

// The reading state of one reader screen: where the article opens, the progress and status saves
// (debounced 1 s), the capsule and the selection bubble while the page scrolls, the engagement of
// the embedded reader and its reading sessions. It also holds the screen's current article, which
// the saves replace. Every timer runs on the given clock; destroying the tracker cancels them.
class ReaderProgressTracker {
public:
    static constexpr double kReadThreshold = 0.98;
    static constexpr std::chrono::milliseconds kSaveDelay{1000};
    static constexpr std::chrono::milliseconds kSelectionRectDelay{300};
    static constexpr std::chrono::milliseconds kDwellTime{5000};
    // The top bar shows the title below this scroll offset.
    static constexpr double kTitleEdge = 80;

    ReaderProgressTracker(Article article, ReaderProgressSetup setup, ArticleRepository& repository,
                          ReadingSessionsDao& sessions, Clock& clock, ReaderProgressHooks hooks);
    ~ReaderProgressTracker();
    ReaderProgressTracker(const ReaderProgressTracker&) = delete;
    ReaderProgressTracker& operator=(const ReaderProgressTracker&) = delete;

    // The article as the screen currently shows it.
    const Article& currentArticle() const { return article_; }
    // An edit elsewhere (a star, a new body) changed the article; the saved values stay.
    void replaceArticle(Article article) { article_ = std::move(article); }
    // The user set the status and it is stored: it stands, and leaving writes nothing over it,
    // until the page reports reading further.
    void statusSetByUser(ArticleStatus status);

    double restorePercent() const { return restorePercent_; }
    double progress() const { return progress_; }
    double savedProgress() const { return savedProgress_; }
    int savedStatusIndex() const { return savedStatusIndex_; }
    bool progressSeen() const { return progressSeen_; }

    // The current page has begun receiving its article; set once per page.
    bool articleStarted() const { return articleStarted_; }
    void setArticleStarted(bool started) { articleStarted_ = started; }
    // The body was reloaded: the new page opens at the top.
    void reloadArticle(Article article);
    // The page is built again for the same text position (a translation switch).
    void restartPage();
    // The page is built again where the reader had got to (its renderer ended).
    void reopenAtProgress()
    {
        restorePercent_ = progress_;
        articleStarted_ = false;
    }

    // The page has its article: the pushed reader starts its session, the embedded one its dwell.
    void pageLoaded();
    // From the page's "progress" message.
    void handleProgress(double percent);
    // From the page's "scrollDelta" message.
    void handleScroll(double delta, double scrollY);
    // Saves now what the debounce would save later (leaving, pausing, engaging).
    void saveProgressNow();
    // 2 (read) from 0.98 on; else 1 for an unread article, else its status (read stays read).
    int statusFor(double percent) const;

    bool chromeVisible() const { return chromeVisible_; }
    // A page tap: shows a hidden capsule, never hides it.
    void showChrome();
    double lastScrollY() const { return lastScrollY_; }
    bool titleShown() const { return lastScrollY_ > kTitleEdge; }
    bool bubbleHiddenByScroll() const { return bubbleHiddenByScroll_; }
    // A new selection, or the selection went: the bubble is no longer hidden and no re-measure is
    // pending.
    void resetSelectionScroll();
    // The page placed the selection again: the bubble shows where it now is.
    void selectionRemeasured();

    // The embedded reader's detector; none in the pushed reader.
    ReadingEngagement* engagement() const { return engagement_.get(); }
    // True in the pushed reader, else once engaged.
    bool readingStarted() const;
    // The engagement a page message gives, after its handler ran.
    void engageFromPage(ReaderEngagementSignal signal);
    // Entering search, for one.
    void engage(ReadingEngagementSignal signal);

    // The screen's reading session, made on first use for the current article.
    ReadingSessionRecorder& session();

    // Window state: Inactive (focus left), Hidden or Suspended (paused), Active (resumed).
    void applicationStateChanged(Qt::ApplicationState state);
    // The screen is going away: the dwell stops, the session ends (its write runs on), the
    // progress is saved and the timers stop. Later calls do nothing.
    void close();

private:
    void onEngaged(ReadingEngagementSignal signal);
    void scheduleSave();
    void stopSession();
    bool notePanelOpen() const;
    bool hasSelection() const;
    void changed();

    Article article_;
    ArticleRepository& repository_;
    ReadingSessionsDao& sessions_;
    Clock& clock_;
    ReaderProgressHooks hooks_;

    double progress_ = 0;
    double savedProgress_ = 0;
    int savedStatusIndex_ = 0;
    bool progressSeen_ = false;
    bool articleStarted_ = false;
    double restorePercent_ = 0;
    std::unique_ptr<ClockTimer> saveTimer_;

    bool chromeVisible_ = true;
    double chromeScrollDistance_ = 0;
    double lastScrollY_ = 0;
    bool bubbleHiddenByScroll_ = false;
    double selectionScrollDistance_ = 0;
    std::unique_ptr<ClockTimer> selectionRectTimer_;

    std::unique_ptr<ReadingEngagement> engagement_;
    std::unique_ptr<ReadingSessionRecorder> session_;
    bool closed_ = false;
    // Where the page stood when the user set the status; none when it was never set here.
    std::optional<double> statusPinnedAt_;
};
