/*
 * Decides the layout for a width, the articles a section lists and which one is selected. The
 * functions keep no state: callers pass in the lists and the current id and get a new value back.
 * An empty optional from the selection functions means that nothing is selected.
 */
#include "app/features/desktop/desktop_workspace_state.h"

#include "app/features/desktop/desktop_article_filter.h"

#include <algorithm>

DesktopLayoutMode desktopLayoutModeForWidth(double width)
{
    if (width >= 1100.0)
        return DesktopLayoutMode::ThreePane;
    if (width >= 760.0)
        return DesktopLayoutMode::TwoPane;
    return DesktopLayoutMode::CompactMobile;
}

namespace {

bool matchesQuery(const Article& article, const QString& needle)
{
    return article.title.toLower().contains(needle) || article.author.toLower().contains(needle) ||
           article.source.label().toLower().contains(needle) || article.url.toLower().contains(needle);
}

} // namespace

QList<Article> filterAndSortDesktopArticles(const QList<Article>& articles, const DesktopNavSection& section,
                                            const QSet<QString>& collectionArticleIds, const QString& query)
{
    QList<Article> result;
    if (!section.isLibraryView())
        return result;

    // The query is trimmed and lower-cased once here, and matchesQuery lower-cases the fields; a
    // query of blanks filters nothing out.
    const QString needle = query.trimmed().toLower();
    for (const Article& article : articles) {
        if (!desktopSectionHolds(article, section.kind(), collectionArticleIds))
            continue;
        if (!needle.isEmpty() && !matchesQuery(article, needle))
            continue;
        result.append(article);
    }

    if (section.kind() == DesktopNavKind::Recent) {
        // Latest update first, then latest save; articles equal in both keep the order they came
        // in.
        std::stable_sort(result.begin(), result.end(), [](const Article& a, const Article& b) {
            if (a.updatedAt != b.updatedAt)
                return a.updatedAt > b.updatedAt;
            return a.savedAt > b.savedAt;
        });
    } else {
        // Equal save times count as sorted, so ties do not trigger the sort.
        const auto savedLater = [](const Article& a, const Article& b) {
            return a.savedAt > b.savedAt;
        };
        // The library comes in this order already; only another source needs the sort.
        if (!std::is_sorted(result.cbegin(), result.cend(), savedLater))
            std::stable_sort(result.begin(), result.end(), savedLater);
    }
    return result;
}

namespace {

bool containsId(const QList<Article>& articles, const QString& id)
{
    return std::any_of(articles.cbegin(), articles.cend(), [&id](const Article& a) { return a.id == id; });
}

} // namespace

std::optional<QString> resolveSelectedAfterReload(const std::optional<QString>& previousId,
                                                  const QList<Article>& allArticles, bool navigation,
                                                  const QList<Article>& visibleArticles)
{
    // An article marked as removed counts as gone even though it is still in the list.
    const bool exists = previousId.has_value() && std::any_of(allArticles.cbegin(), allArticles.cend(),
                                                              [&previousId](const Article& a) {
                                                                  return a.id == *previousId && !a.isRemoved;
                                                              });

    if (visibleArticles.isEmpty()) {
        // A plain reload keeps the selected article even when nothing is listed, for example under
        // a search without hits; a change of section clears the selection.
        if (exists && !navigation)
            return previousId;
        return std::nullopt;
    }
    if (!exists)
        return visibleArticles.first().id;
    // Kept without a look at the visible list, so an article that a search has just hidden stays
    // selected.
    if (!navigation)
        return previousId;
    if (containsId(visibleArticles, *previousId))
        return previousId;
    return visibleArticles.first().id;
}

std::optional<QString> nextSelectionAfterMove(const QList<Article>& visibleArticles,
                                              const std::optional<QString>& currentId, int step)
{
    if (visibleArticles.isEmpty())
        return std::nullopt;
    // With nothing selected, a negative step starts at the last article and any other at the
    // first.
    if (!currentId)
        return step < 0 ? visibleArticles.last().id : visibleArticles.first().id;

    const auto it = std::find_if(visibleArticles.cbegin(), visibleArticles.cend(),
                                 [&currentId](const Article& a) { return a.id == *currentId; });
    // A selected article that is not listed sends either direction to the first one.
    if (it == visibleArticles.cend())
        return visibleArticles.first().id;

    const qint64 last = visibleArticles.size() - 1;
    // Of five articles, index 3 with step 4 gives 7, which is held to 4.
    const qint64 target = std::clamp<qint64>(qint64(it - visibleArticles.cbegin()) + step, 0, last);
    return visibleArticles.at(target).id;
}
