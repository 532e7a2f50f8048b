// Saving from a URL: joining a save already in flight, duplicates, restores from the recycle bin,
// re-fetches of bare links, the new save with its images and content file, and the bare link row
// when the page cannot be fetched. Also the steps that every road that brings in a body shares.
#include "account/src/async/background_work.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/user_facing_error.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/features/library/article_folder.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/article_search_index.h"
#include "app/features/library/excerpt.h"
#include "app/features/library/parse_service.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QUrl>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString kTag = u"ArticleRepository"_s;
// Stands as the excerpt of a bare link until completeDegradedWithParse replaces it with that of
// the fetched body.
const QString kBareLinkExcerpt = u"正文抓取失败，点开手动补"_s;

// The URL's host; the URL itself when it has none.
QString hostOrUrl(const QString& url)
{
    const QUrl parsed(url);
    const QString host = parsed.isValid() ? parsed.host() : QString();
    return host.isEmpty() ? url : host;
}

// Keeps a page without a title from getting a blank one: the host takes its place, or the whole
// URL when there is no host.
QString titleOf(const QString& parsedTitle, const QString& url)
{
    const QString title = parsedTitle.trimmed();
    return title.isEmpty() ? hostOrUrl(url) : title;
}

// A time of nothing but spaces is stored as missing. Other text is kept as the page gave it,
// without being read as a date.
std::optional<QString> publishedOf(const QString& publishTime)
{
    const QString published = publishTime.trimmed();
    return published.isEmpty() ? std::nullopt : std::optional<QString>(published);
}

// URLs reach the log without tracking parameters and credentials.
std::string loggedUrl(const QString& url)
{
    return ParseService::urlForLog(url).toStdString();
}

// Starts with no error text and not restored; callers set event.error or event.restored afterwards
// where it applies.
SaveEvent eventOf(const QString& url, SavePhase phase, std::optional<Article> article = std::nullopt)
{
    return SaveEvent{url, phase, std::move(article), std::nullopt, false};
}

// The Done of a bare link: the user learns why its page gave no body, when the failure says so in
// words meant for them.
SaveEvent bareLinkEvent(const QString& url, const Article& article, const std::exception_ptr& failure)
{
    SaveEvent event = eventOf(url, SavePhase::Done, article);
    try {
        // Rethrowing is how the type of a held exception is found out. The pointer must not be
        // null, so this is called with a failure that was really caught.
        std::rethrow_exception(failure);
    } catch (const UserFacingError& e) {
        // A blank message leaves the error unset, so the user is not shown an empty reason.
        if (!e.message().trimmed().isEmpty())
            event.error = e.message();
    } catch (...) {
        // Any other failure's text is not meant for the user.
    }
    return event;
}

} // namespace

// Runs at most one save for a normalized URL at a time. The first caller does the work; later ones
// wait on its future and get the same article or the same exception.
QCoro::Task<Article> ArticleRepository::saveFromUrl(QString url)
{
    const QString normalized = ParseService::normalizeUrl(url);
    // A blank URL names no page: nothing to fetch, and no bare link row without an address.
    if (normalized.isEmpty())
        throw UserFacingError(u"链接为空，请先填写文章链接"_s);
    const auto running = savesInFlight_.find(normalized);
    if (running != savesInFlight_.end()) {
        // Joined: the first caller's outcome, and no events of its own.
        QFuture<Article> joined = running->second.outcome;
        // The future was copied out of the map first, because the first caller erases the entry
        // while this one is still waiting.
        co_return co_await joined;
    }

    const quint64 token = nextSaveToken_++;
    auto promise = std::make_shared<QPromise<Article>>();
    promise->start();
    // Registered with no co_await since the lookup above, so no other call on this thread can slip
    // in between and start a second save.
    savesInFlight_[normalized] = SaveInFlight{token, promise->future()};

    // The outcome is held in variables, so that success and failure both pass through the removal
    // of the entry below.
    std::optional<Article> saved;
    std::exception_ptr failure;
    try {
        QCoro::Task<Article> saving = saveFromUrlChecked(normalized);
        saved = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    // Looked up again, because the map may have changed during the wait and an old iterator could
    // be invalid. The token makes sure that this call removes the entry it made itself.
    const auto entry = savesInFlight_.find(normalized);
    if (entry != savesInFlight_.end() && entry->second.token == token)
        savesInFlight_.erase(entry);
    // The entry is gone before the promise finishes, so a waiting caller that saves the same URL
    // again at once starts a new save and does not join the finished one.
    if (failure) {
        promise->setException(failure);
        promise->finish();
        std::rethrow_exception(failure);
    }
    promise->addResult(*saved);
    promise->finish();
    co_return *saved;
}

// Decides in a fixed order: a live article with a body is a duplicate, a live bare link is fetched
// again, a copy in the recycle bin is restored, and otherwise a new article is saved. The live
// check comes first so that no binned copy is restored beside a live one. Expects a normalized
// URL.
QCoro::Task<Article> ArticleRepository::saveFromUrlChecked(QString url)
{
    QCoro::Task<std::optional<Article>> findingLive = findByUrl(url);
    const std::optional<Article> live = co_await std::move(findingLive);
    if (live) {
        // A missing content path is the mark of a bare link, so saving its URL once more is taken
        // as another try at the body.
        if (!live->contentPath) {
            QCoro::Task<Article> refetching = refetchArticle(url, *live);
            co_return co_await std::move(refetching);
        }
        UnifiedLog::behavior(u"article_save_dedup"_s, {.input = Json{{"url", loggedUrl(url)}},
                                                       .output = Json{{"id", live->id.toStdString()}}});
        saveBus_.push(eventOf(url, SavePhase::Duplicate, live));
        co_return *live;
    }

    QCoro::Task<std::optional<ArticleRow>> findingBinned = findInRecycleBinByUrl(url);
    const std::optional<ArticleRow> binned = co_await std::move(findingBinned);
    if (binned) {
        QCoro::Task<std::optional<Article>> restoring = restore(binned->id);
        const std::optional<Article> restored = co_await std::move(restoring);
        // When the restore returns nothing, control falls through to a new save under a new id.
        if (restored) {
            bool hasBody = false;
            // A path in the row does not prove that the file is still there, so the folder itself
            // is looked at. A restored article without content is fetched again under its old id.
            if (restored->contentPath) {
                QCoro::Task<QString> resolving = store_.dataDirResolver()();
                const QString dataDir = co_await std::move(resolving);
                const std::optional<ArticleFolder> folder = ArticleFolder::of(dataDir, restored->id);
                QCoro::Task<bool> probing =
                    runInBackground([folder] { return folder && folder->hasContent(); });
                hasBody = co_await std::move(probing);
            }
            if (hasBody) {
                SaveEvent event = eventOf(url, SavePhase::Done, restored);
                event.restored = true;
                saveBus_.push(std::move(event));
                co_return *restored;
            }
            QCoro::Task<Article> refetching = refetchArticle(url, *restored);
            co_return co_await std::move(refetching);
        }
    }

    QCoro::Task<Article> saving = saveNewArticle(url);
    co_return co_await std::move(saving);
}

// Ends in one of two ways: a full article or, when a step before its insert fails, a bare link
// under the same id. If the bare link cannot be inserted either, that exception goes to the
// caller.
QCoro::Task<Article> ArticleRepository::saveNewArticle(QString url)
{
    const ArticleSource fallbackSource = ArticleSource::fromUrl(url);
    // The id comes first, because the images and the content file are stored under it before the
    // row exists.
    QCoro::Task<QString> allocating = nextArticleId();
    const QString id = co_await std::move(allocating);
    QElapsedTimer stopwatch;
    stopwatch.start();
    saveBus_.push(eventOf(url, SavePhase::Parsing));

    // Set right after the insert; it tells the code below whether the failure came before or after
    // the article was in the library. The exception is carried out of the handler because C++
    // allows no co_await inside a catch block.
    std::optional<Article> stored;
    std::exception_ptr failure;
    try {
        QCoro::Task<ParseResult> fetching = fetch(url);
        const ParseResult result = co_await std::move(fetching);
        // The order matters: the images are localized first, since the text written to the content
        // file is the localized one, and the cover is looked for once the folder has been filled.
        QCoro::Task<LocalizedMarkdown> localizing = imageLocalizer_->localize(id, result.content);
        const LocalizedMarkdown localized = co_await std::move(localizing);
        QCoro::Task<QString> writing = writeContent(id, localized.markdown);
        const QString contentPath = co_await std::move(writing);
        QCoro::Task<std::optional<QString>> choosing = firstLocalImageInDir(id);
        const std::optional<QString> cover = co_await std::move(choosing);

        Article article;
        article.id = id;
        article.url = url;
        article.title = titleOf(result.title, url);
        article.author = result.author;
        // The source named by the parse result goes first. If it is missing or fromServer does not
        // know it, the one derived from the URL is used.
        article.source = result.source ? ArticleSource::fromServer(*result.source).value_or(fallbackSource)
                                       : fallbackSource;
        article.contentPath = contentPath;
        article.excerpt = excerptOf(localized.markdown);
        article.coverImage = cover;
        article.publishedAt = publishedOf(result.publishTime);
        article.savedAt = clock_.now();
        article.imageStatus = imageStatusFromCode(localized.imageStatus);
        // The row is inserted after the files are written, so an article that names a content path
        // already has its file.
        QCoro::Task<> inserting = insert(article, localized.markdown);
        co_await std::move(inserting);
        // From here on a failure of the notice or the log no longer leads to the bare link below.
        stored = article;

        store_.notifyDataChanged();
        UnifiedLog::behavior(
            u"article_saved"_s,
            {.input = Json{{"url", loggedUrl(url)}, {"source", article.source.name().toStdString()}},
             .output = Json{{"id", id.toStdString()},
                            {"title", article.title.toStdString()},
                            {"imageStatus", localized.imageStatus}},
             .ms = stopwatch.elapsed()});
        saveBus_.push(eventOf(url, SavePhase::Done, article));
        co_return article;
    } catch (...) {
        failure = std::current_exception();
    }

    if (stored) {
        // The article is in the library: a second insert under its id could only fail and lose it.
        logCaught(failure, kTag,
                  u"save failed after its insert, keeping the stored article: "_s +
                      ParseService::urlForLog(url));
        saveBus_.push(eventOf(url, SavePhase::Done, stored));
        co_return *stored;
    }

    logCaught(failure, kTag,
              u"parse failed, degrade to link row: "_s + ParseService::urlForLog(url) + u" ("_s,
              {.level = LogLevel::Warn, .after = u")"_s});
    // Logged under the same name as a full save; the error and the missing output tell the two
    // apart.
    UnifiedLog::behavior(u"article_saved"_s, {.input = Json{{"url", loggedUrl(url)},
                                                            {"source", fallbackSource.name().toStdString()}},
                                              .error = LogError::of(failure)});

    // Has no content path, which is what saveFromUrlChecked and refetch look for when they try the
    // page again.
    Article bare;
    bare.id = id;
    bare.url = url;
    bare.title = hostOrUrl(url);
    bare.source = ArticleSource::Link;
    bare.excerpt = kBareLinkExcerpt;
    bare.savedAt = clock_.now();
    // Tells a failed insert from a failed notice after it. In the first case nothing is in the
    // library and the save fails; in the second the link is stored and the save counts as done.
    bool inserted = false;
    std::exception_ptr degradedFailure;
    try {
        QCoro::Task<> inserting = insert(bare);
        co_await std::move(inserting);
        inserted = true;
        store_.notifyDataChanged();
    } catch (...) {
        degradedFailure = std::current_exception();
    }
    if (degradedFailure && !inserted) {
        logCaught(degradedFailure, kTag, u"degraded insert failed: "_s + ParseService::urlForLog(url));
        SaveEvent event = eventOf(url, SavePhase::Failed);
        // Shown to the user as it stands: a failure of the library's file in its Chinese cause.
        event.error =
            library_health::failureCause(degradedFailure).value_or(LogError::of(degradedFailure).message);
        saveBus_.push(std::move(event));
        std::rethrow_exception(degradedFailure);
    }
    if (degradedFailure) {
        logCaught(degradedFailure, kTag,
                  u"announcement failed after the degraded insert: "_s + ParseService::urlForLog(url));
    }
    // Carries the failure of the fetch, not that of the notice, because the user is to learn why
    // there is no body.
    saveBus_.push(bareLinkEvent(url, bare, failure));
    co_return bare;
}

// The clipper is optional and goes first for the URLs it accepts. If it fails, the exception goes
// to the caller; the parse service is not tried after it.
QCoro::Task<ParseResult> ArticleRepository::fetch(QString url)
{
    if (clipper_ != nullptr && clipper_->canClip(url)) {
        QCoro::Task<ParseResult> clipping = clipper_->clip(url);
        co_return co_await std::move(clipping);
    }
    QCoro::Task<ParseResult> parsing = parseService_->parse(url);
    co_return co_await std::move(parsing);
}

// Returns nullopt when there is nothing to fetch: an unknown id, an article that already has a
// content path, or one without a URL.
QCoro::Task<std::optional<Article>> ArticleRepository::refetch(QString id)
{
    QCoro::Task<std::optional<ArticleRow>> reading = byIdRow(id);
    const std::optional<ArticleRow> row = co_await std::move(reading);
    if (!row || row->contentPath || row->url.isEmpty())
        co_return std::nullopt;
    QCoro::Task<Article> refetching = refetchArticle(row->url, Article::fromRow(*row));
    co_return co_await std::move(refetching);
}

// A failed fetch does not throw. The article comes back as it was given, so callers see from its
// contentPath whether a body has arrived.
QCoro::Task<Article> ArticleRepository::refetchArticle(QString url, Article article)
{
    saveBus_.push(eventOf(url, SavePhase::Parsing));
    std::exception_ptr failure;
    try {
        QCoro::Task<ParseResult> fetching = fetch(url);
        ParseResult result = co_await std::move(fetching);
        QCoro::Task<Article> completing =
            completeDegradedWithParse(url, article, std::move(result), u"article_refetched"_s);
        co_return co_await std::move(completing);
    } catch (...) {
        failure = std::current_exception();
    }
    logCaught(failure, kTag, u"refetch degraded failed ("_s + article.id + u"): "_s,
              {.level = LogLevel::Warn});
    UnifiedLog::behavior(u"article_refetch_failed"_s,
                         {.input = Json{{"id", article.id.toStdString()}, {"url", loggedUrl(url)}},
                          .error = LogError::of(failure)});
    // The phase is Done and not Failed, since the link itself is still in the library; the reason
    // travels in the event's error.
    saveBus_.push(bareLinkEvent(url, article, failure));
    co_return article;
}

// Puts a fetched body into an existing row, which keeps its id and save time. Files are written
// first, then the row and its search words, and last the article is read back for the event and
// the result.
QCoro::Task<Article> ArticleRepository::completeDegradedWithParse(QString url, Article article,
                                                                  ParseResult result, QString event)
{
    QCoro::Task<std::optional<ArticleRow>> reading = byIdRow(article.id);
    const std::optional<ArticleRow> row = co_await std::move(reading);
    // With the row gone, the article is returned unchanged before a file is written or an event
    // sent.
    if (!row)
        co_return article;
    QElapsedTimer stopwatch;
    stopwatch.start();

    const QString id = article.id;
    // Files left by an earlier attempt keep their numbers.
    QCoro::Task<QSet<QString>> listing = imageFileNamesOf(id);
    const QSet<QString> reserved = co_await std::move(listing);
    QCoro::Task<LocalizedMarkdown> localizing = imageLocalizer_->localize(id, result.content, reserved);
    const LocalizedMarkdown localized = co_await std::move(localizing);
    QCoro::Task<QString> writing = writeContent(id, localized.markdown);
    const QString contentPath = co_await std::move(writing);
    QCoro::Task<std::optional<QString>> choosing = firstLocalImageInDir(id);
    const std::optional<QString> cover = co_await std::move(choosing);

    // The same choice as in saveNewArticle, so a link completed later gets the source it would
    // have had at first.
    const ArticleSource source =
        result.source ? ArticleSource::fromServer(*result.source).value_or(ArticleSource::fromUrl(url))
                      : ArticleSource::fromUrl(url);
    ArticlesCompanion changes = store_.writeBookkeeping();
    const QString title = titleOf(result.title, url);
    const QString excerpt = excerptOf(localized.markdown);
    changes.title = title;
    changes.author = result.author;
    changes.source = source.name();
    changes.contentPath = std::optional<QString>(contentPath);
    changes.excerpt = excerpt;
    changes.coverImage = cover;
    changes.publishedAt = publishedOf(result.publishTime);
    changes.imageStatus = qint64(localized.imageStatus);
    // The new body has not been synced yet, so the flag is lowered and the hash of the earlier
    // content is cleared with an empty optional.
    changes.contentSynced = false;
    changes.contentHash = std::optional<QString>();
    // Worked out before the transaction and in the background, so the transaction only has to
    // store the result.
    QCoro::Task<QByteArray> gramming =
        ArticleSearchIndex::wordsInBackground(title, excerpt, localized.markdown);
    const QByteArray words = co_await std::move(gramming);
    QCoro::Task<int> updating = database_.transaction([id, changes, words](DbSession& session) {
        const int updated = updateArticleRow(session, id, changes);
        // No updated row means that the article vanished during the fetch; writing its words would
        // leave an index entry without an article.
        if (updated > 0)
            ArticleSearchIndex::write(session, id, words);
        return updated;
    });
    co_await std::move(updating);
    store_.notifyDataChanged();

    // byId ignores removed rows, so an article moved to the recycle bin in the meantime ends in
    // the exception below. refetchArticle catches it and reports a failed refetch.
    QCoro::Task<std::optional<Article>> rereading = byId(id);
    const std::optional<Article> completed = co_await std::move(rereading);
    if (!completed)
        throw std::runtime_error("the completed article is no longer in the library: " + id.toStdString());
    UnifiedLog::behavior(event, {.input = Json{{"id", id.toStdString()}, {"url", loggedUrl(url)}},
                                 .output = Json{{"title", completed->title.toStdString()},
                                                {"imageStatus", localized.imageStatus}},
                                 .ms = stopwatch.elapsed()});
    saveBus_.push(eventOf(url, SavePhase::Done, completed));
    co_return *completed;
}

QCoro::Task<ArticleFolder> ArticleRepository::folderOf(QString id)
{
    QCoro::Task<QString> resolving = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    co_return ArticleFolder(dataDir, id);
}

// Returns the path that goes into the row's content path. The folder and the text are copied into
// the lambda, and the file is written off the UI thread.
QCoro::Task<QString> ArticleRepository::writeContent(QString id, QString markdown)
{
    QCoro::Task<ArticleFolder> locating = folderOf(id);
    const ArticleFolder folder = co_await std::move(locating);
    QCoro::Task<QString> writing =
        runInBackground([folder, markdown] { return folder.writeContent(markdown); });
    co_return co_await std::move(writing);
}

// Gives nullopt for a folder without images, which is then stored as no cover.
QCoro::Task<std::optional<QString>> ArticleRepository::firstLocalImageInDir(QString id)
{
    QCoro::Task<ArticleFolder> locating = folderOf(id);
    const ArticleFolder folder = co_await std::move(locating);
    QCoro::Task<std::optional<QString>> listing =
        runInBackground([folder] { return folder.firstImagePath(); });
    co_return co_await std::move(listing);
}

// Read before images are localized again, so that the names already taken can be handed over as
// reserved.
QCoro::Task<QSet<QString>> ArticleRepository::imageFileNamesOf(QString id)
{
    QCoro::Task<ArticleFolder> locating = folderOf(id);
    const ArticleFolder folder = co_await std::move(locating);
    QCoro::Task<QSet<QString>> listing = runInBackground([folder] { return folder.imageFileNames(); });
    co_return co_await std::move(listing);
}

// The row and its search words are written in one transaction, so a failure of either leaves
// neither behind. Without markdown, as for a bare link, the words come from the title and the
// excerpt.
QCoro::Task<> ArticleRepository::insert(Article article, std::optional<QString> markdown)
{
    QCoro::Task<QByteArray> gramming =
        ArticleSearchIndex::wordsInBackground(article.title, article.excerpt, markdown);
    const QByteArray words = co_await std::move(gramming);
    QCoro::Task<> inserting = database_.transaction(
        [values = newArticleValues(article), id = article.id, words](DbSession& session) {
            session.insert(articlesTable(), values);
            ArticleSearchIndex::write(session, id, words);
        });
    co_await std::move(inserting);
}

// The id, title, source and save time are passed to insert directly; the other columns travel in
// the companion.
ArticlesCompanion ArticleRepository::newArticleValues(const Article& article)
{
    ArticlesCompanion others;
    others.url = article.url;
    others.author = article.author;
    others.contentPath = article.contentPath;
    others.excerpt = article.excerpt;
    others.coverImage = article.coverImage;
    others.publishedAt = article.publishedAt;
    others.status = static_cast<qint64>(article.status);
    others.readProgress = article.readProgress;
    others.starred = qint64(article.starred ? 1 : 0);
    // Stored in milliseconds, like the save time; an article not yet read gets NULL. The optional
    // is spelled out because both branches need a common type.
    others.lastReadAt =
        article.lastReadAt ? std::optional<qint64>(article.lastReadAt->toMSecsSinceEpoch()) : std::nullopt;
    others.imageStatus = static_cast<qint64>(article.imageStatus);
    // A new article counts as last changed when it was saved. This column is ISO text, not
    // milliseconds, and findInRecycleBinByUrl sorts by that text.
    others.updatedAt = isoOffsetText(article.savedAt);
    return ArticlesCompanion::insert(article.id, article.title, article.source.name(),
                                     article.savedAt.toMSecsSinceEpoch(), std::move(others));
}
