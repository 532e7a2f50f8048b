#pragma once

#include <QString>
#include <optional>

// The one definition of a collection's cover preference and of the portable form of a cover path,
// shared by the repository, the collection sync and the import of backup files.
//
// The preference holds, per collection: nothing (automatic cover), kNoCover (no image cover), the
// absolute path of an image the user chose, or a portable path relative to the data directory's
// "articles" folder ("<article id>/images/<file>") as sync and import store it.
class CollectionCoverCodec {
public:
    static inline const QString kNoCover = QStringLiteral("__none__");

    // "collection.cover." followed by the id.
    static QString prefKey(const QString& collectionId);

    // The tail after the last "/articles/" (backslashes read as slashes), else the value with its
    // backslashes turned into slashes; kNoCover stays itself; none for none or "". A relative result
    // with a ".." segment would leave the articles folder, so it gives none as well.
    static std::optional<QString> toPortable(const std::optional<QString>& value);

    // True when a "/"-separated path has a ".." segment.
    static bool hasParentSegment(const QString& path);
};
