#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

// The grams the search index keeps of an article's lower-case text, written as words the index's
// plain ASCII tokenizer takes whole. Only runs of letters, digits and marks are indexed (a query's
// spaces and punctuation narrow little, and their pairs were a large part of the index). Within a
// run: every pair of neighbours, except that two letters or digits outside the CJK range followed
// by a third are kept as that triple instead (a Latin pair says little; the triple holds the pair
// as its prefix), and the run's last character alone unless another gram of the text begins with
// it. A pair's second character from the CJK range on is kept only as one of a fixed number of
// classes, so a pair's word may stand for a few pairs with the same first character. So every
// character of the text begins at least one gram, and a query for one character asks for the grams
// it begins (a prefix query) rather than the index keeping every character on its own. A text that
// contains a query contains a gram for each of the query's terms, so the articles that hold them
// all are a superset of the hits, never missing one.
namespace SearchGrams {

// The words of the grams of `lowered` (title, excerpt and file text already in lower case, in one
// string), each once, separated by spaces, as UTF-8.
QByteArray wordsOf(const QString& lowered);

// The same words of a text handed over in pieces, cut anywhere (inside a surrogate pair too): a
// gram looks two characters ahead at most, so only those are held back between pieces, and the
// memory taken is a piece's plus the distinct grams found, however long the text.
class Collector {
public:
    void add(QStringView lowered);
    // The words of everything added; the collector is empty again afterwards.
    QByteArray finish();

private:
    // Takes the grams that begin in `pending_` and can be told from what follows them; at the end
    // of the text, all of them.
    void collect(bool atEnd);

    std::vector<char32_t> pending_;
    char16_t highSurrogate_ = 0;
    // Sorted, each once.
    std::vector<quint64> grams_;
};

// An FTS5 match expression that every article containing `needle` (in lower case) satisfies. None
// for a needle the index cannot answer: not well-formed UTF-16, or without a letter or digit.
std::optional<QString> matchExpression(const QString& needle);

} // namespace SearchGrams
