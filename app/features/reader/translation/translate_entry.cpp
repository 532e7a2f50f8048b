/*
 * Chooses the entry's text by tests in a fixed order: language, going run, view shown, existing
 * translation. The run comes before the view, so progress shows over either text.
 */
#include "app/features/reader/translation/translate_entry.h"

#include "app/features/reader/translation/language_detector.h"

using namespace Qt::StringLiterals;

std::optional<QString> translateEntryText(const ArticleTranslationState& state, const TranslateRunState& run)
{
    const QString name = state.meta ? state.meta->language : QString();
    if (name.isEmpty())
        return std::nullopt;
    // A name that is not in the table is treated as unknown and, like zh, gets no entry.
    const ArticleLanguage language = articleLanguageFromName(name).value_or(ArticleLanguage::unknown);
    if (language != ArticleLanguage::ja && language != ArticleLanguage::ko &&
        language != ArticleLanguage::latin)
        return std::nullopt;
    if (run.translating)
        return u"翻译中 "_s + QString::number(run.done) + u"/"_s + QString::number(run.total);
    if (state.showingTranslation)
        return u"切回原文"_s;
    if (state.translationExists)
        return u"中文阅读"_s;
    return u"翻译全文"_s;
}
