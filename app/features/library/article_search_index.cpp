/*
 * Turns an article's title, excerpt and file text into grams, stores them as one document per
 * article, and picks from those documents the articles that may hold a query. ArticleWords makes
 * the grams without the database, and `write` then swaps them in. The queue table ties the two
 * together: a queued article's document may be old or absent, so `candidates` returns it whatever
 * its grams say, and `write` takes it out. Shared grams do not prove a hit, since they may lie
 * apart in the text.
 */
#include "app/features/library/article_search_index.h"

#include "account/src/async/background_work.h"
#include "app/core/database/db_session.h"
#include "app/core/database/search_index_schema.h"
#include "app/features/library/search_grams.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

SearchCandidate candidateOf(const SqlRow& row)
{
    return {.id = row.text(u"id"),
            .title = row.text(u"title"),
            .excerpt = row.text(u"excerpt"),
            .contentPath = row.optionalText(u"content_path")};
}

QList<SearchCandidate> candidatesOf(const std::vector<SqlRow>& rows)
{
    QList<SearchCandidate> candidates;
    candidates.reserve(qsizetype(rows.size()));
    for (const SqlRow& row : rows)
        candidates.append(candidateOf(row));
    return candidates;
}

} // namespace

namespace ArticleSearchIndex {

ArticleWords::ArticleWords(const QString& title, const QString& excerpt)
{
    // One text: grams across the joins only add candidates, never lose one.
    grams_.add(title.toLower());
    grams_.add(u"\n");
    grams_.add(excerpt.toLower());
}

void ArticleWords::addContent(QByteArrayView utf8)
{
    // The separator goes in once, ahead of the first piece. One between later pieces would cut
    // through words that straddle a piece's end and lose their grams.
    if (!hasContent_) {
        grams_.add(u"\n");
        hasContent_ = true;
    }
    // A body of 2,500,000 bytes is taken from 0, 1,048,576 and 2,097,152, the last piece being
    // 402,848 bytes. A cut may fall inside a multi-byte character: decoder_ keeps the incomplete
    // bytes and finishes the character with the next piece, so one decoder must see the pieces in
    // order.
    for (qsizetype at = 0; at < utf8.size(); at += kPieceBytes)
        grams_.add(
            QString(decoder_.decode(utf8.sliced(at, std::min(kPieceBytes, utf8.size() - at)))).toLower());
}

QByteArray ArticleWords::finish()
{
    return grams_.finish();
}

QByteArray wordsOf(const QString& title, const QString& excerpt, std::optional<QByteArrayView> content)
{
    ArticleWords words(title, excerpt);
    if (content)
        words.addContent(*content);
    return words.finish();
}

QCoro::Task<QByteArray> wordsInBackground(QString title, QString excerpt, std::optional<QString> markdown)
{
    QCoro::Task<QByteArray> making = runInBackground([title, excerpt, markdown] {
        const std::optional<QByteArray> content =
            markdown ? std::optional<QByteArray>(markdown->toUtf8()) : std::nullopt;
        return wordsOf(title, excerpt, content ? std::optional<QByteArrayView>(*content) : std::nullopt);
    });
    co_return co_await std::move(making);
}

// Opens no transaction, so the caller must hold one. Stopping after the first statement would
// leave the article out of the queue with its old document, and the search would miss its new
// text.
void write(DbSession& session, const QString& articleId, const QByteArray& words)
{
    const QSet<QString> tables = {SearchIndexSchema::kQueue, SearchIndexSchema::kDocs,
                                  SearchIndexSchema::kGrams};
    session.execute(u"DELETE FROM article_search_queue WHERE article_id = ?"_s, {articleId}, tables);
    // A new document each time: the old one cannot be deleted without its words, and no article
    // points at it any more.
    session.execute(u"INSERT OR REPLACE INTO article_search_docs (article_id) VALUES (?)"_s, {articleId},
                    tables);
    // Read before the next insert changes it: this id is the row number that joins the grams to
    // their article in `candidates`.
    const qint64 doc = session.connection().lastInsertRowId();
    session.execute(u"INSERT INTO article_search_grams (rowid, grams) VALUES (?, ?)"_s,
                    {doc, QString::fromUtf8(words)}, tables);
}

void writeStored(DbSession& session, const QString& articleId, QByteArrayView content)
{
    const std::vector<SqlRow> rows =
        session.query(u"SELECT title, excerpt FROM articles WHERE id = ?"_s, {articleId});
    if (rows.empty())
        return;
    write(session, articleId, wordsOf(rows.front().text(u"title"), rows.front().text(u"excerpt"), content));
}

bool writeQueued(DbSession& session, qint64 stamp, const QString& articleId, const QByteArray& words)
{
    // The check and the write share a transaction, so no writer can come between them. If another
    // `write` has already removed the queue row, or the article was queued again under a new
    // stamp, no row matches and the older words are dropped with false.
    return session.transaction([&] {
        const std::vector<SqlRow> still =
            session.query(u"SELECT 1 AS one FROM article_search_queue WHERE stamp = ? AND article_id = ?"_s,
                          {stamp, articleId});
        if (still.empty())
            return false;
        write(session, articleId, words);
        return true;
    });
}

void markUnreadable(DbSession& session, qint64 stamp, const QString& articleId)
{
    // Matching the stamp as well leaves an article that was queued again since the failed read
    // unmarked, so it is still picked up.
    session.execute(u"UPDATE article_search_queue SET unreadable = 1 WHERE stamp = ? AND article_id = ?"_s,
                    {stamp, articleId}, {SearchIndexSchema::kQueue});
}

void retryUnreadable(DbSession& session)
{
    session.execute(u"UPDATE article_search_queue SET unreadable = 0 WHERE unreadable = 1"_s, {},
                    {SearchIndexSchema::kQueue});
}

void claimDataDir(DbSession& session, const QString& dataDir)
{
    const std::vector<SqlRow> held =
        session.query(u"SELECT value FROM article_search_meta WHERE key = 'data_dir'"_s);
    if (!held.empty() && held.front().optionalText(u"value") == dataDir)
        return;
    const QSet<QString> tables = {SearchIndexSchema::kMeta, SearchIndexSchema::kQueue};
    session.execute(u"INSERT OR REPLACE INTO article_search_meta (key, value) VALUES ('data_dir', ?)"_s,
                    {dataDir}, tables);
    // Needed along with the new folder name: once that is stored, `candidates` accepts the index
    // again, and only the queue keeps articles with documents from the old folder's files from
    // being missed.
    session.execute(
        u"INSERT OR IGNORE INTO article_search_queue (article_id) SELECT id FROM articles WHERE status >= 0"_s,
        {}, tables);
}

bool mergeStep(DbSession& session, bool whole)
{
    constexpr qint64 kPages = 256;
    const auto totalChanges = [&session] {
        return session.query(u"SELECT total_changes() AS c"_s).front().integer(u"c");
    };
    // Starting from 100, a merge with nothing to do ends at 101 and gives false; 102 or more means
    // there was work.
    const qint64 before = totalChanges();
    session.execute(u"INSERT INTO article_search_grams (article_search_grams, rank) VALUES ('merge', ?)"_s,
                    {whole ? -kPages : kPages}, {SearchIndexSchema::kGrams});
    // The merge command counts as one change, and any work it did as more.
    return totalChanges() - before >= 2;
}

bool worthMergingWhole(DbSession& session, int indexed)
{
    const qint64 documents =
        session.query(u"SELECT COUNT(*) AS n FROM article_search_docs"_s).front().integer(u"n");
    // A quarter is enough: 250 of 1000 documents gives 1000 >= 1000, true, while 249 gives 996,
    // false. Widening first keeps the product from overflowing.
    return qint64(indexed) * 4 >= documents;
}

QList<QueuedArticle> queued(DbSession& session, int limit)
{
    QList<QueuedArticle> articles;
    // The join passes over queue rows whose article no longer exists, so they never fill a batch.
    for (const SqlRow& row :
         session.query(uR"(SELECT q."stamp", a."id", a."title", a."excerpt", a."content_path"
 FROM "article_search_queue" AS q JOIN "articles" AS a ON a."id" = q."article_id"
 WHERE q."unreadable" = 0 ORDER BY q."stamp" LIMIT ?)"_s,
                       {qint64(limit)}))
        articles.append({.stamp = row.integer(u"stamp"), .article = candidateOf(row)});
    return articles;
}

std::optional<QList<SearchCandidate>> candidates(DbSession& session, const QString& needle,
                                                 const QString& dataDir)
{
    const std::optional<QString> expression = SearchGrams::matchExpression(needle);
    if (!expression)
        return std::nullopt;
    const std::vector<SqlRow> held =
        session.query(u"SELECT value FROM article_search_meta WHERE key = 'data_dir'"_s);
    if (held.empty() || held.front().optionalText(u"value") != dataDir)
        return std::nullopt;
    // Queued articles come in without a gram test, those marked unreadable included. An article
    // found both ways still appears once, because IN only tests membership.
    return candidatesOf(session.query(
        uR"(SELECT "id", "title", "excerpt", "content_path" FROM "articles" WHERE "is_removed" = 0 AND "id" IN
 (SELECT d."article_id" FROM "article_search_docs" AS d WHERE d."doc" IN
   (SELECT "rowid" FROM "article_search_grams" WHERE "article_search_grams" MATCH ?)
  UNION ALL SELECT "article_id" FROM "article_search_queue")
 ORDER BY "saved_at" DESC)"_s,
        {*expression}));
}

QList<SearchCandidate> allCandidates(DbSession& session)
{
    // The order of the library list: saved_at descending (the list sorts the same rows the same way).
    return candidatesOf(session.query(
        uR"(SELECT "id", "title", "excerpt", "content_path" FROM "articles" WHERE "is_removed" = 0
 ORDER BY "saved_at" DESC)"_s));
}

} // namespace ArticleSearchIndex
