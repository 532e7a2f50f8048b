/*
 * Fills a real library with articles and feeds it save events for tests of the screens. A row and
 * its body file are made separately: articleRow only names the path, insert stores the row, and
 * writeBody creates the file at that same path. Events go through the bus, and push returns only
 * after the derived fixture's waitUntilQuiet has finished.
 */
#include "tests/app/features/library/shell_library_fixture.h"

#include "app/core/database/iso_time.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

SaveEvent saveEvent(const QString& url, SavePhase phase, std::optional<Article> article,
                    std::optional<QString> error, bool restored)
{
    SaveEvent event;
    event.url = url;
    event.phase = phase;
    event.article = std::move(article);
    event.error = std::move(error);
    event.restored = restored;
    return event;
}

// The initializer reads the parser's address and binds the database, network, preferences, bus and
// counter, so these must stay declared above repository_.
ShellLibraryTest::ShellLibraryTest()
    : repository_(*database_,
                  std::make_unique<ParseService>(network_, ParseServiceOptions{parser_.baseUrl(), {}}),
                  ArticleRepositoryServices{preferences_, bus_, millis_, network_},
                  ArticleRepositoryOptions{
                      .dataDirResolver = [this]() -> QCoro::Task<QString> { co_return QString(dataDir_); },
                  })
{
    startLog(clock_);
    ready_.markReady();
}

ArticleRow ShellLibraryTest::articleRow(const QString& id, int minutesAgo) const
{
    ArticleRow row;
    row.id = id;
    row.url = u"https://example.com/"_s + id;
    row.title = u"文章 "_s + id;
    row.source = u"generic"_s;
    row.contentPath = dataDir_ + u"/articles/"_s + id + u"/content.md"_s;
    row.excerpt = u"摘要 "_s + id;
    // Counts back from the fake clock: 5 minutes ago is -300 seconds. updatedAt below is the same
    // moment as local text.
    row.savedAt = clock_.now().addSecs(-60LL * minutesAgo).toMSecsSinceEpoch();
    row.syncStatus = u"synced"_s;
    row.revision = 1;
    row.updatedAt = isoLocalText(clock_.now().addSecs(-60LL * minutesAgo));
    return row;
}

void ShellLibraryTest::insert(const ArticleRow& row)
{
    await(database_->insert(database_->articles(), row));
}

void ShellLibraryTest::insertBareLink(const QString& id, int minutesAgo)
{
    ArticleRow row = articleRow(id, minutesAgo);
    // Without a content path the row has no body, so writeBody would not give it one.
    row.contentPath = std::nullopt;
    row.source = u"link"_s;
    insert(row);
}

void ShellLibraryTest::writeBody(const QString& id, const QString& markdown)
{
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(QDir().mkpath(dataDir_ + u"/articles/"_s + id));
    QFile file(dataDir_ + u"/articles/"_s + id + u"/content.md"_s);
    // Opening for writing empties the file, so a second call replaces the body.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(markdown.toUtf8());
}

Article ShellLibraryTest::stored(const QString& id)
{
    // The article must exist, since the result is dereferenced directly.
    return *runTask(repository_.byId(id));
}

QStringList ShellLibraryTest::idsOf(const QList<Article>& articles)
{
    QStringList ids;
    for (const Article& article : articles)
        ids.append(article.id);
    return ids;
}

void ShellLibraryTest::push(SaveEvent event)
{
    bus_.push(std::move(event));
    // Virtual and pure in this class, so push must not be called from its constructor.
    waitUntilQuiet();
}
