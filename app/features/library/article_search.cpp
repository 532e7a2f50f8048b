#include "app/features/library/article_search.h"

#include <QChar>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kSnippetContext = 28;

// The one code point whose lower case is two: U+0130 lowers to "i" and U+0307.
constexpr char32_t kDottedCapitalI = 0x130;

QByteArray lowerUtf8Slowly(QByteArrayView text)
{
    return QString::fromUtf8(text).toLower().toUtf8();
}

// The code point of the well-formed UTF-8 sequence at `at`, and its length; length 0 when the
// bytes are not well formed (QString::fromUtf8 would put a replacement character there).
std::pair<char32_t, int> decodeAt(const uchar* bytes, qsizetype size, qsizetype at)
{
    const uchar lead = bytes[at];
    int length = 0;
    char32_t cp = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return {0, 0};
    }
    if (at + length > size)
        return {0, 0};
    for (int i = 1; i < length; ++i) {
        const uchar next = bytes[at + i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return {0, 0};
        cp = (cp << 6) | (next & 0x3F);
    }
    return {cp, length};
}

int encodeUtf8(char32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

constexpr quint64 kHighBits = 0x8080808080808080ULL;

// For eight ASCII bytes: 0x80 in each byte that is 'A' to 'Z'. No byte is above 0x7F, so the sums
// never carry into the next byte.
quint64 asciiUpperMask(quint64 word)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    const quint64 atLeastA = word + ones * (0x80 - 'A');
    const quint64 aboveZ = word + ones * (0x7F - 'Z');
    return atLeastA & ~aboveZ & kHighBits;
}

// One bit per code point of the Basic Multilingual Plane: set where QChar::toLower changes it.
// 8 KB, so the look-ups of a Chinese text stay in the first-level cache.
const quint64* bmpCasedBits()
{
    static const std::unique_ptr<quint64[]> bits = [] {
        auto cased = std::make_unique<quint64[]>(0x10000 / 64);
        for (char32_t cp = 0; cp < 0x10000; ++cp) {
            if (QChar::toLower(cp) != cp)
                cased[cp / 64] |= quint64(1) << (cp % 64);
        }
        return cased;
    }();
    return bits.get();
}

bool isCasedBmp(const quint64* bits, char32_t cp)
{
    return (bits[cp / 64] >> (cp % 64)) & 1;
}

// For each lead byte of a three-byte sequence (its low four bits): whether no code point of its
// 4096 has a case, so its characters are copied without a look-up (the CJK blocks).
const std::array<bool, 16>& caselessThreeByteLeads()
{
    static const std::array<bool, 16> leads = [] {
        const quint64* bits = bmpCasedBits();
        std::array<bool, 16> caseless{};
        for (int lead = 0; lead < 16; ++lead) {
            caseless[size_t(lead)] = true;
            for (int word = lead * 64; word < (lead + 1) * 64; ++word) {
                if (bits[word] != 0)
                    caseless[size_t(lead)] = false;
            }
        }
        return caseless;
    }();
    return leads;
}

// What lowering can make of other code points: every code point that is the lower case (or part of
// it) of another one, and for the ASCII ones among them the non-ASCII code points they come from.
struct CaseImages {
    QSet<char32_t> images;
    QHash<char32_t, QList<char32_t>> nonAsciiSourcesOfAscii;
    // Whether lowering keeps every code point on its side of U+FFFF, so that only the dotted capital
    // I changes a text's length in UTF-16 code units.
    bool keepsPlanes = true;
};

const CaseImages& caseImages()
{
    static const CaseImages found = [] {
        CaseImages result;
        const auto add = [&result](char32_t image, char32_t source) {
            result.images.insert(image);
            if (image < 0x80 && source >= 0x80)
                result.nonAsciiSourcesOfAscii[image].append(source);
        };
        for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            if (cp == kDottedCapitalI) {
                add(U'i', cp);
                add(0x307, cp);
            } else if (const char32_t lower = QChar::toLower(cp); lower != cp) {
                add(lower, cp);
                result.keepsPlanes = result.keepsPlanes && (lower > 0xFFFF) == (cp > 0xFFFF);
            }
        }
        return result;
    }();
    return found;
}

// A non-ASCII code point that stands for itself alone in a lowered text: it has no case, nothing
// else lowers to it, and the decoder never makes it (U+FFFD) or drops it (a leading U+FEFF).
bool standsForItself(char32_t cp)
{
    return cp >= 0x80 && cp != 0xFFFD && cp != 0xFEFF && QChar::toLower(cp) == cp &&
           !caseImages().images.contains(cp);
}

// ASCII capitals lowered in place, every other byte left as it is.
QByteArray foldAsciiCase(QByteArrayView text)
{
    QByteArray folded(text.size(), Qt::Uninitialized);
    const char* in = text.data();
    char* out = folded.data();
    const qsizetype size = text.size();
    qsizetype at = 0;
    constexpr quint64 ones = 0x0101010101010101ULL;
    for (; at + 8 <= size; at += 8) {
        quint64 word;
        std::memcpy(&word, in + at, 8);
        // Capitals among the bytes below 0x80; the masked sums never carry into the next byte.
        const quint64 low = word & ~kHighBits;
        const quint64 upper = (low + ones * (0x80 - 'A')) & ~(low + ones * (0x7F - 'Z')) & ~word & kHighBits;
        word |= upper >> 2;
        std::memcpy(out + at, &word, 8);
    }
    for (; at < size; ++at) {
        const char byte = in[at];
        out[at] = byte >= 'A' && byte <= 'Z' ? char(byte + ('a' - 'A')) : byte;
    }
    return folded;
}

qsizetype indexOfBytes(QByteArrayView haystack, QByteArrayView needle)
{
    const void* found =
        memmem(haystack.data(), size_t(haystack.size()), needle.data(), size_t(needle.size()));
    return found ? static_cast<const char*>(found) - haystack.data() : -1;
}

bool containsBytes(QByteArrayView haystack, QByteArrayView needle)
{
    return indexOfBytes(haystack, needle) >= 0;
}

// The UTF-16 code units of the UTF-8 text [begin, end), which starts and ends on code point
// boundaries.
qsizetype utf16Units(const char* begin, const char* end)
{
    qsizetype units = 0;
    for (const char* at = begin; at != end; ++at) {
        const auto byte = uchar(*at);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1; // four-byte sequences are surrogate pairs in UTF-16
    }
    return units;
}

// Where `needle` (UTF-8) first occurs in `lowered`, in the UTF-16 code units before it; -1 if nowhere.
qsizetype utf16IndexOf(QByteArrayView lowered, QByteArrayView needle)
{
    const void* found = memmem(lowered.data(), size_t(lowered.size()), needle.data(), size_t(needle.size()));
    return found ? utf16Units(lowered.data(), static_cast<const char*>(found)) : -1;
}

// text.toLower().indexOf(needle) without lowering the whole text as UTF-16, which is the slow part
// of a snippet: the text is lowered as UTF-8 (the same characters), the needle found there, and the
// UTF-16 code units before it counted. Texts the UTF-8 road cannot stand for exactly take the slow one.
qsizetype lowerCaseIndexOf(const QString& text, const QString& needle)
{
    const bool exactInUtf8 = QStringView(text).isValidUtf16() && QStringView(needle).isValidUtf16() &&
                             !text.startsWith(QChar(0xFEFF)); // the UTF-8 decoder drops a leading one
    if (!exactInUtf8)
        return text.toLower().indexOf(needle);
    return utf16IndexOf(ArticleTextMatcher::lowerUtf8(text.toUtf8()), needle.toUtf8());
}

// Which code units of the text a snippet shows for a match at `at` of a query `length` long, given
// the text's length.
struct SnippetWindow {
    qsizetype start = 0;
    qsizetype end = 0;
};

SnippetWindow windowAround(qsizetype at, qsizetype length, qsizetype textSize)
{
    const qsizetype start = std::max<qsizetype>(0, at - kSnippetContext);
    return {.start = start, .end = std::max(start, std::min(textSize, at + length + kSnippetContext))};
}

// The shown part of a snippet: Markdown marks and runs of white space tidied, "..." where the text
// goes on before or after it.
QString tidiedSnippet(QString snippet, bool cutBefore, bool cutAfter)
{
    // Per thread: searches match files on the thread pool.
    thread_local const QRegularExpression headingMarks(u"#+\\s*"_s,
                                                       QRegularExpression::UseUnicodePropertiesOption);
    thread_local const QRegularExpression inlineMarks(u"[*_~`>]"_s);
    thread_local const QRegularExpression spaces(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    // A line of text shows a picture as its description and a link as its words; the window may
    // cut such a construct in two, and its address half is markup too.
    thread_local const QRegularExpression pictures(u"!\\[([^\\]]*)\\]\\([^)]*\\)"_s);
    thread_local const QRegularExpression links(u"\\[([^\\]]*)\\]\\([^)]*\\)"_s);
    thread_local const QRegularExpression cutAddressBefore(u"^[^\\s()\\[\\]]*[./][^\\s()\\[\\]]*\\)"_s);
    thread_local const QRegularExpression cutConstructAfter(u"!?\\[[^\\]]*(\\]\\([^)]*)?$|\\]\\([^)]*$"_s);
    thread_local const QRegularExpression tags(u"</?[A-Za-z][^<>]*>"_s);
    snippet.replace(pictures, u"\\1"_s);
    snippet.replace(links, u"\\1"_s);
    thread_local const QRegularExpression cutLinkBefore(u"^([^\\[\\]]*)\\]\\([^)]*\\)"_s);
    if (cutBefore) {
        snippet.replace(cutLinkBefore, u"\\1"_s);
        snippet.remove(cutAddressBefore);
    }
    if (cutAfter)
        snippet.remove(cutConstructAfter);
    snippet.remove(tags);
    snippet.remove(headingMarks);
    snippet.remove(inlineMarks);
    snippet.replace(spaces, u" "_s);
    snippet = snippet.trimmed();
    return (cutBefore ? u"..."_s : QString()) + snippet + (cutAfter ? u"..."_s : QString());
}

bool startsWithByteOrderMark(QByteArrayView text)
{
    return text.size() >= 3 && uchar(text[0]) == 0xEF && uchar(text[1]) == 0xBB && uchar(text[2]) == 0xBF;
}

// The UTF-16 code units the lower-case form of the text before byte `end` has, counted from the
// bytes without lowering them; none where the bytes are not the decoded text one for one, or
// lowering could change lengths otherwise than the dotted capital I does.
std::optional<qsizetype> loweredUnitsBefore(QByteArrayView text, qsizetype end)
{
    if (startsWithByteOrderMark(text) || !caseImages().keepsPlanes)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(text.data());
    qsizetype units = 0;
    qsizetype at = 0;
    while (at < end) {
        if (at + 8 <= end) {
            quint64 word;
            std::memcpy(&word, bytes + at, 8);
            if ((word & kHighBits) == 0) {
                units += 8;
                at += 8;
                continue;
            }
        }
        if (bytes[at] < 0x80) {
            ++units;
            ++at;
            continue;
        }
        const auto [cp, length] = decodeAt(bytes, text.size(), at);
        if (length == 0)
            return std::nullopt;
        units += cp == kDottedCapitalI || cp > 0xFFFF ? 2 : 1;
        at += length;
    }
    return units;
}

// extractSnippet(QString::fromUtf8(text), query) for a match at UTF-16 index `at` of the lowered
// text, decoding only the code points up to the snippet's end. None when the bytes there are not the
// decoded text one for one (a byte-order mark the decoder drops, bytes it replaces): the caller
// then decodes the whole text.
std::optional<QString> snippetOfUtf8(QByteArrayView text, qsizetype at, qsizetype queryLength)
{
    if (startsWithByteOrderMark(text))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(text.data());
    const qsizetype size = text.size();
    const qsizetype reach = at + queryLength + kSnippetContext;
    const qsizetype start = std::max<qsizetype>(0, at - kSnippetContext);
    qsizetype at8 = 0;
    qsizetype units = 0;
    qsizetype windowByte = -1; // where the code point holding the window's first code unit begins
    qsizetype windowUnits = 0; // the code units before it
    while (at8 < size && units < reach) {
        int length = 1;
        int codeUnits = 1;
        if (bytes[at8] >= 0x80) {
            const auto [cp, decoded] = decodeAt(bytes, size, at8);
            if (decoded == 0)
                return std::nullopt;
            length = decoded;
            codeUnits = cp >= 0x10000 ? 2 : 1;
        }
        if (windowByte < 0 && units + codeUnits > start) {
            windowByte = at8;
            windowUnits = units;
        }
        at8 += length;
        units += codeUnits;
    }
    if (windowByte < 0) {
        windowByte = at8;
        windowUnits = units;
    }
    // Text beyond what was decoded is at least one more code unit.
    const qsizetype textSize = at8 < size ? std::max(units, reach) + 1 : units;
    const SnippetWindow window = windowAround(at, queryLength, textSize);
    // A byte-order mark at the start of the slice is text here, not a mark to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString decoded = decoder(text.sliced(windowByte, at8 - windowByte));
    return tidiedSnippet(decoded.mid(window.start - windowUnits, window.end - window.start), window.start > 0,
                         window.end < textSize);
}

} // namespace

QString ArticleSearchResult::extractSnippet(const QString& text, const QString& query)
{
    const QString q = query.trimmed();
    if (q.isEmpty() || text.isEmpty())
        return {};
    const qsizetype at = lowerCaseIndexOf(text, q.toLower());
    if (at < 0)
        return {};
    const SnippetWindow window = windowAround(at, q.size(), text.size());
    return tidiedSnippet(text.mid(window.start, window.end - window.start), window.start > 0,
                         window.end < text.size());
}

ArticleTextMatcher::ArticleTextMatcher(const QString& query)
    : query_(query)
    , needle_(query.toLower())
    , needleUtf8_(needle_.toUtf8())
{
    if (!QStringView(needle_).isValidUtf16()) {
        road_ = Road::Utf16;
        return;
    }
    bool foldsAscii = false;
    bool foldable = true;
    for (const char32_t cp : needle_.toUcs4()) {
        if (cp >= 0x80) {
            foldable = foldable && standsForItself(cp);
            continue;
        }
        if (caseImages().images.contains(cp))
            foldsAscii = true;
        for (const char32_t source : caseImages().nonAsciiSourcesOfAscii.value(cp)) {
            const QByteArray bytes = QString::fromUcs4(&source, 1).toUtf8();
            if (!lowersIntoNeedle_.contains(bytes))
                lowersIntoNeedle_.append(bytes);
        }
    }
    if (!foldable)
        road_ = Road::Lowered;
    else if (foldsAscii)
        road_ = Road::AsciiFolded;
    else
        road_ = Road::Raw;
}

std::optional<qsizetype> ArticleTextMatcher::byteRoadIndexOf(QByteArrayView text) const
{
    switch (road_) {
    case Road::Raw:
        // Every character of the needle is one that only itself lowers to, and the decoder starts
        // afresh at each byte that is no continuation: the file's own bytes hold the needle exactly
        // where its lower-case text does.
        return indexOfBytes(text, needleUtf8_);
    case Road::AsciiFolded:
        for (const QByteArray& special : lowersIntoNeedle_) {
            if (containsBytes(text, special))
                return std::nullopt;
        }
        // Otherwise only ASCII capitals lower into the needle's ASCII letters; folding them keeps
        // every byte where it was.
        return indexOfBytes(foldAsciiCase(text), needleUtf8_);
    case Road::Utf16:
    case Road::Lowered:
        break;
    }
    return std::nullopt;
}

bool ArticleTextMatcher::textContains(QByteArrayView text) const
{
    if (road_ == Road::Utf16)
        return QString::fromUtf8(text).toLower().contains(needle_);
    if (const std::optional<qsizetype> at = byteRoadIndexOf(text))
        return *at >= 0;
    // Both sides are well-formed UTF-8, so a byte match starts and ends on code point boundaries:
    // it is a match of the UTF-16 texts as well.
    return containsBytes(lowerUtf8(text), needleUtf8_);
}

ArticleMatch ArticleTextMatcher::match(const QString& title, const QString& excerpt,
                                       const std::optional<ArticleFolder>& body) const
{
    if (title.toLower().contains(needle_))
        return {.field = ArticleMatchField::Title};
    if (excerpt.toLower().contains(needle_))
        return {.field = ArticleMatchField::Excerpt};
    if (!body)
        return {};
    QByteArray text;
    try {
        text = body->readContent();
    } catch (const std::exception& e) {
        return {.readError = QString::fromUtf8(e.what())};
    }
    const std::optional<QString> snippet = snippetIfContains(text);
    if (!snippet)
        return {};
    return {.field = ArticleMatchField::Content, .snippet = snippet->isEmpty() ? std::nullopt : snippet};
}

std::optional<QString> ArticleTextMatcher::snippetIfContains(QByteArrayView text) const
{
    const auto wholeTextSnippet = [this, text] {
        return ArticleSearchResult::extractSnippet(QString::fromUtf8(text), query_);
    };
    if (road_ == Road::Utf16)
        return textContains(text) ? std::optional(wholeTextSnippet()) : std::nullopt;
    // Where the lower-case text holds the query, in its UTF-16 code units: from where the bytes hold
    // it when a byte road can tell, else from the text lowered.
    std::optional<qsizetype> at;
    if (const std::optional<qsizetype> byteAt = byteRoadIndexOf(text)) {
        if (*byteAt < 0)
            return std::nullopt;
        at = loweredUnitsBefore(text, *byteAt);
    } else {
        at = utf16IndexOf(lowerUtf8(text), needleUtf8_);
        if (*at < 0)
            return std::nullopt;
    }
    std::optional<QString> snippet = at ? snippetOfUtf8(text, *at, query_.size()) : std::nullopt;
    return snippet ? std::move(snippet) : wholeTextSnippet();
}

QByteArray ArticleTextMatcher::lowerUtf8(QByteArrayView text)
{
    const auto* bytes = reinterpret_cast<const uchar*>(text.data());
    const qsizetype size = text.size();
    // QString::fromUtf8 drops a leading byte-order mark; the slow road does the same.
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return lowerUtf8Slowly(text);
    const quint64* casedBits = bmpCasedBits();
    const std::array<bool, 16>& caselessLeads = caselessThreeByteLeads();
    QByteArray lowered;
    // Lowering keeps ASCII at one byte; a few code points grow by a byte, so room is made as needed.
    lowered.resize(size + 16);
    char* out = lowered.data();
    qsizetype written = 0;
    qsizetype at = 0;
    while (at < size) {
        if (written + 16 > lowered.size()) {
            lowered.resize(lowered.size() + std::max<qsizetype>(64, (size - at) / 4 + 16));
            out = lowered.data();
        }
        // Eight ASCII bytes at a time.
        if (at + 8 <= size) {
            quint64 word;
            std::memcpy(&word, bytes + at, 8);
            if ((word & kHighBits) == 0) {
                word |= asciiUpperMask(word) >> 2; // 0x80 >> 2 is the case bit 0x20
                std::memcpy(out + written, &word, 8);
                written += 8;
                at += 8;
                continue;
            }
        }
        const uchar byte = bytes[at];
        // The common case of Chinese text: a well-formed three-byte sequence of a code point
        // without case, copied as it is.
        // (E0 and ED are left to the full decoder: they have overlong forms and surrogates.)
        if (byte >= 0xE1 && byte <= 0xEF && byte != 0xED && at + 3 <= size) {
            const uchar second = bytes[at + 1];
            const uchar third = bytes[at + 2];
            if ((second & 0xC0) == 0x80 && (third & 0xC0) == 0x80) {
                const char32_t cp =
                    (char32_t(byte & 0x0F) << 12) | (char32_t(second & 0x3F) << 6) | (third & 0x3F);
                if (caselessLeads[byte & 0x0F] || !isCasedBmp(casedBits, cp)) {
                    out[written] = char(byte);
                    out[written + 1] = char(second);
                    out[written + 2] = char(third);
                    written += 3;
                    at += 3;
                    continue;
                }
            }
        }
        if (byte < 0x80) {
            out[written++] = char(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++at;
            continue;
        }
        const auto [cp, length] = decodeAt(bytes, size, at);
        if (length == 0)
            return lowerUtf8Slowly(text); // replacement characters are the decoder's business
        if (cp == kDottedCapitalI) {
            written += encodeUtf8(U'i', out + written);
            written += encodeUtf8(0x307, out + written);
        } else if (const char32_t lower = QChar::toLower(cp); lower == cp) {
            for (int i = 0; i < length; ++i)
                out[written + i] = char(bytes[at + i]);
            written += length;
        } else {
            written += encodeUtf8(lower, out + written);
        }
        at += length;
    }
    lowered.truncate(written);
    return lowered;
}
