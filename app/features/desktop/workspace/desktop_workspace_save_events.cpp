// The workspace's answer to the progress of saves from a URL: rows for saves in flight, the new
// article selected, and one toast per outcome.

#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"

#include <algorithm>

using namespace Qt::StringLiterals;

void DesktopWorkspaceShellState::handleSaveEvent(const SaveEvent& event)
{
    if (event.phase == SavePhase::Parsing) {
        const bool saved = std::any_of(articles().cbegin(), articles().cend(),
                                       [&event](const Article& a) { return a.url == event.url; });
        if (saved || pendingUrls_.contains(event.url))
            return;
        pendingUrls_.prepend(event.url);
        Q_EMIT changed();
        return;
    }
    const bool hadRow = pendingUrls_.removeAll(event.url) > 0;
    if (hadRow)
        Q_EMIT changed();

    switch (event.phase) {
    case SavePhase::Done: {
        if (!event.article)
            return;
        const Article& article = *event.article;
        // The change this save announced may have reloaded the list before its outcome arrived:
        // an article whose save had a row, or that came back from the recycle bin, is new to
        // the list all the same.
        const bool listed = isLoaded(article.id) && !hadRow && !event.restored;
        startReload(false, listed ? std::nullopt : std::optional<QString>(article.id));
        if (event.restored)
            showToast(u"已在回收站找回《"_s + article.title + u"》"_s);
        else if (!listed && !article.contentPath)
            showFailureToast(u"已收藏《"_s + article.title + u"》，正文抓取失败"_s);
        else if (!listed)
            showToast(u"已收藏《"_s + article.title + u"》"_s);
        return;
    }
    case SavePhase::Duplicate:
        if (!event.article)
            return;
        selection().select(event.article->id);
        showToast(u"文章已在文库中，已为你定位"_s);
        return;
    case SavePhase::Failed:
        showFailureToast(u"收藏失败："_s +
                         (event.error && !event.error->trimmed().isEmpty() ? *event.error : u"请检查链接"_s));
        return;
    case SavePhase::Parsing:
        return;
    }
}
