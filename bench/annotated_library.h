#pragma once

#include "app/core/database/app_database.h"

// The library the reading screens and the agent snapshot are measured over: `articles` live
// articles saved over the last year, each with two highlights (the first with a thought) and every
// fifth with an article note; and, when asked, as many articles again in the recycle bin.
inline constexpr int kAnnotatedHighlightsPerArticle = 2;

struct AnnotatedLibrary {
    int articles = 10'000;
    bool withRecycleBin = false;
};

void fillAnnotatedLibrary(AppDatabase& db, const AnnotatedLibrary& library);
