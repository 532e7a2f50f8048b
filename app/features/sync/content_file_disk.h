#pragma once

#include "app/features/library/article_folder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The article files as the content file sync reads and writes them. Every function blocks: call
// them off the UI thread.
namespace ContentFileDisk {

// Whether a name from a remote listing may become a file in an article's "images/": a plain file
// name without control characters, and still one after percent-decoding, so no transport can turn
// it into a path elsewhere.
bool isSafeRemoteImageName(const QString& name);

// The names of the regular files (links left out) directly in the article's "images/", sorted;
// empty when there is none. None when the folder is a link or does not resolve in place.
std::optional<QStringList> localImageNames(const ArticleFolder& folder);
// The bytes of "images/<name>"; throws when it is no regular file in place or cannot be read.
QByteArray readImage(const ArticleFolder& folder, const QString& name);

// What identifies the article's "content.md" as it is on disk; a write of any kind changes it.
struct ContentStamp {
    bool exists = false;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const ContentStamp&) const = default;
};
ContentStamp stampOf(const ArticleFolder& folder);

// Writes `bytes` as the article's "content.md" through a save file (a write cut short leaves the
// old file), creating the folder; returns its absolute path. Throws when it cannot.
QString writeContent(const ArticleFolder& folder, const QByteArray& bytes);

} // namespace ContentFileDisk
