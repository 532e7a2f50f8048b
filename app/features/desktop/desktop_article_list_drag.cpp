/*
 * Carries the whole article through a drag, publishes its id as bytes, and gives the article back
 * only from mime data of this class.
 */
#include "app/features/desktop/desktop_article_list_drag.h"

DesktopArticleDragData::DesktopArticleDragData(Article article)
    : article_(std::move(article))
{
    setData(kMimeType, article_.id.toUtf8());
}

std::optional<Article> DesktopArticleDragData::articleOf(const QMimeData* data)
{
    const auto* drag = qobject_cast<const DesktopArticleDragData*>(data);
    if (drag == nullptr)
        return std::nullopt;
    return drag->article();
}
