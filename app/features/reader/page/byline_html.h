#pragma once

#include "app/features/library/article.h"

#include <QString>
#include <optional>

// The article's header on the page: the title, the source (or the web site's host for a generic
// article) with the author and the published date, the "AI导读" entry and, when given, the
// translate entry (its text changes later by its id, "orlo-byline-translate-btn"). Every text
// from the article is escaped. `displayTitle` wins over the article's title unless blank.
QString buildBylineHtml(const Article& article, const QString& displayTitle,
                        const std::optional<QString>& translateEntry);
