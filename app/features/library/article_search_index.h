#pragma once

#include "app/features/library/search_grams.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <optional>

class DbSession;

// One live article as the search weighs it: what is matched, and whether it has a file.
struct SearchCandidate {
    QString id;
    QString title;
    QString excerpt;
    std::optional<QString> contentPath;
};

// An article waiting in the index's queue, with the stamp it was queued under.
struct QueuedArticle {
    qint64 stamp = 0;
    SearchCandidate article;
};

// The library search's index in the database (tables: app/core/database/search_index_schema.h).
// Every writer of an article's title, excerpt or file text calls `write` in the transaction that
// stores the change; the search asks `candidates` for the articles that can hold a query.
namespace ArticleSearchIndex {

// The file text is read and turned into grams this many bytes at a time: one huge body never takes
// more memory than a piece's worth of work beside the grams it holds.
inline constexpr qsizetype kPieceBytes = qsizetype(1) << 20;

// The index's words for an article whose file text (UTF-8, as read, cut anywhere) arrives in
// pieces: the grams of its title, excerpt and file text, each in lower case the way the search
// lowers them. Pure work: use it off the database worker.
class ArticleWords {
public:
    ArticleWords(const QString& title, const QString& excerpt);
    void addContent(QByteArrayView utf8);
    QByteArray finish();

private:
    SearchGrams::Collector grams_;
    QStringDecoder decoder_{QStringDecoder::Utf8};
    bool hasContent_ = false;
};

// The same for a whole text in hand, taken in pieces of kPieceBytes.
QByteArray wordsOf(const QString& title, const QString& excerpt, std::optional<QByteArrayView> content);

// The same on the thread pool, for a text about to be written to the file (as UTF-8).
QCoro::Task<QByteArray> wordsInBackground(QString title, QString excerpt, std::optional<QString> markdown);

// Makes `words` the article's document and takes it out of the queue.
void write(DbSession& session, const QString& articleId, const QByteArray& words);

// The same for a stored article whose file was just given `content`: its title and excerpt are read
// from its row. Makes the grams on the calling thread (the database worker): for writers that are
// there already with the file's bytes.
void writeStored(DbSession& session, const QString& articleId, QByteArrayView content);

// The same, only while the article is still queued under `stamp`: a writer that came in between
// has written newer words, which must stay.
bool writeQueued(DbSession& session, qint64 stamp, const QString& articleId, const QByteArray& words);

// Leaves an article whose file cannot be read in the queue, where the search keeps reading its
// file, but out of `queued` until `retryUnreadable` (a file may arrive later, as a restore or a sync
// puts it in place).
void markUnreadable(DbSession& session, qint64 stamp, const QString& articleId);
void retryUnreadable(DbSession& session);

// Records `dataDir` as the folder whose files the index holds; when it held another one (or none),
// every article is queued again. Run by the indexer before it reads any file.
void claimDataDir(DbSession& session, const QString& dataDir);

// Merges some of the index's segments (about a megabyte written); whether there was any to merge.
// The indexer runs it after a pass, one short transaction at a time, until there is none. `whole`
// merges towards a single segment, where each term is written once (a few percent smaller than the
// segments the usual merges leave, but the whole index is written again).
bool mergeStep(DbSession& session, bool whole);

// Whether `indexed` documents just written are enough of the index's documents that merging it
// into a single segment is worth writing it all again: after a rebuild or a large import.
bool worthMergingWhole(DbSession& session, int indexed);

// Up to `limit` queued articles not marked unreadable, oldest queued first.
QList<QueuedArticle> queued(DbSession& session, int limit);

// The live articles, newest saved first, that can hold `needle` (in lower case): those whose
// document holds all the needle's grams, and the queued ones. None when the index cannot answer the
// needle or holds the files of another data folder than `dataDir`: then every live article is a
// candidate.
std::optional<QList<SearchCandidate>> candidates(DbSession& session, const QString& needle,
                                                 const QString& dataDir);

// Every live article, newest saved first.
QList<SearchCandidate> allCandidates(DbSession& session);

} // namespace ArticleSearchIndex
