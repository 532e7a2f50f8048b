#include "app/features/library/search_grams.h"

#include <QChar>
#include <QSet>
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// From here on characters carry meaning alone (CJK radicals, kana, ideographs, Hangul, full-width
// forms): pairs of them filter well enough.
constexpr char32_t kFirstDense = 0x2E80;

// A query asks for at most this many grams: any of them narrow the candidates soundly, and a pasted
// paragraph need not become a query of hundreds of terms.
constexpr size_t kMostTerms = 24;

// What the ASCII tokenizer takes as part of a word: ASCII letters and digits and every non-ASCII
// character. Runs hold nothing else, so a gram's UTF-8 is its word as it stands.
bool isIndexed(char32_t cp)
{
    return QChar::isLetterOrNumber(cp) || QChar::isMark(cp);
}

bool takesPartInTriples(char32_t cp)
{
    return cp < kFirstDense && QChar::isLetterOrNumber(cp);
}

// The index keeps a pair's second character, where it is dense, only as one of 2^kClassBits classes:
// pairs are most of the index and most of them are rare, so one word now stands for a few rare
// pairs with the same first character. The search reads every candidate's file anyway, so this
// only adds a few candidates, and the first character stays whole for one-character queries.
constexpr int kClassBits = 9;
// The classes are written as characters of the private use area, which no text's pair is cut from.
constexpr char32_t kFirstClass = 0xE000;

char32_t secondOfPair(char32_t cp)
{
    // A multiplicative hash: the frequent characters lie scattered over the ideographs.
    return cp < kFirstDense ? cp : kFirstClass + ((quint32(cp) * 2654435761u) >> (32 - kClassBits));
}

// A gram packed into 64 bits: 21 bits per code point; a gram is shorter than three where its code
// points end in zeros (no gram holds U+0000).
quint64 packed(const char32_t* at, int length)
{
    quint64 key = 0;
    for (int i = 0; i < length; ++i)
        key |= quint64((i == 1 && length == 2 ? secondOfPair(at[i]) : at[i]) & 0x1FFFFF) << (21 * i);
    return key;
}

int lengthOf(quint64 key)
{
    return key >> 42 ? 3 : key >> 21 ? 2 : 1;
}

void appendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

void appendWord(QByteArray& out, quint64 key)
{
    const int length = lengthOf(key);
    for (int i = 0; i < length; ++i)
        appendUtf8(out, char32_t((key >> (21 * i)) & 0x1FFFFF));
}

bool startsTriple(const std::vector<char32_t>& text, size_t at, size_t runEnd)
{
    return at + 2 < runEnd && takesPartInTriples(text[at]) && takesPartInTriples(text[at + 1]) &&
           takesPartInTriples(text[at + 2]);
}

// Calls `run(begin, end)` for each run of indexed characters.
template <typename Run>
void forEachRun(const std::vector<char32_t>& text, Run run)
{
    size_t at = 0;
    while (at < text.size()) {
        if (!isIndexed(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && isIndexed(text[end]))
            ++end;
        run(at, end);
        at = end;
    }
}

std::vector<char32_t> codePoints(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return {ucs4.cbegin(), ucs4.cend()};
}

// The gram that begins at `at` (an indexed character); it reads `text` two characters ahead.
quint64 gramAt(const std::vector<char32_t>& text, size_t at)
{
    const size_t size = text.size();
    if (at + 1 == size || !isIndexed(text[at + 1]))
        return packed(&text[at], 1);
    const bool triple = at + 2 < size && takesPartInTriples(text[at]) && takesPartInTriples(text[at + 1]) &&
                        takesPartInTriples(text[at + 2]);
    return packed(&text[at], triple ? 3 : 2);
}

} // namespace

namespace SearchGrams {

QByteArray wordsOf(const QString& lowered)
{
    Collector collector;
    collector.add(lowered);
    return collector.finish();
}

void Collector::add(QStringView lowered)
{
    pending_.reserve(pending_.size() + size_t(lowered.size()));
    for (const QChar unit : lowered) {
        const char16_t code = unit.unicode();
        if (highSurrogate_ != 0) {
            const char16_t high = std::exchange(highSurrogate_, 0);
            if (QChar::isLowSurrogate(code)) {
                pending_.push_back(QChar::surrogateToUcs4(high, code));
                continue;
            }
            pending_.push_back(high);
        }
        if (QChar::isHighSurrogate(code))
            highSurrogate_ = code;
        else
            pending_.push_back(code);
    }
    collect(false);
}

void Collector::collect(bool atEnd)
{
    // A gram is known once the two characters after its first one are.
    const size_t known = atEnd ? pending_.size() : pending_.size() < 2 ? 0 : pending_.size() - 2;
    std::vector<quint64> found;
    found.reserve(known);
    for (size_t at = 0; at < known; ++at) {
        if (isIndexed(pending_[at]))
            found.push_back(gramAt(pending_, at));
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(known));
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<quint64> merged;
    merged.reserve(grams_.size() + found.size());
    std::set_union(grams_.cbegin(), grams_.cend(), found.cbegin(), found.cend(), std::back_inserter(merged));
    grams_ = std::move(merged);
}

QByteArray Collector::finish()
{
    if (highSurrogate_ != 0)
        pending_.push_back(std::exchange(highSurrogate_, 0));
    collect(true);
    std::vector<quint64> grams = std::exchange(grams_, {});
    // A run's last character needs no gram of its own where another gram begins with it.
    QSet<char32_t> beginsLonger;
    for (const quint64 gram : grams) {
        if (lengthOf(gram) > 1)
            beginsLonger.insert(char32_t(gram & 0x1FFFFF));
    }
    grams.erase(std::remove_if(grams.begin(), grams.end(),
                               [&beginsLonger](quint64 gram) {
                                   return lengthOf(gram) == 1 &&
                                          beginsLonger.contains(char32_t(gram & 0x1FFFFF));
                               }),
                grams.end());
    QByteArray words;
    words.reserve(qsizetype(grams.size()) * 7);
    for (const quint64 gram : grams) {
        if (!words.isEmpty())
            words.append(' ');
        appendWord(words, gram);
    }
    return words;
}

std::optional<QString> matchExpression(const QString& needle)
{
    if (needle.isEmpty() || !QStringView(needle).isValidUtf16())
        return std::nullopt;
    const std::vector<char32_t> text = codePoints(needle);
    // Exact terms and prefix terms apart, the triples first: they narrow most.
    std::vector<quint64> exact;
    std::vector<quint64> prefixes;
    forEachRun(text, [&](size_t begin, size_t end) {
        if (end - begin == 1) {
            prefixes.push_back(packed(&text[begin], 1));
            return;
        }
        for (size_t at = begin; at + 1 < end; ++at) {
            if (startsTriple(text, at, end))
                exact.push_back(packed(&text[at], 3));
            else if (at + 2 == end && takesPartInTriples(text[at]) && takesPartInTriples(text[at + 1]))
                prefixes.push_back(packed(&text[at], 2)); // the text may go on, keeping it as a triple
            else
                exact.push_back(packed(&text[at], 2));
        }
    });
    const auto longestFirst = [](std::vector<quint64>& terms) {
        std::sort(terms.begin(), terms.end(), std::greater<>());
        terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    };
    longestFirst(exact);
    longestFirst(prefixes);
    if (exact.empty() && prefixes.empty())
        return std::nullopt;
    QByteArray expression;
    size_t terms = 0;
    const auto add = [&](const std::vector<quint64>& grams, bool prefix) {
        for (const quint64 gram : grams) {
            if (terms == kMostTerms)
                return;
            ++terms;
            if (!expression.isEmpty())
                expression.append(' ');
            expression.append('"');
            appendWord(expression, gram);
            expression.append(prefix ? "\"*" : "\"");
        }
    };
    add(exact, false);
    add(prefixes, true);
    return QString::fromUtf8(expression);
}

} // namespace SearchGrams
