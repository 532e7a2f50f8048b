/*
 * Puts rows and files in place for the library tests and reads rows back straight from the
 * database, past the stores under test. Each database helper waits for its statement, so a row is
 * there once the call returns. Texts that tests seldom compare are fixed here, while ids, times
 * and flags mostly come from the caller.
 */
#include "tests/app/features/library/collections_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

// The members, the repository among them, exist before this body runs. The listener captures this
// object, which owns the repository and so lives as long as the listener is needed.
LibraryTest::LibraryTest()
{
    startLog(clock_);
    repository_.store().addChangeListener([this] { ++announcements_; });
}

// Gives nothing when no row has the id, so a test can also check that a row is really gone.
std::optional<ArticleRow> LibraryTest::stored(const QString& id)
{
    return await(database_->selectFirst(database_->articles(), {.where = Where::eq(u"id"_s, id)}));
}

std::optional<CollectionRow> LibraryTest::storedCollection(const QString& id)
{
    return await(database_->selectFirst(database_->collections(), {.where = Where::eq(u"id"_s, id)}));
}

// The caller picks the time of adding, which lets a test set the order of the articles in a
// collection.
void LibraryTest::link(const QString& articleId, const QString& collectionId, qint64 addedAt)
{
    await(database_->insert(database_->articleCollections(),
                            ArticleCollectionsCompanion::insert(articleId, collectionId, addedAt)));
}

void LibraryTest::markSynced(const QString& collectionId)
{
    // The time 1 is far older than any real one, so a later touch stands out in it as well as in
    // the sync status.
    await(database_->update(database_->collections(),
                            {.updatedAt = std::optional<qint64>(1), .syncStatus = u"synced"_s, .revision = 7},
                            Where::eq(u"id"_s, collectionId)));
}

QString LibraryTest::writeFile(const QString& articleId, const QString& relative, const QByteArray& bytes)
{
    const QString path = articlesDir() + u'/' + articleId + u'/' + relative;
    // QFile creates no folders, and `relative` may itself name a subfolder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too. Throwing stops the test here, before it can fail
    // later with a misleading message.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the fixture file " + path.toStdString());
    return path;
}

// Writes the file but does not store the row: the caller still has to insert it, and can change
// fields first.
ArticleRow LibraryTest::liveArticleWithContent(const QString& id, const QString& title,
                                               const QString& markdown, qint64 savedAt)
{
    ArticleRow row = liveRow(id, savedAt);
    row.title = title;
    row.excerpt = u"摘要"_s;
    row.contentPath = writeFile(id, u"content.md"_s, markdown.toUtf8());
    return row;
}

void LibraryTest::addHighlightRow(const QString& id, const QString& articleId, qint64 createdAt,
                                  const QString& origin, bool removed)
{
    await(database_->insert(database_->highlights(),
                            HighlightsCompanion::insert(id, articleId, u"引文"_s, createdAt,
                                                        {.origin = origin, .isRemoved = removed})));
}

// All thoughts made here share one creation time, so tests cannot tell them apart by age.
void LibraryTest::addThoughtRow(const QString& id, const QString& highlightId, bool removed)
{
    await(database_->insert(database_->highlightNotes(),
                            HighlightNotesCompanion::insert(id, highlightId, u"想法"_s, 1'700'000'000'000,
                                                            {.isRemoved = removed})));
}

void LibraryTest::addThreadRow(const QString& id, const QString& highlightId)
{
    // The thread starts with an empty JSON array as its content.
    await(
        database_->insert(database_->highlightAiThreads(),
                          HighlightAiThreadsCompanion::insert(id, highlightId, 1'700'000'000'000, u"[]"_s)));
}

void LibraryTest::addArticleNoteRow(const QString& id, const QString& articleId, qint64 createdAt,
                                    bool removed)
{
    await(database_->insert(
        database_->articleNotes(),
        ArticleNotesCompanion::insert(id, articleId, u"笔记"_s, createdAt, {.isRemoved = removed})));
}

// The end is worked out from the start, so the two always agree: 1000 with a duration of 500 ends
// at 1500. The session belongs to the fixed article "a1".
void LibraryTest::addReadingSession(qint64 startedAt, qint64 durationMs)
{
    await(database_->readingSessionsDao().record({.articleId = u"a1"_s,
                                                  .startedAt = startedAt,
                                                  .endedAt = startedAt + durationMs,
                                                  .durationMs = durationMs}));
}
