#pragma once

#include "app/features/library/article.h"

// One article of the recycle bin as the bin's screen lists it.
struct RecycleBinItem {
    Article article;
    int daysLeft = 30;      // 1 to 30 days until the automatic purge
    int highlightCount = 0; // AI-query traces not counted
    int noteCount = 0;      // article notes plus the thoughts on the counted highlights
    qint64 bytes = 0;       // all files under the article's folder

    bool operator==(const RecycleBinItem&) const = default;
};
