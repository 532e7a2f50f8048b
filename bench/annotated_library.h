#pragma once

#include "app/core/database/app_database.h"
#include "app/core/theme/paper_theme_controller.h"
#include "bench/bench_library_home.h"

// The library the reading screens and the agent snapshot are measured over: `articles` live
// articles saved over the last year, each with two highlights (the first with a thought) and every
// fifth with an article note; and, when asked, as many articles again in the recycle bin.
inline constexpr int kAnnotatedHighlightsPerArticle = 2;

struct AnnotatedLibrary {
    int articles = 10'000;
    bool withRecycleBin = false;
};

void fillAnnotatedLibrary(AppDatabase& db, const AnnotatedLibrary& library);

// The reading screens' library: the annotated library of `articles` with as many again in the
// recycle bin, in a folder of its own, and the theme the screens paint in. Says what it holds on
// the standard output.
struct BinnedAnnotatedHome {
    BinnedAnnotatedHome(const QString& folder, int articles);

    BenchLibraryHome home;
    PaperThemeController theme;
};
