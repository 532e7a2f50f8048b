#pragma once

#include <QString>

// Column names the repository's queries share, in one place so every file reads the same ones.
namespace repository_columns {

inline const QString kId = QStringLiteral("id");
inline const QString kArticleId = QStringLiteral("article_id");
inline const QString kHighlightId = QStringLiteral("highlight_id");
inline const QString kIsRemoved = QStringLiteral("is_removed");

} // namespace repository_columns
