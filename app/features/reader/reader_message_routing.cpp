/*
 * Turns each page callback into a call on the screen or on one of its tools, fetched from the
 * screen at the moment of the call, so this class keeps nothing but the reference to the screen.
 * Work that comes back as a task is started detached under the reader's log tag, and the callback
 * returns to the page without awaiting it. Only a tap and a highlight click decide something here,
 * by looking at the screen's state first.
 */
#include "app/features/reader/reader_message_routing.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/unified_log.h"
#include "app/features/reader/find/reader_find.h"
#include "app/features/reader/gallery/reader_gallery.h"
#include "app/features/reader/notes/reader_notes_controller.h"
#include "app/features/reader/original/reader_original.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "app/features/reader/share/reader_share.h"
#include "app/features/reader/translation/reader_translation.h"

using namespace Qt::StringLiterals;

namespace {

const QString kRoutingTag = u"Reader"_s;

} // namespace

ReaderMessageRouting::ReaderMessageRouting(ReaderScreen& screen)
    : screen_(screen)
{}

void ReaderMessageRouting::onScrollDelta(double delta, double scrollY)
{
    screen_.progress().handleScroll(delta, scrollY);
}

void ReaderMessageRouting::onTap()
{
    // One tap undoes one thing, in this order. With a selection and an open note panel, the first
    // tap drops only the selection and leaves the panel for the next; the chrome is shown only
    // when neither stood in the way.
    if (screen_.hasSelection()) {
        screen_.dismissSelection();
        return;
    }
    if (screen_.notePanelOpen()) {
        screen_.closeNotePanel();
        return;
    }
    // Never hides the capsule.
    screen_.progress().showChrome();
}

void ReaderMessageRouting::onProgress(double percent)
{
    screen_.progress().handleProgress(percent);
}

void ReaderMessageRouting::onTitleLongPress()
{
    screen_.tools().share->copyArticleTitle();
}

void ReaderMessageRouting::onSelection(const ReaderSelectionMessage& message)
{
    screen_.tools().selection->handleSelection(message);
}

void ReaderMessageRouting::onSelectionRect(const ReaderSelectionRectMessage& message)
{
    screen_.tools().selection->handleSelectionRect(message);
}

void ReaderMessageRouting::onHighlightClicked(const QString& id)
{
    // A closing reader must not get a new panel on top, so the click is dropped without a log
    // line.
    if (screen_.closing())
        return;
    // The page can report an id that the reader's state does not hold; opening a panel for it
    // would have nothing to show.
    if (id.isEmpty() || !screen_.highlights().byId(id)) {
        UnifiedLog::warn(kRoutingTag, u"highlightClicked: highlight not found in state, id="_s + id);
        return;
    }
    if (screen_.sheets_.openNotePanel) {
        screen_.sheets_.openNotePanel(screen_, id);
        return;
    }
    UnifiedLog::info(kRoutingTag, u"note panel is not available yet"_s);
}

void ReaderMessageRouting::onNoteCardTapped(const ReaderNoteCardTap& tap)
{
    screen_.tools().notes->handleNoteCardTapped(tap);
}

void ReaderMessageRouting::onSearchState(const ReaderSearchState& state)
{
    screen_.tools().find->handleSearchState(state);
}

void ReaderMessageRouting::onImageTap(const ReaderImageTap& tap)
{
    startDetached(screen_.tools().gallery->handleImageTap(tap), kRoutingTag);
}

void ReaderMessageRouting::onOpenAiOutline()
{
    screen_.openSheet(screen_.sheets_.openArticleOutline, u"the article outline"_s);
}

void ReaderMessageRouting::onTranslateTap()
{
    startDetached(screen_.tools().translation->handleTranslateTap(), kRoutingTag);
}

void ReaderMessageRouting::onOpenOriginal()
{
    screen_.tools().original->openOriginalUrl();
}

void ReaderMessageRouting::onRecapture()
{
    startDetached(screen_.tools().original->recaptureFromWeb(), kRoutingTag);
}
