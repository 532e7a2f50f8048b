#pragma once

#include "app/features/library/article_source.h"

#include <QDateTime>
#include <QString>
#include <optional>

struct ArticleRow;

// Reading state, stored in articles.status by its number.
enum class ArticleStatus { Unread = 0, Reading = 1, Read = 2 };
// 1 reading, 2 read, anything else (a tombstone's -1 too) unread.
ArticleStatus articleStatusFromCode(qint64 code);
// The value name: "unread", "reading" or "read".
QString articleStatusName(ArticleStatus status);
// What marking read or unread makes of `status`: a read article unread, any other read.
ArticleStatus toggledReadStatus(ArticleStatus status);

// How far an article's images are local, stored in articles.image_status by its number.
enum class ImageStatus {
    None = 0,   // no remote image reference (or no image at all)
    Local = 1,  // every remote reference replaced by a local file
    Partial = 2 // at least one reference still remote
};
// 1 local, 2 partial, anything else none.
ImageStatus imageStatusFromCode(qint64 code);

// One article of the library as every screen sees it. A value: changing a copy changes nothing
// stored; the repository is the one writer.
struct Article {
    QString id;
    // Normalised; empty for an article written by hand or imported without one.
    QString url;
    QString title;
    QString author;
    ArticleSource source = ArticleSource::Generic;
    // Absolute path of content.md; none for a bare link whose body was never fetched.
    std::optional<QString> contentPath;
    QString excerpt;
    // Absolute path of the cover image file.
    std::optional<QString> coverImage;
    // As the source delivered it.
    std::optional<QString> publishedAt;
    ArticleStatus status = ArticleStatus::Unread;
    double readProgress = 0.0; // 0 to 1
    bool starred = false;
    QDateTime savedAt;
    std::optional<QDateTime> lastReadAt;
    ImageStatus imageStatus = ImageStatus::None;
    qint64 revision = 0;
    // Local ISO-8601 text of the last local write; empty before the row exists.
    QString updatedAt;
    bool isRemoved = false;

    // The reading state replaced; everything else kept.
    Article copyWith(std::optional<ArticleStatus> status = std::nullopt,
                     std::optional<double> readProgress = std::nullopt,
                     std::optional<bool> starred = std::nullopt) const;

    // The record of an articles row. An unknown source name reads as Generic.
    static Article fromRow(const ArticleRow& row);

    bool operator==(const Article&) const = default;
};

// The three states of an articles row, told by is_removed and status.
enum class ArticleRowState {
    Live,         // not removed
    InRecycleBin, // removed, status 0, 1 or 2
    Tombstone     // removed and purged (status -1): final, kept so that the deletion syncs
};
ArticleRowState rowStateOf(const ArticleRow& row);
