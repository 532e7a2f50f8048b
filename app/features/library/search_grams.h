#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The grams the search index keeps of an article's lower-case text, written as words the index's
// plain ASCII tokenizer takes whole: every character, every pair of neighbouring characters, and
// every three neighbours that are all letters or digits outside the CJK range (two CJK characters
// already say much; their triples, and those across spaces and marks, would make the index far
// larger). A text that contains a query contains every gram of the query,
// so the articles that hold all the query's grams are a superset of the hits, never missing one.
namespace SearchGrams {

// The words of the grams of `lowered` (title, excerpt and file text already in lower case, in one
// string), each once, separated by spaces.
QByteArray wordsOf(const QString& lowered);

// An FTS5 match expression that every article containing `needle` (in lower case) satisfies: all of
// its pairs and triples, or its one character. None for a needle the index cannot answer (not
// well-formed UTF-16).
std::optional<QString> matchExpression(const QString& needle);

} // namespace SearchGrams
