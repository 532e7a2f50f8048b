/*
 * Turns what the page reports about progress and scrolling into stored reading progress, the state
 * of the capsule and selection bubble, and reading sessions. A progress report updates the
 * position in memory and restarts a delayed save; the save derives a status, drops changes not
 * worth writing and starts a write that runs on its own. Scroll reports leave the stored progress
 * alone: they change flags and distances, then call the changed hook so the screen can read them
 * back. An embedded reader saves nothing until it is engaged. Closing saves once more, and later
 * page reports are ignored.
 */
#include "app/features/reader/reader_progress_tracker.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/features/library/article_repository.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Progress is a fraction, so this is half a percent of the article. The same step decides whether
// a move is written and whether a status set by the user still stands.
constexpr double kMinSavedMove = 0.005;
constexpr double kOpenFloor = 0.05;
constexpr double kOpenCeiling = 0.95;
constexpr double kTopZone = 24;
// Distance travelled in one direction before the capsule flips: more than 28 down hides it, more
// than 16 up shows it. The second value is negative because upward deltas are summed with their
// sign.
constexpr double kHideAfterDown = 28;
constexpr double kShowAfterUp = -16;
// Counts movement both ways: 7 down and 6 up make 13 and hide the bubble, although the page moved
// by 1.
constexpr double kBubbleHideAfter = 12;

const QString kTag = u"Reader"_s;

// saveProgressNow() turns this number back with articleStatusFromCode(), so the enum's values and
// those codes must agree.
int statusIndex(ArticleStatus status)
{
    return static_cast<int>(status);
}

// Runs without a waiter; the repository is the process's own and outlives the screen.
QCoro::Task<> writeProgress(ArticleRepository& repository, QString id, int status, double percent)
{
    // Nobody awaits this task's result, so a failure ends here as a warning.
    try {
        QCoro::Task<> writing = repository.updateReadProgress(std::move(id), status, percent);
        co_await std::move(writing);
    } catch (const std::exception&) {
        logCaught(kTag, u"save progress failed: "_s, {.level = LogLevel::Warn});
    }
}

} // namespace

double resolveOpenScrollPercent(std::optional<double> anchorPercent, bool searchQueryPresent,
                                double savedProgress)
{
    if (anchorPercent)
        return std::clamp(*anchorPercent, 0.0, 1.0);
    if (searchQueryPresent)
        return 0;
    // Both bounds are inclusive: 0.05 and 0.95 are restored, while 0.03 and 0.97 open at the top.
    if (savedProgress >= kOpenFloor && savedProgress <= kOpenCeiling)
        return std::clamp(savedProgress, 0.0, 1.0);
    return 0;
}

bool shouldPersistReadProgress(bool articleStarted, bool progressSeen, int savedStatusIndex,
                               int newStatusIndex, double savedPercent, double newPercent)
{
    if (!articleStarted && !progressSeen)
        return false;
    // Without a report, a zero is no evidence that the reader went back to the top, so it may not
    // replace a saved 0.4.
    if (!progressSeen && newPercent <= 0 && savedPercent > 0)
        return false;
    // From a saved 0.400, a move to 0.404 is too small to write and one to 0.406 is written.
    if (std::abs(newPercent - savedPercent) >= kMinSavedMove)
        return true;
    return newStatusIndex != savedStatusIndex;
}

ReaderProgressTracker::ReaderProgressTracker(Article article, ReaderProgressSetup setup,
                                             ArticleRepository& repository, ReadingSessionsDao& sessions,
                                             Clock& clock, ReaderProgressHooks hooks)
    : article_(std::move(article))
    , repository_(repository)
    , sessions_(sessions)
    , clock_(clock)
    , hooks_(std::move(hooks))
{
    savedProgress_ = article_.readProgress;
    savedStatusIndex_ = statusIndex(article_.status);
    restorePercent_ =
        resolveOpenScrollPercent(setup.anchorPercent, setup.searchQueryPresent, article_.readProgress);
    // Until the page reports, this is the best known position, so reopenAtProgress() can already
    // rely on it.
    progress_ = restorePercent_;
    // From here on a null engagement_ is what marks the pushed reader; no separate flag is kept.
    if (setup.embedded) {
        engagement_ = std::make_unique<ReadingEngagement>(
            kDwellTime, [this](ReadingEngagementSignal signal) { onEngaged(signal); }, clock_);
    }
}

// Defined here because the header only forward-declares ClockTimer, and unique_ptr needs the
// complete type to delete one.
ReaderProgressTracker::~ReaderProgressTracker() = default;

void ReaderProgressTracker::reloadArticle(Article article)
{
    article_ = std::move(article);
    articleStarted_ = false;
    progress_ = 0;
    restorePercent_ = 0;
}

void ReaderProgressTracker::restartPage()
{
    // Unlike reloadArticle(), this leaves restorePercent_ alone, so the opening position survives
    // the rebuild.
    articleStarted_ = false;
    progress_ = 0;
}

void ReaderProgressTracker::pageLoaded()
{
    if (closed_)
        return;
    if (engagement_)
        engagement_->resumeDwell();
    else
        session().start();
}

void ReaderProgressTracker::handleProgress(double percent)
{
    if (closed_)
        return;
    progressSeen_ = true;
    progress_ = percent;
    // Reaching the end brings back a capsule that scrolling down had hidden.
    if (percent >= kReadThreshold && !chromeVisible_)
        chromeVisible_ = true;
    changed();
    scheduleSave();
}

void ReaderProgressTracker::scheduleSave()
{
    // Only the last report of a burst is saved.
    saveTimer_ = clock_.startTimer(kSaveDelay, [this] { saveProgressNow(); });
}

void ReaderProgressTracker::statusSetByUser(ArticleStatus status)
{
    article_ = article_.copyWith(status);
    savedStatusIndex_ = statusIndex(status);
    // Remembers the position a save would use now. An article marked unread at 0.99 stays unread
    // at 0.992, but a report of 0.98 is far enough away to make it read again.
    statusPinnedAt_ = progressSeen_ ? progress_ : savedProgress_;
}

int ReaderProgressTracker::statusFor(double percent) const
{
    // Must come before the threshold test, or a status set near the end would be turned back into
    // read by the next save.
    if (statusPinnedAt_ && std::abs(percent - *statusPinnedAt_) < kMinSavedMove)
        return statusIndex(article_.status);
    if (percent >= kReadThreshold)
        return statusIndex(ArticleStatus::Read);
    if (article_.status == ArticleStatus::Unread)
        return statusIndex(ArticleStatus::Reading);
    return statusIndex(article_.status);
}

void ReaderProgressTracker::saveProgressNow()
{
    // An embedded reader's position is held back until onEngaged() calls this again.
    if (!readingStarted())
        return;
    // Before the first report progress_ may hold an anchor's position, which is not reading
    // progress, so the saved value is used.
    const double percent = progressSeen_ ? progress_ : savedProgress_;
    const int status = statusFor(percent);
    if (!shouldPersistReadProgress(articleStarted_, progressSeen_, savedStatusIndex_, status, savedProgress_,
                                   percent))
        return;
    // Taken before the write ends, so a second call at once finds nothing new to write.
    savedProgress_ = percent;
    savedStatusIndex_ = status;
    if (status != statusIndex(article_.status) || std::abs(article_.readProgress - percent) >= kMinSavedMove)
        article_ = article_.copyWith(articleStatusFromCode(status), percent);
    // The coroutine gets its own copy of the id, so the write can finish after the tracker is
    // gone.
    startDetached(writeProgress(repository_, article_.id, status, percent), kTag);
}

void ReaderProgressTracker::handleScroll(double delta, double scrollY)
{
    if (closed_)
        return;
    // Has to be worked out before lastScrollY_ is overwritten. Going from 79 to 81 or back changes
    // titleShown(), which needs a redraw even if the capsule stays as it is.
    const bool edgeCrossed = (lastScrollY_ <= kTitleEdge && scrollY > kTitleEdge) ||
                             (lastScrollY_ > kTitleEdge && scrollY <= kTitleEdge);
    lastScrollY_ = scrollY;

    const auto showIfHiddenOrEdge = [&] {
        if (!chromeVisible_ || edgeCrossed) {
            chromeVisible_ = true;
            changed();
        }
    };

    // The cases go by priority: an open note panel or a selection returns early, so neither lets
    // scrolling hide the capsule.
    if (notePanelOpen()) {
        showIfHiddenOrEdge();
        return;
    }
    if (hasSelection()) {
        showIfHiddenOrEdge();
        selectionScrollDistance_ += std::abs(delta);
        if (!bubbleHiddenByScroll_ && selectionScrollDistance_ > kBubbleHideAfter) {
            bubbleHiddenByScroll_ = true;
            changed();
        }
        // Each further scroll replaces the timer, so the page is asked once scrolling rests. The
        // selection may have gone by then, hence the second check.
        selectionRectTimer_ = clock_.startTimer(kSelectionRectDelay, [this] {
            if (hasSelection() && hooks_.requestSelectionRect)
                hooks_.requestSelectionRect();
        });
        return;
    }
    if (scrollY <= kTopZone) {
        chromeScrollDistance_ = 0;
        showIfHiddenOrEdge();
        return;
    }
    if (delta > 0) {
        // A change of direction starts a new run: after 20 down and 5 up, hiding again takes more
        // than 28 down.
        if (chromeScrollDistance_ < 0)
            chromeScrollDistance_ = 0;
        chromeScrollDistance_ += delta;
        if (chromeScrollDistance_ > kHideAfterDown && chromeVisible_) {
            chromeVisible_ = false;
            changed();
        } else if (edgeCrossed && chromeVisible_) {
            changed();
        }
    } else if (delta < 0) {
        if (chromeScrollDistance_ > 0)
            chromeScrollDistance_ = 0;
        chromeScrollDistance_ += delta;
        if (chromeScrollDistance_ < kShowAfterUp && !chromeVisible_) {
            chromeVisible_ = true;
            changed();
        } else if (edgeCrossed && chromeVisible_) {
            changed();
        }
    }
}

void ReaderProgressTracker::showChrome()
{
    if (chromeVisible_)
        return;
    chromeVisible_ = true;
    changed();
}

void ReaderProgressTracker::resetSelectionScroll()
{
    selectionRectTimer_.reset();
    bubbleHiddenByScroll_ = false;
    selectionScrollDistance_ = 0;
}

void ReaderProgressTracker::selectionRemeasured()
{
    // A pending re-measure is kept, unlike in resetSelectionScroll(), since the page may have
    // scrolled on after it answered.
    bubbleHiddenByScroll_ = false;
    selectionScrollDistance_ = 0;
}

bool ReaderProgressTracker::readingStarted() const
{
    return !engagement_ || engagement_->isEngaged();
}

void ReaderProgressTracker::engageFromPage(ReaderEngagementSignal signal)
{
    switch (signal) {
    case ReaderEngagementSignal::Scroll:
        engage(ReadingEngagementSignal::scroll);
        break;
    case ReaderEngagementSignal::Interact:
        engage(ReadingEngagementSignal::interact);
        break;
    case ReaderEngagementSignal::None:
        break;
    }
}

void ReaderProgressTracker::engage(ReadingEngagementSignal signal)
{
    if (engagement_ && !closed_)
        engagement_->engage(signal);
}

void ReaderProgressTracker::onEngaged(ReadingEngagementSignal signal)
{
    if (closed_)
        return;
    UnifiedLog::behavior(u"reader_engaged"_s,
                         {.input = Json{{"articleId", article_.id.toStdString()},
                                        {"signal", readingEngagementSignalName(signal).toStdString()}}});
    session().start();
    // Passes the readingStarted() check only if the detector already counts as engaged when it
    // calls back.
    saveProgressNow();
}

ReadingSessionRecorder& ReaderProgressTracker::session()
{
    // The recorder keeps the id of the article current at its first use; replacing the article
    // later does not make a new one.
    if (!session_)
        session_ = std::make_unique<ReadingSessionRecorder>(article_.id, sessions_, clock_);
    return *session_;
}

void ReaderProgressTracker::stopSession()
{
    if (session_)
        startDetached(session_->stop(), kTag);
}

void ReaderProgressTracker::applicationStateChanged(Qt::ApplicationState state)
{
    if (closed_)
        return;
    const bool inactive = state == Qt::ApplicationInactive;
    const bool paused = state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
    if (paused || inactive) {
        saveProgressNow();
        if (engagement_)
            engagement_->pauseDwell();
    }
    if (paused) {
        stopSession();
    } else if (state == Qt::ApplicationActive) {
        if (readingStarted())
            session().start();
        else if (engagement_)
            engagement_->resumeDwell();
    }
    // Losing focus alone ends only the embedded reader's session; the pushed reader's runs on
    // until the window is hidden or suspended.
    if (engagement_ && inactive)
        stopSession();
}

void ReaderProgressTracker::close()
{
    if (closed_)
        return;
    if (engagement_)
        engagement_->pauseDwell();
    stopSession();
    saveProgressNow();
    closed_ = true;
    // The position was saved just above, so a save still waiting has nothing to add.
    saveTimer_.reset();
    selectionRectTimer_.reset();
}

bool ReaderProgressTracker::notePanelOpen() const
{
    return hooks_.notePanelOpen && hooks_.notePanelOpen();
}

bool ReaderProgressTracker::hasSelection() const
{
    return hooks_.hasSelection && hooks_.hasSelection();
}

void ReaderProgressTracker::changed()
{
    if (hooks_.changed)
        hooks_.changed();
}
