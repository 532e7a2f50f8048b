#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_source.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <exception>
#include <optional>

// A page as the in-app browser captured it from the article's source site.
struct CapturedPage {
    QString title;
    QString author;
    QString publishTime; // as the page gave it
    QString markdown;
};

// One article of a batch import of Markdown files, with its images.
struct ImportedArticle {
    QString title;
    // Empty when the file named none.
    QString url;
    QString author;
    ArticleSource source = ArticleSource::Imported;
    // When it is saved; invalid means the time of the save.
    QDateTime savedAt;
    ImageStatus imageStatus = ImageStatus::None;
    // Refers to its images as "images/<name>".
    QString markdown;
    // File name (its last path segment counts) to the file's bytes.
    QMap<QString, QByteArray> images;
    // The date the import gives it (the file's front matter, else its modification time) as text.
    std::optional<QString> publishedAt = std::nullopt;
};

// What became of one article of a batch of imports: saved, or the failure that took it back.
struct ImportedSaveOutcome {
    std::optional<Article> article;
    std::exception_ptr failure;
};
