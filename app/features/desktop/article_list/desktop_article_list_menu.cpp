/*
 * Derives the ordered entries of a row's context menu from the article's state; the pane turns
 * them into menu actions and maps a chosen entry's value back to a signal.
 */
#include "app/features/desktop/article_list/desktop_article_list_menu.h"

using namespace Qt::StringLiterals;

QList<DesktopArticleMenuEntry> desktopArticleMenuEntries(const Article& article, bool canRemoveFromCollection)
{
    const DesktopArticleMenuEntry divider;
    QList<DesktopArticleMenuEntry> entries = {
        {article.starred ? u"取消标星"_s : u"标星"_s, u"star"_s},
        {article.status == ArticleStatus::Unread ? u"标为已读"_s : u"标为未读"_s, u"status"_s},
        {u"加入合集…"_s, u"collection"_s},
    };
    if (canRemoveFromCollection)
        entries.append({u"从当前合集移出"_s, u"remove_collection"_s});
    if (!article.url.isEmpty()) {
        entries.append(divider);
        entries.append({u"打开原文"_s, u"open_original"_s});
        entries.append({u"复制原文链接"_s, u"copy_link"_s});
        // Refetching needs a URL to fetch from, so this sits inside the URL branch.
        if (!article.contentPath)
            entries.append({u"重新抓取正文"_s, u"refetch"_s});
    }
    entries.append(divider);
    entries.append({u"删除文章…"_s, u"delete"_s});
    return entries;
}
