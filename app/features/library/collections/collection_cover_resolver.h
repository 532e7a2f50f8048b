#pragma once

#include "app/features/library/article.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Turns stored cover choices and article folders into the image paths the screens show. Cover values
// arrive from other devices and backups, so every path it hands out lies under the data directory's
// "articles" folder, also after following links; anything else is refused. Every member touches the
// file system: call them off the UI thread.
class CollectionCoverResolver {
public:
    explicit CollectionCoverResolver(const QString& dataDir);

    // A stored cover value as a path of this installation: none, kNoCover, or a path. "http…" gives
    // none; a portable value is placed under the articles folder unchecked; an absolute path of a
    // missing file is rebased onto this installation when its portable form exists here.
    std::optional<QString> resolveStored(const std::optional<QString>& value) const;

    // The collection's cover over its live members, most recently added first: the chosen image
    // while it exists, none for kNoCover, else the first local image of the first member with one.
    std::optional<QString> coverOf(const std::optional<QString>& stored, const QList<Article>& members) const;

    // The files directly in the article's "images" folder by name (links skipped), then its own
    // cover image when that is another path. Errors give no files.
    QStringList localImagesOf(const Article& article) const;

    // The local images of all members, each path once, in the order first met.
    QStringList candidates(const QList<Article>& members) const;

    // An absolute path below the articles folder whose nearest existing part resolves there too.
    bool isInsideArticles(const QString& path) const;

    QString articlesDir() const { return articlesDir_; }

private:
    // The article's images folder exists and lies inside the articles folder.
    bool imagesFolderUsable(const QString& folder, const QString& imagesDir) const;

    QString dataDir_;
    QString articlesDir_;
    // Resolved once: empty when the articles folder does not exist.
    QString canonicalArticlesDir_;
};
