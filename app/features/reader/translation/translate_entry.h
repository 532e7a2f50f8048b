#pragma once

#include "app/features/reader/article_page_builder.h"

#include <QString>
#include <optional>

// Where a translation run started from the reader stands.
struct TranslateRunState {
    bool translating = false;
    int done = 0;
    int total = 0;
};

// The text of the byline's translate entry: none unless the meta names Japanese, Korean or a
// Latin-script language; else "翻译中 d/t" while a run goes, "切回原文" over the Chinese text,
// "中文阅读" when a usable translation exists, otherwise "翻译全文".
std::optional<QString> translateEntryText(const ArticleTranslationState& state, const TranslateRunState& run);
