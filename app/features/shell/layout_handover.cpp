/*
 * Carries the article being read, and the place in it, from one layout to the other. Leaving the
 * phone layout is destructive: visible readers are popped and the search and collection pages are
 * asked to close. Asking the desktop workspace just reads its state.
 */
#include "app/features/shell/layout_handover.h"

#include "app/features/desktop/workspace/desktop_reader_column.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/desktop/workspace/reader_desktop_pane.h"
#include "app/features/reader/reader_navigation.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/shell/phone/article_search_page.h"
#include "app/features/shell/phone/collection_detail_screen.h"

#include <QWidget>

namespace {

OpenReading readingOf(const ReaderScreen& screen)
{
    return {screen.currentArticle(), screen.progress().progress()};
}

} // namespace

std::optional<OpenReading> takePhoneReading(QWidget* window)
{
    if (!window)
        return std::nullopt;
    std::optional<OpenReading> reading;
    // Children in the order they were made: the last shown one is on top.
    for (ReaderRoute* route : window->findChildren<ReaderRoute*>(Qt::FindDirectChildrenOnly)) {
        if (!route->isVisible())
            continue;
        // A later reader overwrites an earlier one, so with two stacked the one made last is
        // returned.
        reading = readingOf(*route->screen());
        // The reader saves its place as it closes.
        route->pop();
    }
    // Searched at any depth, since showArticleSearch() parents its page to a route and not to the
    // window.
    for (ArticleSearchPage* page : window->findChildren<ArticleSearchPage*>())
        Q_EMIT page->closeRequested();
    for (CollectionDetailScreen* page : window->findChildren<CollectionDetailScreen*>())
        Q_EMIT page->closeRequested();
    return reading;
}

std::optional<OpenReading> desktopReading(const DesktopWorkspaceShell& workspace)
{
    const auto* pane = qobject_cast<ReaderDesktopPane*>(workspace.readerColumn()->reader());
    // A pane can be there while the column shows something else; that counts as not reading.
    if (!pane || workspace.readerColumn()->shows() != DesktopReaderColumn::Shows::Reader)
        return std::nullopt;
    return readingOf(*pane->screen());
}
