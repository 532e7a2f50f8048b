/*
 * Applies clicks, arrow keys and the search field's Enter to the selection, testing them against
 * the section and the rows that the host lists. A gesture that takes effect first makes the host
 * forget the article a reload was to select, then stores the new ids and signals `changed`. The
 * selection of several is either empty or holds at least two ids, so code that reads it needs no
 * case for a single row.
 */
#include "app/features/desktop/workspace/desktop_workspace_selection.h"

#include "app/features/desktop/desktop_workspace_state.h"
#include "app/features/desktop/workspace/desktop_workspace_host.h"

#include <algorithm>

DesktopWorkspaceSelection::DesktopWorkspaceSelection(DesktopWorkspaceHost& host)
    : host_(host)
{}

void DesktopWorkspaceSelection::select(const QString& id)
{
    // Done before the early return, so choosing the row that is already selected still outranks a
    // reload's choice.
    host_.forgetRequestedArticle();
    if (selectedId_ == id && multiSelection_.isEmpty())
        return;
    selectedId_ = id;
    multiSelection_.clear();
    Q_EMIT changed();
}

void DesktopWorkspaceSelection::toggle(const QString& id)
{
    if (!host_.section().isLibraryView() || !host_.isListed(id))
        return;
    host_.forgetRequestedArticle();
    QStringList chosen = multiSelection_;
    // The first Ctrl-click starts from the selected article: with A selected, a click on B gives A
    // and B. A selected article that is not listed is left out.
    if (chosen.isEmpty() && selectedId_ && host_.isListed(*selectedId_))
        chosen.append(*selectedId_);
    if (chosen.contains(id))
        chosen.removeAll(id);
    else
        chosen.append(id);
    // Ctrl-click on the only selected row empties the choice; selecting that row again keeps the
    // reader from losing its article.
    if (chosen.isEmpty()) {
        select(id);
        return;
    }
    // The reader keeps its article while it stays selected; otherwise it shows the last one chosen.
    if (!selectedId_ || !chosen.contains(*selectedId_))
        selectedId_ = chosen.last();
    // Walking the list puts the ids in list order, whatever the order of the clicks, and drops
    // those no longer listed.
    QStringList ordered;
    for (const Article& article : host_.listedArticles()) {
        if (chosen.contains(article.id))
            ordered.append(article.id);
    }
    multiSelection_ = ordered.size() >= 2 ? ordered : QStringList();
    Q_EMIT changed();
}

void DesktopWorkspaceSelection::extendTo(const QString& id)
{
    if (!host_.section().isLibraryView() || !host_.isListed(id))
        return;
    if (!selectedId_ || !host_.isListed(*selectedId_)) {
        select(id);
        return;
    }
    host_.forgetRequestedArticle();
    const QList<Article> listed = host_.listedArticles();
    const auto at = [&listed](const QString& wanted) {
        return std::find_if(listed.cbegin(), listed.cend(),
                            [&](const Article& a) { return a.id == wanted; }) -
               listed.cbegin();
    };
    // Works in both directions: with row 5 selected, a click on row 2 takes rows 2 to 5.
    // selectedId_ does not move, so a further Shift-click on row 7 takes 5 to 7. An id missing
    // from the list would give an index past its end, hence the checks above.
    const qsizetype from = std::min(at(*selectedId_), at(id));
    const qsizetype to = std::max(at(*selectedId_), at(id));
    QStringList range;
    for (qsizetype i = from; i <= to; ++i)
        range.append(listed[i].id);
    multiSelection_ = range.size() >= 2 ? range : QStringList();
    Q_EMIT changed();
}

void DesktopWorkspaceSelection::move(int step)
{
    if (!host_.section().isLibraryView())
        return;
    const std::optional<QString> target = nextSelectionAfterMove(host_.listedArticles(), selectedId_, step);
    if (target && target != selectedId_)
        select(*target);
}

void DesktopWorkspaceSelection::commitSearch()
{
    const QList<Article> listed = host_.listedArticles();
    if (!host_.section().isLibraryView() || listed.isEmpty())
        return;
    if (!selectedId_ || !host_.isListed(*selectedId_))
        select(listed.first().id);
}

void DesktopWorkspaceSelection::dropUnlisted()
{
    if (multiSelection_.isEmpty())
        return;
    // selectedId_ stays even when its row is gone, and no signal is sent, so the caller has to ask
    // for the rebuild.
    multiSelection_.removeIf([this](const QString& id) { return !host_.isListed(id); });
    if (multiSelection_.size() < 2)
        multiSelection_.clear();
}
