#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_note.h"
#include "app/features/library/highlight.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The texts of the article notes screen, apart from its widgets.

// "MM-dd HH:mm" in the time's own zone, no year.
QString formatNotesScreenTime(const QDateTime& time);
// "位置 N%": the position times 100, rounded half away from zero.
QString highlightPositionText(double percentage);
// Reading order: by position, smallest first (a stable sort).
QList<Highlight> highlightsByPosition(QList<Highlight> highlights);
// "复制全部笔记": the title line, the author and URL quotes, "## 我的想法" with every article note,
// and "## 划线与批注" with every quote and its non-blank thoughts, each line ended by "\n".
QString articleNotesMarkdown(const Article& article, const QList<ArticleNote>& notes,
                             const QList<Highlight>& highlights);
