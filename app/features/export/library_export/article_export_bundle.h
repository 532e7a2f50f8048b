#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_note.h"
#include "app/features/library/highlight.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Everything exported for one article.
struct ArticleExportBundle {
    Article article{};
    // Live highlights in reading order, each with its thoughts and AI threads.
    QList<Highlight> highlights{};
    // Live notes on the whole article, newest first.
    QList<ArticleNote> articleNotes{};
    // The whole of its content.md; none when it has no content file, the file is missing or
    // reading it failed.
    std::optional<QString> content{};
    // The exact bytes of a content.md that is not valid UTF-8 (`content` shows them with
    // replacement characters); none otherwise.
    std::optional<QByteArray> rawContent{};
    // Absolute paths of the plain files directly inside "images" beside content.md, by name;
    // empty when there is no content.
    QStringList imageFiles{};
    // The reader's translation beside content.md: the Chinese text and the meta file's bytes; none
    // where the file is missing or unreadable.
    std::optional<QString> translationZh{};
    std::optional<QByteArray> translationMeta{};

    // The highlights that count on every screen and in every file but the backup document: those
    // that are not AI query traces.
    QList<Highlight> countedHighlights() const;
    // Thoughts on the counted highlights.
    qsizetype countedThoughts() const;
};

// The files of one article as the exports read them. Blocking: call off the UI thread.
struct ArticleExportFiles {
    std::optional<QString> content;
    std::optional<QByteArray> rawContent;
    QStringList imageFiles;
    std::optional<QString> translationZh;
    std::optional<QByteArray> translationMeta;

    // The article's content.md and images from its folder under `dataDir` (never from a path the
    // row names, which may lead anywhere). A file that cannot be read is logged as a warning and
    // leaves the article without content and images; links among the images are left out.
    static ArticleExportFiles read(const QString& dataDir, const Article& article);
    // Bytes of the article's content file and of the plain files directly in its images folder; 0
    // for an article without content file.
    static qint64 diskBytes(const QString& dataDir, const Article& article);
    // `bundle` with what read() gives for its article.
    static ArticleExportBundle attachedTo(ArticleExportBundle bundle, const QString& dataDir);
};
