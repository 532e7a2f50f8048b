#pragma once

#include "app/features/library/article.h"

#include <QList>
#include <QString>

// One entry of an article row's context menu; a divider has an empty value and label.
struct DesktopArticleMenuEntry {
    QString label;
    // "star", "status", "collection", "remove_collection", "open_original", "copy_link",
    // "refetch", "delete".
    QString value;

    bool isDivider() const { return value.isEmpty(); }
    bool operator==(const DesktopArticleMenuEntry&) const = default;
};

// The context menu of `article`'s row, in its order. `canRemoveFromCollection` holds in a
// collection section.
QList<DesktopArticleMenuEntry> desktopArticleMenuEntries(const Article& article,
                                                         bool canRemoveFromCollection);
