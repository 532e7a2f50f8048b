/*
 * Builds one reader screen and connects its page, layers and tools to the progress tracker. The
 * constructor makes the tools, the tracker and the layers in an order their references depend on,
 * draws once, and then starts loading options and preparing the page. After that, state changes
 * come together in rebuild(), which sets what is visible and hands over to layoutLayers() for
 * position and stacking. Page messages pass through the dispatcher to their handlers, and the
 * resulting engagement signal goes to the tracker. Because work can resume while the screen is
 * being destroyed, the destructor first sets a flag that such work checks.
 */
#include "app/features/reader/reader_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/notifier.h"
#include "account/src/ui/vask_sheet_host.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/library_change_subscription.h"
#include "app/features/reader/ai/reader_assistant.h"
#include "app/features/reader/details/reader_details.h"
#include "app/features/reader/find/reader_find.h"
#include "app/features/reader/gallery/reader_gallery.h"
#include "app/features/reader/notes/reader_article_notes.h"
#include "app/features/reader/notes/reader_notes_controller.h"
#include "app/features/reader/options/reader_appearance.h"
#include "app/features/reader/original/reader_original.h"
#include "app/features/reader/reader_chrome.h"
#include "app/features/reader/reader_embed_controller.h"
#include "app/features/reader/reader_embedding.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen_layers.h"
#include "app/features/reader/reader_snack_bar.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "app/features/reader/share/reader_share.h"
#include "app/features/reader/translation/reader_translation.h"
#include "app/ui/app_toast.h"

#include <QGuiApplication>
#include <QPainter>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"Reader"_s;
// Also used by layoutLayers() to place the snack bar above the capsule.
constexpr int kCapsuleBottomGap = 12;

// The scroll hook a reader leaves with its controller; the reader may be gone when it runs.
void scrollReaderTo(const QPointer<ReaderScreen>& screen, double fraction)
{
    // There may be a screen but no page at the moment, in which case the request is dropped.
    if (screen && screen->bridge())
        screen->runPageScript(readerScrollToPercentScript(fraction));
}

// The refresh hook: its own coroutine, so nothing it needs lives in a lambda's captures. Its
// caller goes on when the reader closes meanwhile, as after a refresh: only a failed read of the
// annotations reaches it.
QCoro::Task<> refreshReader(QPointer<ReaderScreen> screen)
{
    if (!screen)
        co_return;
    QCoro::Task<> refreshing = screen->refreshAnnotationsFromRepo();
    try {
        co_await std::move(refreshing);
    } catch (const OwnerGone& gone) {
        // The screen went while the annotations were being read. A failure carried along is the
        // read's own, so it is passed on; otherwise the refresh ends quietly.
        if (gone.workFailure())
            std::rethrow_exception(gone.workFailure());
    }
}

} // namespace

// Checks the services once, at construction, so the rest of the screen can use them without null
// tests. A missing one throws std::invalid_argument naming the part. The sheets are not checked,
// because the screen can run without them.
ReaderScreenServices ReaderScreenServices::resolved() const
{
    const auto require = [](bool given, const char* part) {
        if (!given)
            throw std::invalid_argument(std::string("the reader screen needs its ") + part);
    };
    require(repository != nullptr, "repository");
    require(recycleBin != nullptr, "recycle bin");
    require(annotations != nullptr, "annotation editor");
    require(sessions != nullptr, "reading sessions");
    require(preferences != nullptr, "preferences");
    require(theme != nullptr, "paper theme");
    require(clock != nullptr, "clock");
    require(toast != nullptr, "toast");
    require(bool(bridgeFactory), "page bridge factory");
    require(bool(scheduleAgentPush), "agent push request");
    ReaderScreenServices done = *this;
    // An empty directory means the caller has no preference, and the platform's application data
    // location is used.
    if (done.supportDir.isEmpty())
        done.supportDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return done;
}

// Several callbacks handed over here name parts that are made further down, such as the snack bar
// and the progress tracker. They may therefore run only after the constructor has reached those
// parts; keep this in mind when moving a line or calling one of them early.
ReaderScreen::ReaderScreen(ReaderScreenConfig config, ReaderScreenServices services, QWidget* parent)
    : QWidget(parent)
    , config_(std::move(config))
    , services_(services.resolved())
    , sheets_(services_.sheets.value_or(ReaderScreenSheets{}))
    , appearance_(std::make_unique<ReaderAppearance>(*this, [this] { return pushOptionsToWebView(); }))
    , highlights_(std::make_unique<ReaderHighlights>(
          *this, config_.initialHighlights,
          ReaderHighlightsWork{.offerUndo =
                                   [this](const QString& text, std::function<void()> undo) {
                                       // "撤销" in the accent colour, for 5 s.
                                       layers_.snackBar->showMessage(text, u"撤销"_s,
                                                                     readerAccentColor(effectiveOptions()),
                                                                     std::move(undo));
                                       // layoutLayers() is what places and raises the snack bar,
                                       // so it has to run after the message is set.
                                       layoutLayers();
                                   },
                               .showStored =
                                   [this] {
                                       startDetached(showStoredAnnotations(), kTag);
                                   }}))
    , builder_(std::make_unique<ArticlePageBuilder>(
          services_.supportDir, services_.repository->dataDirResolver(), *services_.preferences))
    , routing_(*this)
    , dispatcher_(routing_, [this] { return currentArticle().id; })
    , layers_{.pageHost = new QWidget(this),
              .errorView = new ReaderErrorView(this),
              .cover = new ReaderLoadingCover(this)}
{
    setObjectName(u"readerScreen"_s);
    // Promises Qt that paintEvent() covers the whole widget, so Qt does not erase the background
    // first. A paintEvent() that left a gap would show stale pixels there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // These tools receive the screen before progress_ exists, so their constructors must not call
    // currentArticle(), which goes through it.
    tools_.find = std::make_unique<ReaderFind>(*this);
    tools_.gallery = std::make_unique<ReaderGallery>(*this);
    tools_.share = std::make_unique<ReaderShare>(*this);
    tools_.original = std::make_unique<ReaderOriginal>(*this);
    tools_.assistant = std::make_unique<ReaderAssistant>(*this);
    tools_.translation =
        std::make_unique<ReaderTranslation>(*this, [this] { tools_.find->exitSearchMode(); });
    tools_.details = std::make_unique<ReaderDetails>(
        *this, ReaderDetailActions{
                   .findInText = [this] { tools_.find->enterSearchMode(); },
                   .openOriginal = [this] { tools_.original->openOriginalUrl(); },
                   .editContent = [this] { startDetached(tools_.original->editArticleContent(), kTag); },
                   .share = [this] { startDetached(tools_.share->openArticleShareSheet(), kTag); },
                   .close =
                       [this] {
                           Q_EMIT popRequested();
                       }});

    // A query of blanks counts as none; otherwise it would make the article open at the top
    // instead of at its saved position.
    const bool searchQueryPresent =
        config_.initialSearchQuery && !config_.initialSearchQuery->trimmed().isEmpty();
    // The hooks can capture the bare screen pointer because the screen owns the tracker, and the
    // tracker's timers end with it.
    progress_ = std::make_unique<ReaderProgressTracker>(
        config_.article,
        ReaderProgressSetup{.embedded = config_.embedded,
                            .anchorPercent = config_.anchorPercent,
                            .searchQueryPresent = searchQueryPresent},
        *services_.repository, *services_.sessions, *services_.clock,
        ReaderProgressHooks{.notePanelOpen = [this] { return notePanelOpen(); },
                            .hasSelection = [this] { return hasSelection(); },
                            .requestSelectionRect =
                                [this] {
                                    // The request comes from a timer, and the page may have been
                                    // dropped since it was started.
                                    if (bridge_)
                                        runPageScript(u"window.requestSelectionRect();"_s);
                                },
                            .changed =
                                [this] {
                                    rebuild();
                                }});

    auto* pageLayout = new QVBoxLayout(layers_.pageHost);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    connect(layers_.errorView, &ReaderErrorView::backRequested, this, &ReaderScreen::handleBack);
    connect(layers_.errorView, &ReaderErrorView::retryRequested, this, &ReaderScreen::retryPageLoad);
    // Back from the desktop pane has nowhere to go.
    layers_.errorView->setBackVisible(!config_.embedded);

    ReaderTopBarActions bar{
        .back = [this] { handleBack(); },
        .typography = [this] { openTypography(); },
        .details = [this] { openSheet(sheets_.openArticleDetail, u"article detail sheet"_s); },
        .titleTap = [this] { scrollToTop(); },
        .find = {},
        .toggleInspector = config_.onToggleInspector,
        .toggleNavigation = config_.onToggleNavigation,
    };
    // The pushed reader gets no find action in its bar, but the Ctrl+F shortcut below is made for
    // both kinds of reader.
    if (config_.embedded)
        bar.find = [this] {
            openSheet(sheets_.enterSearch, u"search in the article"_s);
        };
    layers_.topBar = new ReaderTopBar(config_.embedded, std::move(bar), this);

    // The desktop pane has no capsule: the pointer stays null there, so code that uses it has to
    // test it first.
    if (!config_.embedded) {
        layers_.capsule = new ReaderInspirationCapsule(
            {.typography = [this] { openTypography(); },
             .writeNote = [this] { openSheet(sheets_.writeArticleNote, u"article note input"_s); },
             .share =
                 [this] {
                     openSheet(sheets_.openShare, u"share sheet"_s);
                 }},
            this);
    }

    pulledRows_ = std::make_unique<LibraryChangeSubscription>(services_.repository->store(),
                                                              [this](const LibraryChange& change) {
                                                                  // Only changes marked as pulled by sync lead to a
                                                                  // new read of the annotations; others have no effect
                                                                  // here.
                                                                  if (change.pulledBySync)
                                                                      onRowsPulled();
                                                              });
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // The shortcut works while the focus is on the screen or one of its children, so Ctrl+F
    // elsewhere in the window is not taken by the reader.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &ReaderScreen::findKeyPressed);
    // Made before the notes controller, which takes references to both the selection controller
    // and the share tool.
    tools_.selection = std::make_unique<ReaderSelectionController>(
        *this,
        ReaderSelectionWork{
            .writeNote = [this] { openSelectionSheet(sheets_.writeNoteFromSelection, u"note input"_s); },
            .aiExplain = [this] { openSelectionSheet(sheets_.aiExplainFromSelection, u"AI explanation"_s); },
            .deleteHighlightWithUndo =
                [this](Highlight highlight) { return highlights_->deleteWithUndo(std::move(highlight)); },
            .shareText =
                [this](const QString& text) {
                    tools_.share->shareText(text);
                }});
    tools_.notes = std::make_unique<ReaderNotesController>(
        *this, *tools_.selection, *tools_.share,
        ReaderNotesWork{.continueAi =
                            [this](const QString& highlightId) {
                                // This slot and the next are optional, as the embedding code may
                                // supply no sheets; an absent one goes to slotMissing().
                                if (sheets_.continueAiOnHighlight) {
                                    sheets_.continueAiOnHighlight(*this, highlightId);
                                    return;
                                }
                                slotMissing(u"the AI assistant"_s);
                            },
                        .openArticleNotes =
                            [this] {
                                if (sheets_.openArticleNotes) {
                                    sheets_.openArticleNotes(*this);
                                    return;
                                }
                                slotMissing(u"the article notes screen"_s);
                            }});
    layers_.snackBar = new ReaderSnackBar(*services_.clock, this);
    QPointer<ReaderScreen> self(this);
    embedding_ = std::make_unique<ReaderEmbedding>(
        *this, config_, [self](double fraction) { scrollReaderTo(self, fraction); },
        [self]() -> QCoro::Task<> { return refreshReader(self); }, [this] { rebuild(); });
    // The cast gives null when the running application is not a GUI one; there is then no state to
    // follow.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                &ReaderScreen::handleApplicationState);

    // The first draw has to wait until here, because rebuild() uses the find, notes, selection and
    // embedding parts without checking that they exist.
    rebuild();
    // Kept for the first page. Until that page starts taking its article, onRowsPulled() can still
    // discard this read in favour of a newer one.
    firstAnnotations_ = readAnnotations();
    startDetached(initAndPrepare(), kTag);
}

ReaderScreen::~ReaderScreen()
{
    // Work that resumes while this runs finds the screen gone.
    disposing_ = true;
    builder_.reset();
    embedding_->detach();
    // Closed but not destroyed: the last position is written now, and currentArticle() still has a
    // tracker to ask while the remaining parts are taken down.
    progress_->close();
    queryTimer_.reset();
    tools_.find.reset();
    // The theme is a service from outside and can outlive the screen, so its changes must stop
    // reaching the appearance object during the teardown.
    disconnect(services_.theme, nullptr, appearance_.get(), nullptr);
    pulledRows_.reset();
    if (bridge_) {
        startDetached(bridge_->dispose(), kTag);
        bridge_.reset();
    }
    // Comes after close(), so the last progress write has already been started when the push is
    // requested.
    services_.scheduleAgentPush();
}

// The pointer alone is not enough: a QPointer still points to the screen while the body of its
// destructor runs. The flag covers that stretch.
bool ReaderScreen::live(const QPointer<ReaderScreen>& screen)
{
    return screen && !screen->disposing_;
}

const Article& ReaderScreen::currentArticle() const
{
    return progress_->currentArticle();
}

ReaderOptions ReaderScreen::effectiveOptions() const
{
    return appearance_->effective();
}

QCoro::Task<> ReaderScreen::initAndPrepare()
{
    QCoro::Task<> loading = appearance_->load();
    co_await boundTo(this, std::move(loading));
    // The wait may resume while the destructor is running, when builder_ and other parts are
    // already gone.
    if (disposing_)
        co_return;
    // Shows the loaded options on the cover before the slower page preparation begins.
    rebuild();
    QCoro::Task<> preparing = prepareReader();
    co_await std::move(preparing);
}

void ReaderScreen::watchPageLoad(quint64 token)
{
    QPointer<ReaderScreen> self(this);
    // Storing the new timer replaces the one of an earlier load, so one load is watched at a time.
    pageLoadTimer_ = services_.clock->startTimer(kPageLoadTimeout, [self, token] {
        // The token ties the timer to its load: a timer started for token 3 does nothing once
        // pageToken_ is 4. A page that finished, or already shows an error, is left alone as well.
        if (!live(self) || token != self->pageToken_ || !self->loading_ || self->error_)
            return;
        UnifiedLog::warn(kTag, u"page did not load within %1 ms article=%2"_s.arg(kPageLoadTimeout.count())
                                   .arg(self->currentArticle().id));
        self->showError(kPageLoadTimeoutMessage);
    });
}

void ReaderScreen::retryPageLoad()
{
    UnifiedLog::info(kTag, u"retry page load article="_s + currentArticle().id);
    // The error is cleared and loading set together, so the next rebuild() swaps the error view
    // for the cover.
    error_.reset();
    loading_ = true;
    finishedToken_ = 0;
    // The page that did not load may have begun taking its article; the new one starts afresh.
    progress_->setArticleStarted(false);
    // Drawn before the preparation starts, so the tap on retry has a visible effect at once.
    rebuild();
    startDetached(prepareReader(), kTag);
}

// --- what the screen shows -------------------------------------------------------------------

void ReaderScreen::rebuild()
{
    // Hooks can still call this during the destructor, when tools_.find has been reset and the
    // calls below would use a null pointer.
    if (disposing_)
        return;
    const ReaderOptions effective = effectiveOptions();
    layers_.cover->setOptions(effective);
    layers_.errorView->setOptions(effective);
    layers_.errorView->setMessage(error_.value_or(QString()));
    // Retry is offered for a timeout only. With no error the comparison is false, since an empty
    // optional equals no message.
    layers_.errorView->setRetryVisible(error_ == kPageLoadTimeoutMessage);

    layers_.pageHost->setVisible(!error_);
    layers_.errorView->setVisible(error_.has_value());
    // The cover lies over the page instead of replacing it: while loading without an error both
    // are shown, and the page loads underneath.
    layers_.cover->setVisible(loading_);

    const bool chrome = !loading_ && !error_;
    // While searching, the top bar and the capsule both step aside, although the page stays in
    // view.
    layers_.topBar->setVisible(chrome && !tools_.find->searching());
    layers_.topBar->setState({.options = effective,
                              .topInset = topInset_,
                              .assetsCount = tools_.notes->assetsCount(),
                              .title = currentArticle().title,
                              .showTitle = progress_->titleShown(),
                              .inspectorOpen = embedding_->inspectorOpen(),
                              .navigationCollapsed = embedding_->navigationCollapsed(),
                              .primary = paperThemeData(services_.theme->current()).accent});
    if (layers_.capsule) {
        // Has to be read before setVisible() changes it, since setShown() is told whether the
        // capsule was on screen until now.
        const bool wasVisible = layers_.capsule->isVisible();
        layers_.capsule->setVisible(chrome && !tools_.find->searching());
        layers_.capsule->setOptions(effective);
        layers_.capsule->setHasNotes(!tools_.notes->articleNotes().notes().isEmpty());
        // An open note panel or a selection keeps the capsule away even when the tracker would
        // show it.
        layers_.capsule->setShown(progress_->chromeVisible() && !notePanelOpen() && !hasSelection(),
                                  wasVisible);
    }
    // The tools update their own layers first, so that layoutLayers() places them in their new
    // state.
    tools_.selection->showLayer(tools_.notes->sheetOpen());
    tools_.notes->showLayer();
    tools_.find->showLayer();
    layoutLayers();
    update();
}

void ReaderScreen::layoutLayers()
{
    const QRect whole = rect();
    layers_.pageHost->setGeometry(whole);
    layers_.errorView->setGeometry(whole);
    layers_.cover->setGeometry(whole);
    layers_.topBar->setGeometry(0, 0, width(), layers_.topBar->height());
    // The point is the horizontal middle, above the gap and the bottom inset: a 400 by 800 screen
    // with an inset of 20 gives (200, 768).
    if (layers_.capsule)
        layers_.capsule->placeAt(
            QPoint(width() / 2, height() - kCapsuleBottomGap - static_cast<int>(bottomInset_)));

    // raise() puts a widget on top of its siblings, so the order of the calls from here on is the
    // stacking order from bottom to top. Moving one changes what covers what.
    layers_.pageHost->lower();
    layers_.errorView->raise();
    layers_.cover->raise();
    layers_.topBar->raise();
    tools_.find->placeLayer(width());
    if (layers_.capsule)
        layers_.capsule->raise();
    // A layout can be asked for before the constructor has made the notes controller; only the
    // layers above are placed then.
    if (!tools_.notes)
        return;
    tools_.selection->placeLayer(whole);
    tools_.notes->placeLayer(whole);
    // Above the capsule, where there is one.
    layers_.snackBar->placeIn(size(),
                              layers_.capsule ? kCapsuleBottomGap + layers_.capsule->height() + 8 : 16);
    layers_.snackBar->raise();
    // A sheet open over the reader stays above its layers.
    for (VaskSheetHost* sheet : findChildren<VaskSheetHost*>(QString(), Qt::FindDirectChildrenOnly))
        sheet->raise();
}

void ReaderScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void ReaderScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), effectiveOptions().skin().background());
}

// --- desktop workspace ------------------------------------------------------------------------

// --- taps, back and the page's small requests ------------------------------------------------

void ReaderScreen::handleBack()
{
    // The first back closes the panel, and only the next one leaves the screen.
    if (notePanelOpen()) {
        closeNotePanel();
        return;
    }
    // Saved before the signal, because its receiver may take the screen away.
    progress_->saveProgressNow();
    Q_EMIT popRequested();
}

// Returns whether the screen may be left. Search mode and the note panel each use up one request,
// in that order, so with both open the third call is the one that returns true. The progress is
// saved only then.
bool ReaderScreen::maybePop()
{
    if (tools_.find->searching()) {
        tools_.find->exitSearchMode();
        return false;
    }
    if (notePanelOpen()) {
        closeNotePanel();
        return false;
    }
    progress_->saveProgressNow();
    return true;
}

void ReaderScreen::scrollToTop()
{
    runPageScript(u"window.scrollTo({ top: 0, behavior: \"smooth\" });"_s);
}

void ReaderScreen::findKeyPressed()
{
    if (disposing_)
        return;
    // Pressing the key again during a search selects the query for retyping instead of opening
    // search a second time.
    if (!tools_.find->searching()) {
        openSheet(sheets_.enterSearch, u"search in the article"_s);
        return;
    }
    tools_.find->selectQueryAgain();
}

void ReaderScreen::openTypography()
{
    // The sheet covers the page: a selection menu left open would float over it.
    if (hasSelection())
        dismissSelection();
    // openSheet() dismisses a selection only when its slot is filled; the check above does so even
    // when there is no typography panel to open.
    openSheet(sheets_.openTypography, u"typography panel"_s);
}

// Runs an optional sheet of the screen. With an empty slot it only logs the name, and the
// selection stays as it was, since nothing is going to cover it.
void ReaderScreen::openSheet(const std::function<void(ReaderScreen&)>& slot, const QString& name)
{
    if (slot) {
        // A sheet over the page takes the place of the bubble of the selection.
        if (hasSelection())
            dismissSelection();
        slot(*this);
        return;
    }
    UnifiedLog::info(kTag, name + u" is not available yet"_s);
}

// --- page messages ---------------------------------------------------------------------------

void ReaderScreen::onWebMessage(const QString& text)
{
    QPointer<ReaderScreen> self(this);
    // The handler runs inside this call and may close the screen, so the screen is checked again
    // before the tracker is used. A dropped message yields None, which engages nothing.
    const ReaderEngagementSignal signal = dispatcher_.dispatch(text);
    if (live(self))
        progress_->engageFromPage(signal);
}

// --- application, theme and pulled rows ------------------------------------------------------

void ReaderScreen::handleApplicationState(Qt::ApplicationState state)
{
    if (disposing_)
        return;
    progress_->applicationStateChanged(state);
}

// Treats a pull by the stage the page is in: before the article is handed over the pending first
// read is discarded, afterwards the annotations are refreshed on the page in place.
void ReaderScreen::onRowsPulled()
{
    // A page not yet handed its article gets annotations read after this pull.
    if (!progress_->articleStarted())
        firstAnnotations_.reset();
    else
        startDetached(refreshAnnotationsFromRepo(), kTag);
}
