#include "app/features/desktop/workspace/desktop_workspace_saves.h"

#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool isSaved(const QList<Article>& articles, const QString& url)
{
    return std::any_of(articles.cbegin(), articles.cend(), [&url](const Article& a) { return a.url == url; });
}

bool holdsId(const QList<Article>& articles, const QString& id)
{
    return std::any_of(articles.cbegin(), articles.cend(), [&id](const Article& a) { return a.id == id; });
}

} // namespace

DesktopWorkspaceSaves::DesktopWorkspaceSaves(DesktopWorkspaceShellState& state)
    : state_(state)
{}

void DesktopWorkspaceSaves::follow(const SaveEvent& event)
{
    if (event.phase == SavePhase::Parsing) {
        if (isSaved(state_.articles(), event.url) || pendingUrls_.contains(event.url))
            return;
        pendingUrls_.prepend(event.url);
        Q_EMIT changed();
        return;
    }
    const bool hadRow = pendingUrls_.removeAll(event.url) > 0;
    if (hadRow)
        Q_EMIT changed();
    finish(event, hadRow);
}

void DesktopWorkspaceSaves::finish(const SaveEvent& event, bool hadRow)
{
    switch (event.phase) {
    case SavePhase::Done: {
        if (!event.article)
            return;
        const Article& article = *event.article;
        // The change this save announced reloads the list (and may have done so before its
        // outcome arrived): an article already listed needs no second read of the library. One
        // whose save had a row, or that came back from the recycle bin, is new to the list all
        // the same and is selected.
        const bool inList = holdsId(state_.articles(), article.id);
        const bool listed = inList && !hadRow && !event.restored;
        if (!inList)
            state_.startReload(false, article.id);
        else if (!listed)
            state_.selection().select(article.id);
        if (event.restored)
            state_.showToast(u"已在回收站找回《"_s + article.title + u"》"_s);
        else if (!listed && !article.contentPath)
            state_.showFailureToast(u"已收藏《"_s + article.title + u"》，正文抓取失败"_s +
                                    (event.error ? u"："_s + *event.error : QString()));
        else if (!listed)
            state_.showToast(u"已收藏《"_s + article.title + u"》"_s);
        return;
    }
    case SavePhase::Duplicate:
        if (!event.article)
            return;
        state_.selection().select(event.article->id);
        state_.showToast(u"文章已在文库中，已为你定位"_s);
        return;
    case SavePhase::Failed:
        state_.showFailureToast(u"收藏失败："_s + (event.error && !event.error->trimmed().isEmpty()
                                                       ? *event.error
                                                       : u"请检查链接"_s));
        return;
    case SavePhase::Parsing:
        return;
    }
}
