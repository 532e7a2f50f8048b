#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_folder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

// Which field of an article a search hit was found in.
enum class ArticleMatchField { Title, Excerpt, Content };

// One hit of the library search; the snippet only for a hit in the article's file.
struct ArticleSearchResult {
    Article article;
    ArticleMatchField field = ArticleMatchField::Title;
    std::optional<QString> snippet;

    // Up to 28 UTF-16 code units on each side of the first case-blind occurrence of the trimmed
    // query, with Markdown marks and runs of white space tidied, "..." where the text goes on; ""
    // when the query or the text is empty or the query does not occur.
    static QString extractSnippet(const QString& text, const QString& query);

    bool operator==(const ArticleSearchResult&) const = default;
};

// How one article fares against a query.
struct ArticleMatch {
    std::optional<ArticleMatchField> field = std::nullopt; // none: no hit
    std::optional<QString> snippet = std::nullopt;
    QString readError = {}; // set when the article's file could not be read
};

// Matches articles against one query the way the library search does: the first of title, excerpt
// and file text whose lower-case form contains the lower-case query. The file is read whole, and
// only when title and excerpt miss. Blocking and thread-safe: the search runs it on the thread pool.
class ArticleTextMatcher {
public:
    // `query` trimmed and not empty.
    explicit ArticleTextMatcher(const QString& query);

    // The article's fields as stored and, for an article with a body, its folder: its "content.md"
    // is read only when title and excerpt miss.
    ArticleMatch match(const QString& title, const QString& excerpt,
                       const std::optional<ArticleFolder>& body) const;
    // Whether the lower-case form of UTF-8 `text` contains the lower-case query.
    bool textContains(QByteArrayView text) const;
    // Whether UTF-8 `text` holds the query and, when it does, the snippet
    // ArticleSearchResult::extractSnippet gives of the decoded text: the text is lowered once for
    // both, and decoded only as far as the snippet reaches. None when the query does not occur.
    std::optional<QString> snippetIfContains(QByteArrayView text) const;

    // QString::fromUtf8(text).toLower().toUtf8(), without the UTF-16 round trip for valid UTF-8:
    // the file text is lowered where it lies, a code point at a time.
    static QByteArray lowerUtf8(QByteArrayView text);

private:
    // How a file's bytes are compared with the needle; each road gives what the lower-case UTF-16
    // text would, only the quicker ones skip work that cannot change the answer.
    enum class Road {
        Utf16,       // the needle has a lone surrogate, so no UTF-8 form: decode and lower
        Lowered,     // the needle has letters with case beyond ASCII: lower the whole text
        AsciiFolded, // ASCII letters plus characters without case: fold ASCII capitals only
        Raw,         // characters without case only: the file's bytes as they are
    };

    // Where the needle first occurs, as a byte of the text, for the roads that find it without
    // lowering the text (-1: nowhere); none for the others.
    std::optional<qsizetype> byteRoadIndexOf(QByteArrayView text) const;

    QString query_;
    QString needle_;
    QByteArray needleUtf8_;
    Road road_ = Road::Lowered;
    // UTF-8 of the non-ASCII code points that lower into the needle's ASCII characters (the Kelvin
    // sign into "k", the capital I with dot above into "i"); a file holding one is lowered whole.
    QList<QByteArray> lowersIntoNeedle_;
};
