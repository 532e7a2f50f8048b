#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// An article's language as far as the reader's translation cares. Stored and compared by name,
// never by number.
enum class ArticleLanguage { zh, ja, ko, latin, unknown };

// "zh", "ja", "ko", "latin" or "unknown".
QString articleLanguageName(ArticleLanguage language);
// The language of a stored name; none for any other text.
std::optional<ArticleLanguage> articleLanguageFromName(QStringView name);

// Guesses an article's language from the shares of Han, kana, Hangul and Latin letters in its
// prose. Stateless; never fails.
class LanguageDetector {
public:
    // The Markdown without fenced and inline code, images, link targets (the link text stays),
    // bare URLs and HTML tags.
    static QString stripNoise(const QString& markdown);
    // Fewer than 100 counted letters give unknown; then, first that holds: kana above 5 % gives
    // ja, Hangul above 30 % ko, Han at least 30 % zh, Latin at least 70 % latin; else unknown.
    static ArticleLanguage detect(const QString& markdown);
};
