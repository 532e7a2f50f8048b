#pragma once

#include "app/features/library/article_folder.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The article files as the content file sync reads and writes them. Every function blocks: call
// them off the UI thread.
namespace ContentFileDisk {

// Whether a name from a remote listing may become a file in an article's "images/": a plain file
// name without control characters. Listings give names decoded once and transports encode each
// path segment, so a name holding "%2F" is that very name, never a path.
bool isSafeRemoteImageName(const QString& name);

// The file names of the article's own pictures that a Markdown text refers to ("images/<name>" as
// a link or image target), percent-decoded, each once, only names isSafeRemoteImageName allows.
QStringList referencedImageNames(const QByteArray& markdown);

// The names of the regular files (links left out) directly in the article's "images/", sorted;
// empty when there is none. None when the folder is a link or does not resolve in place.
std::optional<QStringList> localImageNames(const ArticleFolder& folder);
// The bytes of "images/<name>"; throws when it is no regular file in place or cannot be read.
QByteArray readImage(const ArticleFolder& folder, const QString& name);

// Whether the article's "content.md" and each of `pictures` in "images/" hold the bytes of these
// SHA-256 hashes (hex).
bool holdsFiles(const ArticleFolder& folder, const QString& textHash, const QMap<QString, QString>& pictures);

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

// A text edited here while another device's edit of the same article reached the storage first.
// This device's text waits beside "content.md" until the other text has arrived, under a name that
// says whose edit is newer; then the newer becomes "content.md" and the other is kept beside it.
enum class TextConflict { None, MineNewer, MineOlder };
// Copies the text at `contentPath` aside for the download to settle; throws when it cannot.
void setTextAside(const QString& contentPath, TextConflict conflict);
// The text set aside in the article's folder; None when there is none, or when "content.md" was
// edited since (the aside copy is then dropped: that edit goes its own way).
TextConflict textConflictOf(const ArticleFolder& folder);
// Settles the conflict with `theirs`, the storage's text (none when it holds none): the newer edit
// becomes "content.md", the other is kept as "content.conflict-<stamp>.md" unless both are the same
// bytes; answers that file's name. Throws when it cannot.
std::optional<QString> settleTextConflict(const ArticleFolder& folder, TextConflict conflict,
                                          const std::optional<QByteArray>& theirs, const QString& stamp);

} // namespace ContentFileDisk
