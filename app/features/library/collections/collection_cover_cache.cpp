/*
 * Keeps one resolved cover per collection beside the inputs it came from; a lookup hits only when
 * id and inputs both match, and storing again replaces the entry.
 */
#include "app/features/library/collections/collection_cover_cache.h"

#include <QSet>

// The outer optional tells a miss from a hit. A hit may hold an empty inner optional, the
// remembered result that there is no cover.
std::optional<std::optional<QString>> CollectionCoverCache::find(const QString& collectionId,
                                                                 const CollectionCoverInputs& inputs) const
{
    const auto found = entries_.constFind(collectionId);
    if (found == entries_.cend() || found->inputs != inputs)
        return std::nullopt;
    return found->cover;
}

void CollectionCoverCache::store(const QString& collectionId, CollectionCoverInputs inputs,
                                 std::optional<QString> cover)
{
    entries_.insert(collectionId, Entry{std::move(inputs), std::move(cover)});
}

void CollectionCoverCache::keepOnly(const QList<QString>& liveIds)
{
    const QSet<QString> live(liveIds.cbegin(), liveIds.cend());
    entries_.removeIf([&live](const auto& entry) { return !live.contains(entry.key()); });
}
