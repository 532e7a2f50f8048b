#pragma once

#include "app/features/library/article.h"

#include <optional>

// What one committed change of the library touched, for listeners that can follow a small change
// without reading the whole library again.
struct LibraryChange {
    // The one article whose own row alone changed (its reading state or star), as now stored; none
    // when the change may reach further: articles added or removed, bodies, titles, collections.
    std::optional<Article> rowOnly = std::nullopt;
    // Only articles in the recycle bin changed (purged there): the live library is as it was.
    bool recycleBinOnly = false;
    // Rows a sync run took from the remote store. They do not start another run; screens that
    // reread only what others wrote follow these alone.
    bool pulledBySync = false;
};
