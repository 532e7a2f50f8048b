// The note panel of one highlight over the reader: opening, the slide out and its delayed clear,
// the deletes that close the panel first, and the panel handed the highlight as it stands.

#include "app/features/reader/notes/reader_note_panel_controller.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/utils/clock.h"
#include "app/features/reader/notes/reader_note_panel.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/selection/reader_highlights.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Keeps a small state, the shown highlight's id, the closing flag and a generation number, and
// asks the host to rebuild after each change to it. showLayer turns that state into a widget: it
// makes the panel, hands it the highlight, or takes it away, and placeLayer fits it to the screen.
// Closing has two steps: the flag goes up at once and a clock timer drops the id when the slide is
// over. The generation tells a timer whether the panel it was started for is still the current
// one.
const QString kPanelControllerTag = u"Reader"_s;

} // namespace

// The reader takes the panel away when its slide out has ended.
static_assert(ReaderNotePanelController::kNotePanelSlide == ReaderNotePanel::kSlideDuration);

ReaderNotePanelController::ReaderNotePanelController(ReaderHost& host, ReaderNotePanelWork work)
    : host_(host)
    , work_(std::move(work))
{}

// The panel is a child of the host's widget, not of this object, so without the delete it could
// outlive the controller and its actions would hold a dangling this.
ReaderNotePanelController::~ReaderNotePanelController()
{
    // The panel's actions reach this object; it goes first.
    delete panel_;
}

// Looks the highlight up again by id instead of using the panel's copy, so copy and share act on
// its present state, and do nothing once it is deleted.
std::optional<Highlight> ReaderNotePanelController::shownHighlight() const
{
    return panel_ ? host_.highlights().byId(panel_->highlight().id) : std::nullopt;
}

void ReaderNotePanelController::open(const QString& highlightId)
{
    highlightId_ = highlightId;
    closing_ = false;
    // Makes a clear still pending from an earlier close stale: a timer started in generation 3
    // finds 4 here and leaves the new panel alone.
    ++generation_;
    host_.rebuild();
    host_.runPageScript(u"window.clearSelection();"_s);
}

void ReaderNotePanelController::close()
{
    // A second close during the slide does nothing, so one slide has one clear and is not started
    // over.
    if (!highlightId_ || closing_)
        return;
    if (QWidget* focused = host_.hostWidget().focusWidget())
        focused->clearFocus();
    closing_ = true;
    host_.rebuild();
    clearLater(generation_);
}

void ReaderNotePanelController::clearLater(quint64 generation)
{
    timers_.push_back(host_.services().clock->startTimer(kNotePanelSlide, [this, generation] {
        // A panel opened again meanwhile is not the one this close was for.
        if (host_.closing() || generation != generation_)
            return;
        highlightId_.reset();
        closing_ = false;
        host_.rebuild();
    }));
}

// The body has no co_await: it starts the slide and the timer and ends. Awaiting the task
// therefore does not mean that the highlight has been deleted.
QCoro::Task<> ReaderNotePanelController::deleteHighlightFromPanel(QString highlightId)
{
    const std::optional<Highlight> highlight = host_.highlights().byId(highlightId);
    if (!highlight)
        co_return;
    if (QWidget* focused = host_.hostWidget().focusWidget())
        focused->clearFocus();
    closing_ = true;
    host_.rebuild();
    const quint64 generation = generation_;
    // The timer fires after this coroutine has ended, so it takes its own copy of the highlight.
    const Highlight doomed = *highlight;
    timers_.push_back(host_.services().clock->startTimer(kNotePanelSlide, [this, generation, doomed] {
        if (host_.closing())
            return;
        // Only the clearing depends on the generation. If another highlight was opened during the
        // slide, its panel stays and the deletion below still runs.
        if (generation == generation_) {
            highlightId_.reset();
            closing_ = false;
            host_.rebuild();
        }
        startDetached(work_.deleteHighlightWithUndo(doomed), kPanelControllerTag);
    }));
}

QCoro::Task<> ReaderNotePanelController::deleteAiThreadFromPanel(QString highlightId, AiThread thread)
{
    const std::optional<Highlight> highlight = host_.highlights().byId(highlightId);
    if (!highlight)
        co_return;
    QList<AiThread> remaining = highlight->aiThreads;
    remaining.removeIf([&](const AiThread& entry) { return entry.id == thread.id; });
    // The highlight stays if it has another thread, did not come from a query, or holds a thought.
    // A query highlight with one thread and no notes fails all three tests and is deleted whole;
    // with one note it stays, with an empty thread list.
    if (!remaining.isEmpty() || highlight->origin != HighlightOrigin::Query || !highlight->notes.isEmpty()) {
        const QDateTime now = host_.services().clock->now();
        QCoro::Task<bool> changing = host_.highlights().mutate(
            highlightId,
            [remaining, now](const Highlight& current) -> std::optional<Highlight> {
                return current.copyWith({.updatedAt = now, .aiThreads = remaining});
            },
            std::nullopt);
        co_await boundTo(this, std::move(changing));
        co_return;
    }
    // A query anchor that only held this conversation goes with it.
    QCoro::Task<> deleting = deleteHighlightFromPanel(highlightId);
    co_await boundTo(this, std::move(deleting));
}

void ReaderNotePanelController::showLayer()
{
    const std::optional<Highlight> highlight =
        highlightId_ ? host_.highlights().byId(*highlightId_) : std::nullopt;
    // Reached both when no panel is wanted and when the id is set but its highlight no longer
    // exists.
    if (!highlight) {
        if (panel_) {
            panel_->hide();
            // deleteLater keeps the widget alive until control is back in the event loop, which
            // matters if this runs inside one of the panel's own actions. The pointer is cleared
            // at once, so the next showLayer makes a new panel.
            panel_->deleteLater();
            panel_ = nullptr;
        }
        if (highlightId_) {
            // Deleted meanwhile: after this frame the panel is let go.
            QPointer<ReaderNotePanelController> self(this);
            QTimer::singleShot(0, this, [self] {
                // Everything is checked again because the state may have moved on: the panel
                // closed, another highlight opened, or this one restored. When several of these
                // calls are queued, the first clears the id and the rest stop here.
                if (!self || self->host_.closing() || !self->highlightId_ ||
                    self->host_.highlights().byId(*self->highlightId_))
                    return;
                self->highlightId_.reset();
                self->closing_ = false;
                self->host_.rebuild();
            });
        }
        return;
    }
    if (!panel_)
        panel_ = makePanel();
    // An existing panel is reused when another highlight is opened; it simply gets the new state.
    panel_->setState(*highlight, host_.effectiveOptions(), closing_);
    panel_->setVisible(host_.pageShown());
}

void ReaderNotePanelController::placeLayer(const QRect& whole)
{
    if (!panel_)
        return;
    panel_->setGeometry(whole);
    panel_->raise();
}

ReaderNotePanel* ReaderNotePanelController::makePanel()
{
    ReaderNotePanelActions actions{
        .writeNote = work_.writeNote,
        .editNote = work_.editNote,
        .deleteNote = work_.deleteNote,
        .updateStyle = work_.updateStyle,
        .copy =
            [this] {
                if (const std::optional<Highlight> shown = shownHighlight())
                    work_.copyQuote(*shown);
            },
        .share =
            [this] {
                if (const std::optional<Highlight> shown = shownHighlight())
                    work_.shareQuote(*shown);
            },
        .deleteHighlight = [this](QString id) { return deleteHighlightFromPanel(std::move(id)); },
        .continueAi = [this] { continueAi(); },
        .deleteAiThread =
            [this](QString id, AiThread thread) {
                return deleteAiThreadFromPanel(std::move(id), std::move(thread));
            },
        .close = [this] { close(); },
    };
    QWidget& screen = host_.hostWidget();
    auto* panel =
        new ReaderNotePanel(std::move(actions), *host_.services().toast, *host_.services().clock, &screen);
    panel->setGeometry(screen.rect());
    panel->show();
    return panel;
}

void ReaderNotePanelController::continueAi()
{
    if (!highlightId_)
        return;
    // A copy, so the id passed on stays valid whatever the close and its rebuild do to
    // highlightId_.
    const QString highlightId = *highlightId_;
    close();
    work_.continueAi(highlightId);
}
