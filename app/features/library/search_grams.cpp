#include "app/features/library/search_grams.h"

#include <QChar>
#include <algorithm>
#include <vector>

namespace {

// From here on characters carry meaning alone (CJK radicals, kana, ideographs, Hangul, full-width
// forms): pairs of them filter well enough.
constexpr char32_t kFirstDense = 0x2E80;

// A query asks for at most this many grams: any of them narrow the candidates soundly, and a pasted
// paragraph need not become a query of hundreds of terms.
constexpr size_t kMostTerms = 24;

// Each code point as four base-36 digits (36^4 > 0x10FFFF), so a gram's word is 4, 8 or 12 long.
constexpr int kDigits = 4;
constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";

bool isDense(char32_t cp)
{
    return cp >= kFirstDense;
}

// Triples are kept of letters and digits only: those spanning a space or a mark were a third of a
// Latin text's grams and rarely what narrows a query.
bool takesPartInTriples(char32_t cp)
{
    return !isDense(cp) && QChar::isLetterOrNumber(cp);
}

// A gram packed into 64 bits: its length in the top two bits, then 21 bits per code point.
quint64 packed(const char32_t* at, int length)
{
    quint64 key = quint64(length) << 62;
    for (int i = 0; i < length; ++i)
        key |= quint64(at[i] & 0x1FFFFF) << (21 * i);
    return key;
}

void appendWord(QByteArray& out, quint64 key)
{
    const int length = int(key >> 62);
    for (int i = 0; i < length; ++i) {
        quint32 cp = quint32((key >> (21 * i)) & 0x1FFFFF);
        char digits[kDigits];
        for (int d = kDigits - 1; d >= 0; --d) {
            digits[d] = kAlphabet[cp % 36];
            cp /= 36;
        }
        out.append(digits, kDigits);
    }
}

// The distinct grams of `text`, sorted (by length first, as the length is in the top bits).
std::vector<quint64> gramsOf(const std::vector<char32_t>& text)
{
    std::vector<quint64> grams;
    grams.reserve(text.size() * 3);
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        grams.push_back(packed(&text[i], 1));
        if (i + 1 < size)
            grams.push_back(packed(&text[i], 2));
        if (i + 2 < size && takesPartInTriples(text[i]) && takesPartInTriples(text[i + 1]) &&
            takesPartInTriples(text[i + 2]))
            grams.push_back(packed(&text[i], 3));
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    return grams;
}

std::vector<char32_t> codePoints(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return {ucs4.cbegin(), ucs4.cend()};
}

} // namespace

namespace SearchGrams {

QByteArray wordsOf(const QString& lowered)
{
    const std::vector<quint64> grams = gramsOf(codePoints(lowered));
    QByteArray words;
    words.reserve(qsizetype(grams.size()) * 13);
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
    std::vector<quint64> terms;
    if (text.size() == 1) {
        terms.push_back(packed(text.data(), 1));
    } else {
        for (const quint64 gram : gramsOf(text)) {
            if ((gram >> 62) > 1)
                terms.push_back(gram);
        }
        // Sorted by length first: the triples, which narrow most, are the ones kept.
        if (terms.size() > kMostTerms)
            terms.erase(terms.begin(), terms.end() - qsizetype(kMostTerms));
    }
    QByteArray expression;
    for (const quint64 term : terms) {
        if (!expression.isEmpty())
            expression.append(' ');
        expression.append('"');
        appendWord(expression, term);
        expression.append('"');
    }
    return QString::fromLatin1(expression);
}

} // namespace SearchGrams
