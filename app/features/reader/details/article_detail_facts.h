#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_note.h"
#include "app/features/library/collections/collection.h"
#include "app/features/library/highlight.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// What the article detail sheet says about an article, worked out apart from the sheet.

// One for each character from U+4E00 to U+9FA5 and one for each maximal run of ASCII letters and
// digits; everything else only separates runs.
int countArticleWords(QStringView text);
// The words at 400 a minute, rounded up, and at least 1.
int articleReadMinutes(int words);
// "1023 B", "1.0 KB", "1.5 KB", "1.0 MB".
QString formatArticleFolderSize(qint64 bytes);
// The bytes of every regular file under `folder`, walked without following symbolic links; 0 when
// the folder does not exist. Throws std::runtime_error when a folder cannot be listed or a file
// cannot be measured.
qint64 articleFolderBytes(const QString& folder);

struct ArticleDetailStats {
    int words = 0;
    int minutes = 1;
    QString folderSize = QStringLiteral("0 KB");
};

// Counts the content file and measures its folder, off the UI thread. None without a content file;
// throws std::runtime_error when the file is not UTF-8 or the folder cannot be walked.
[[nodiscard]] QCoro::Task<std::optional<ArticleDetailStats>>
computeArticleDetailStats(std::optional<QString> contentPath);

// The author, the source's label, "发布于 …" and "yyyy-MM-dd 收藏", joined by " · ".
QString articleDetailMetaLine(const Article& article);
// The read progress as a whole percentage, truncated: 0.999 gives "99%".
QString articleDetailProgressText(double progress);
QString articleStatusLabel(ArticleStatus status);
// "加入合集", the one name, or the first name and " +" the number of the others.
QString articleCollectionsLabel(const QList<Collection>& collections);
// Every thought of every highlight and the article notes.
int articleThoughtCount(const QList<Highlight>& highlights, const QList<ArticleNote>& notes);
