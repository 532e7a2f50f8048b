/*
 * Guesses an article's language from the letters of its prose and converts the language to and
 * from its stored name. Detection runs in one pass: the Markdown loses its code, images, link
 * targets, URLs and tags, the remaining letters are counted by script, and the shares are tested
 * against fixed thresholds in a fixed order. Both name functions search one table, so a name
 * written by one is read back by the other. Nothing is kept between calls.
 */
#include "app/features/reader/translation/language_detector.h"

#include "app/features/reader/translation/markdown_text.h"

#include <QRegularExpression>
#include <array>

using namespace Qt::StringLiterals;

namespace {

struct NamedLanguage {
    ArticleLanguage language;
    QStringView name;
};

constexpr std::array<NamedLanguage, 5> kNames = {{
    {ArticleLanguage::zh, u"zh"},
    {ArticleLanguage::ja, u"ja"},
    {ArticleLanguage::ko, u"ko"},
    {ArticleLanguage::latin, u"latin"},
    {ArticleLanguage::unknown, u"unknown"},
}};

constexpr qsizetype kMinimumLetters = 100;

struct LetterCounts {
    qsizetype han = 0;
    qsizetype kana = 0;
    qsizetype hangul = 0;
    qsizetype latin = 0;

    qsizetype total() const { return han + kana + hangul + latin; }
};

// Digits, punctuation, white space and letters of other scripts are counted nowhere, so the shares
// are among these four groups and not of the whole text. A joined surrogate pair lies above
// U+FFFF, beyond the ranges tested here, and adds nothing.
LetterCounts countLetters(QStringView text)
{
    LetterCounts counts;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A surrogate pair is one code point; a lone surrogate stands for itself.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF))
            ++counts.han;
        else if (c >= 0x3040 && c <= 0x30FF)
            ++counts.kana;
        else if ((c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x3130 && c <= 0x318F))
            ++counts.hangul;
        else if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0x00C0 && c <= 0x024F))
            ++counts.latin;
    }
    return counts;
}

} // namespace

QString articleLanguageName(ArticleLanguage language)
{
    for (const NamedLanguage& entry : kNames) {
        if (entry.language == language)
            return entry.name.toString();
    }
    return u"unknown"_s;
}

// The match is exact and case-sensitive. The stored name "unknown" gives the value unknown, while
// an unlisted name gives nullopt, so a caller can tell the two apart.
std::optional<ArticleLanguage> articleLanguageFromName(QStringView name)
{
    for (const NamedLanguage& entry : kNames) {
        if (entry.name == name)
            return entry.language;
    }
    return std::nullopt;
}

QString LanguageDetector::stripNoise(const QString& markdown)
{
    static const QRegularExpression fencedCode(u"```[\\s\\S]*?```"_s);
    static const QRegularExpression inlineCode(u"`[^`\\n]*`"_s);
    static const QRegularExpression image(uR"(!\[[^\]]*\]\([^)]*\))"_s);
    static const QRegularExpression link(uR"(\[([^\]]*)\]\([^)]*\))"_s);
    static const QRegularExpression bareUrl(u"https?://[^"_s + markdownWhiteSpaceClass() + u"]+"_s);
    static const QRegularExpression htmlTag(u"<[^>\\n]+>"_s);

    // The order matters. Images go before links, or the link pattern would match inside
    // "![alt](url)" and keep the alt text. Links go before bare URLs, since that pattern runs to
    // the next white space and would swallow the closing parenthesis.
    QString text = markdown;
    text.replace(fencedCode, u" "_s);
    text.replace(inlineCode, u" "_s);
    text.replace(image, u" "_s);
    text.replace(link, u"\\1"_s);
    text.replace(bareUrl, u" "_s);
    text.replace(htmlTag, u" "_s);
    return text;
}

ArticleLanguage LanguageDetector::detect(const QString& markdown)
{
    const LetterCounts counts = countLetters(stripNoise(markdown));
    const qsizetype total = counts.total();
    if (total < kMinimumLetters)
        return ArticleLanguage::unknown;
    const auto share = [total](qsizetype count) {
        return static_cast<double>(count) / static_cast<double>(total);
    };
    // Kana is tested first because Japanese prose mixes in Han: 60 Han and 40 kana letters give a
    // kana share of 0.4 and so ja, though the Han share of 0.6 would also pass for zh.
    if (share(counts.kana) > 0.05)
        return ArticleLanguage::ja;
    if (share(counts.hangul) > 0.3)
        return ArticleLanguage::ko;
    if (share(counts.han) >= 0.3)
        return ArticleLanguage::zh;
    if (share(counts.latin) >= 0.7)
        return ArticleLanguage::latin;
    return ArticleLanguage::unknown;
}
