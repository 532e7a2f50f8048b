// Bodies that arrive other than by a URL save: a capture of the source page, an edit of the body,
// an article written by hand and one imported with its images. None reports on the save bus but
// through the completion of a bare link it shares with the URL roads.
#include "account/src/async/background_work.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_folder.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/article_search_index.h"
#include "app/features/library/excerpt.h"
#include "app/features/library/parse_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString kTag = u"ArticleRepository"_s;
const QString kUntitled = u"未命名文章"_s;

QString titleOrUntitled(const QString& title)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? kUntitled : trimmed;
}

// Remote links are looked for first, so a body with both remote and local images is Partial, not
// Local.
ImageStatus imageStatusOfBody(const QString& markdown)
{
    if (ImageLocalizer::hasRemoteImages(markdown))
        return ImageStatus::Partial;
    if (ImageLocalizer::hasLocalImages(markdown))
        return ImageStatus::Local;
    return ImageStatus::None;
}

// The last segment of an image's name as the import gives it ("a/b/01.png" gives "01.png").
QString lastPathSegment(const QString& name)
{
    // Both kinds of slash separate, so "a\b.png" gives "b.png" as well. A name ending in a slash
    // gives an empty string, which writeImage refuses by throwing.
    static const QRegularExpression separators(u"[/\\\\]"_s);
    return name.section(separators, -1);
}

// Writes the images in name order; the absolute path of the first one written, the cover.
std::optional<QString> writeImportedImages(const ArticleFolder& folder,
                                           const QMap<QString, QByteArray>& images)
{
    std::optional<QString> cover;
    // The map runs in the order of the full keys, not of the last segments: with "a/02.png" and
    // "b/01.png" the cover is 02.png.
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        const QString written = folder.writeImage(lastPathSegment(it.key()), it.value());
        if (!cover)
            cover = folder.imagesPath() + u'/' + written;
    }
    return cover;
}

} // namespace

// Reads the row whatever its state and then takes one of two roads: updateContent for a
// replacement, or the completion shared with URL saves for a bare link. A row without a URL gets
// neither, even with `replaceBody`.
QCoro::Task<std::optional<Article>> ArticleRepository::completeFromCapture(QString id, CapturedPage capture,
                                                                           bool replaceBody)
{
    QCoro::Task<std::optional<ArticleRow>> reading = byIdRow(id);
    const std::optional<ArticleRow> row = co_await std::move(reading);
    if (!row || row->url.isEmpty())
        co_return std::nullopt;
    if (replaceBody) {
        // A capture that found no text must not wipe out the body already there.
        if (capture.markdown.trimmed().isEmpty())
            co_return std::nullopt;
        // Only the text is handed on; the capture's title is not used here, so the article keeps
        // its own.
        QCoro::Task<std::optional<Article>> updating = updateContent(id, capture.markdown);
        co_return co_await std::move(updating);
    }
    // A stored content path is what tells a full article from a bare link, and a body is not
    // overwritten on this road.
    if (row->contentPath)
        co_return std::nullopt;
    // No source name: the source comes from the URL.
    ParseResult result{capture.title, capture.author, capture.publishTime, capture.markdown, std::nullopt};
    QCoro::Task<Article> completing = completeDegradedWithParse(
        row->url, Article::fromRow(*row), std::move(result), u"article_capture_completed"_s);
    co_return co_await std::move(completing);
}

// Works from the file to the row: images are localised, "content.md" is written and the search
// words are made before the transaction opens. The row is read twice, since it can change during
// those waits: once here for its title, and again inside the transaction for its versions.
QCoro::Task<std::optional<Article>> ArticleRepository::updateContent(QString id, QString markdown,
                                                                     std::optional<QString> title)
{
    QCoro::Task<std::optional<ArticleRow>> reading = byIdRow(id);
    const std::optional<ArticleRow> row = co_await std::move(reading);
    if (!row)
        co_return std::nullopt;

    // Listed before localising, so the set holds the images from before this edit; its size is
    // also what the log reports.
    QCoro::Task<QSet<QString>> listing = imageFileNamesOf(id);
    const QSet<QString> reserved = co_await std::move(listing);
    QCoro::Task<LocalizedMarkdown> localizing = imageLocalizer_->localize(id, markdown, reserved);
    const LocalizedMarkdown localized = co_await std::move(localizing);
    const QString rewritten = localized.markdown;
    QCoro::Task<QString> writing = writeContent(id, rewritten);
    const QString contentPath = co_await std::move(writing);

    // Judged on the rewritten text: a remote link that is still in it makes the status Partial.
    const ImageStatus imageStatus = imageStatusOfBody(rewritten);
    // A missing, blank or unchanged title leaves the column out of the update. "  New  " is
    // compared and stored as "New".
    const QString newTitle = title.value_or(QString()).trimmed();
    const bool titleChanged = !newTitle.isEmpty() && newTitle != row->title;
    ArticlesCompanion changes = store_.writeBookkeeping();
    if (titleChanged)
        changes.title = newTitle;
    changes.contentPath = std::optional<QString>(contentPath);
    changes.excerpt = excerptOf(rewritten);
    changes.imageStatus = static_cast<qint64>(imageStatus);
    changes.contentSynced = false;
    // An empty optional assigned here is a value of its own and clears the stored hash; a field
    // that is not assigned stays as it is.
    changes.contentHash = std::optional<QString>();
    // The title the search words are made from, kept so the transaction can tell whether it still
    // holds.
    const QString indexedTitle = titleChanged ? newTitle : row->title;
    // Made in the background before the transaction, so the database worker is not held up by a
    // long text.
    QCoro::Task<QByteArray> gramming =
        ArticleSearchIndex::wordsInBackground(indexedTitle, changes.excerpt.value(), rewritten);
    const QByteArray words = co_await std::move(gramming);
    QCoro::Task<bool> updating =
        database_.transaction([id, changes, indexedTitle, words](DbSession& session) mutable {
            // Versions count from the row as it is now, not as first read: if it went from 3 to 4
            // during the download, both versions become 5.
            const std::optional<ArticleRow> stored =
                session.selectFirst(articlesTable(), {.where = Where::eq(u"id"_s, id)});
            // The row went away while the body was being prepared. The caller then gets none, and
            // no change is announced.
            if (!stored)
                return false;
            changes.contentVersion = stored->contentVersion + 1;
            changes.localContentVersion = stored->contentVersion + 1;
            updateArticleRow(session, id, changes);
            // Renamed meanwhile: the article stays queued, and the indexer reads it as it now is.
            if (!changes.title.present() && stored->title != indexedTitle)
                return true;
            // In the same transaction as the row, so the index and the article are committed
            // together or not at all.
            ArticleSearchIndex::write(session, id, words);
            return true;
        });
    const bool updated = co_await std::move(updating);
    if (!updated)
        co_return std::nullopt;
    store_.notifyDataChanged();

    Json input{{"id", id.toStdString()}};
    if (titleChanged)
        input["title"] = newTitle.toStdString();
    UnifiedLog::behavior(u"article_content_edited"_s,
                         {.input = std::move(input),
                          .output = Json{{"chars", rewritten.size()},
                                         {"imageStatus", static_cast<int>(imageStatus)},
                                         {"existingLocalImages", reserved.size()}}});
    // Read back so the answer carries the stored versions; byId gives none for an article in the
    // recycle bin.
    QCoro::Task<std::optional<Article>> rereading = byId(id);
    co_return co_await std::move(rereading);
}

// Stores the text just as given: no images are fetched and the image status keeps its default. The
// file is written before the row is inserted, so a stored row has its body on disk. The answer is
// the record built here, not one read back.
QCoro::Task<Article> ArticleRepository::saveManual(QString title, QString markdown)
{
    QCoro::Task<QString> allocating = nextArticleId();
    const QString id = co_await std::move(allocating);
    QCoro::Task<QString> writing = writeContent(id, markdown);
    const QString contentPath = co_await std::move(writing);

    Article article;
    article.id = id;
    article.title = titleOrUntitled(title);
    article.source = ArticleSource::Manual;
    article.contentPath = contentPath;
    article.excerpt = excerptOf(markdown);
    article.savedAt = clock_.now();
    QCoro::Task<> inserting = insert(article, markdown);
    co_await std::move(inserting);
    store_.notifyDataChanged();
    UnifiedLog::behavior(u"article_saved"_s,
                         {.input = Json{{"source", "manual"}, {"title", article.title.toStdString()}},
                          .output = Json{{"id", id.toStdString()}}});
    co_return article;
}

// A batch of one, with the failure the batch would only report thrown to the caller instead. The
// batch gives one outcome for each article, so first() is there, and one without a failure holds
// an article.
QCoro::Task<Article> ArticleRepository::saveImported(ImportedArticle imported)
{
    QCoro::Task<QList<ImportedSaveOutcome>> saving = saveImportedBatch({std::move(imported)});
    const QList<ImportedSaveOutcome> outcomes = co_await std::move(saving);
    if (outcomes.first().failure)
        std::rethrow_exception(outcomes.first().failure);
    co_return *outcomes.first().article;
}

namespace {

// Lies in an imported article's folder from before its first file until its row is committed.
QString importingMarker(const ArticleFolder& folder)
{
    // sweepInterruptedImports spells this name out for itself when it looks for marked folders, so
    // the two must change together.
    return folder.path() + u"/.importing"_s;
}

// The folder has to exist before the marker can be created in it. The marker stays empty, as only
// its presence is tested. A throw here fails the article before any of its content is written.
void markImporting(const ArticleFolder& folder)
{
    folder.prepare();
    QFile marker(importingMarker(folder));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot mark " + folder.path().toStdString() + ": " +
                                 marker.errorString().toStdString());
}

// One article of a batch on its way in: files written on the pool, the row on the database worker.
struct ImportedOnItsWay {
    // Empty when no id or folder could be had; there is then nothing on disk to clean up.
    std::optional<ArticleFolder> folder;
    Article article;
    QByteArray searchWords;
    // Set by the stage that failed; the later stages skip an item that has one, and the cleanup
    // deletes its folder.
    std::exception_ptr failure;
};

} // namespace

// Goes in stages, each awaited before the next: ids, files on the pool, rows in one transaction,
// cleanup, outcomes. A failure is kept with its item and does not stop the others. The order
// guards against the app ending midway: the marker is there before any content and goes only after
// the commit, so a folder without a row can be recognised at a later start.
QCoro::Task<QList<ImportedSaveOutcome>> ArticleRepository::saveImportedBatch(QList<ImportedArticle> batch)
{
    // Shared by this coroutine and the work it sends to other threads. The stages never overlap,
    // so no lock is needed, and the length is fixed, so a reference to an item stays valid across
    // a wait.
    auto items = std::make_shared<QList<ImportedOnItsWay>>(batch.size());
    for (qsizetype k = 0; k < batch.size(); ++k) {
        ImportedOnItsWay& item = (*items)[k];
        try {
            QCoro::Task<QString> allocating = nextArticleId();
            // None of the batch has a row yet; the ids differ because nextArticleId reserves each
            // one it gives.
            const QString id = co_await std::move(allocating);
            QCoro::Task<ArticleFolder> locating = folderOf(id);
            item.folder = co_await std::move(locating);
        } catch (...) {
            item.failure = std::current_exception();
        }
    }

    // The time is taken once, so all articles of the batch that bring no valid saved time get the
    // same one.
    auto writeFiles = [items, batch, now = clock_.now()] {
        for (qsizetype k = 0; k < batch.size(); ++k) {
            ImportedOnItsWay& item = (*items)[k];
            if (item.failure)
                continue;
            const ImportedArticle& imported = batch.at(k);
            try {
                Article& article = item.article;
                // Must come before the first file: content in an unmarked folder would not be
                // found by the sweep if the app ended here.
                markImporting(*item.folder);
                article.contentPath = item.folder->writeContent(imported.markdown);
                article.coverImage = writeImportedImages(*item.folder, imported.images);
                article.id = item.folder->id();
                article.title = titleOrUntitled(imported.title);
                // A blank URL is stored as empty and never reaches the normalising.
                article.url =
                    imported.url.trimmed().isEmpty() ? QString() : ParseService::normalizeUrl(imported.url);
                article.author = imported.author.trimmed();
                article.source = imported.source;
                article.excerpt = excerptOf(imported.markdown);
                article.savedAt = imported.savedAt.isValid() ? imported.savedAt : now;
                article.publishedAt = imported.publishedAt;
                // Taken from the import as it stands, unlike in updateContent, which judges the
                // text.
                article.imageStatus = imported.imageStatus;
                const QByteArray written = imported.markdown.toUtf8();
                // Made here on the pool, so the transaction has only finished words to store.
                item.searchWords = ArticleSearchIndex::wordsOf(article.title, article.excerpt, written);
            } catch (...) {
                item.failure = std::current_exception();
            }
        }
    };
    co_await runInBackground(std::move(writeFiles));

    // One commit for the batch; each row in a savepoint, so one that fails takes back only itself.
    auto insertRows = [items](DbSession& session) {
        for (ImportedOnItsWay& item : *items) {
            if (item.failure)
                continue;
            // The exception is caught inside the outer transaction, which therefore goes on: if
            // the second of three articles fails, the first and third are still committed.
            try {
                session.transaction([&] {
                    session.insert(articlesTable(), newArticleValues(item.article));
                    ArticleSearchIndex::write(session, item.article.id, item.searchWords);
                });
            } catch (...) {
                item.failure = std::current_exception();
            }
        }
    };
    try {
        QCoro::Task<> inserting = database_.transaction(std::move(insertRows));
        co_await std::move(inserting);
    } catch (...) {
        // The commit as a whole failed, so no row of the batch is stored. Items that had been fine
        // take this failure, and those that failed earlier keep their own, more exact one.
        const std::exception_ptr commitFailure = std::current_exception();
        for (ImportedOnItsWay& item : *items) {
            if (!item.failure)
                item.failure = commitFailure;
        }
    }

    // Nothing refers to the folders of the failed articles; the saved ones are in for good.
    auto cleanUp = [items] {
        for (const ImportedOnItsWay& item : std::as_const(*items)) {
            if (!item.folder)
                continue;
            // Only now is the marker dropped. If the app ends between the commit and this step,
            // the sweep finds the row and removes just the marker.
            if (!item.failure) {
                QFile::remove(importingMarker(*item.folder));
                continue;
            }
            // A folder that cannot be deleted is only logged: the outcome keeps the failure that
            // caused it, and the remaining folders still get their turn.
            try {
                item.folder->remove();
            } catch (const std::exception&) {
                logCaught(kTag,
                          u"cleanup failed import article dir failed ("_s + item.folder->id() + u"): "_s,
                          {.level = LogLevel::Warn});
            }
        }
    };
    co_await runInBackground(std::move(cleanUp));

    QList<ImportedSaveOutcome> outcomes;
    bool anySaved = false;
    // Follows the batch's own order, so the caller can match outcomes to articles by position.
    for (qsizetype k = 0; k < batch.size(); ++k) {
        const ImportedOnItsWay& item = items->at(k);
        if (item.failure) {
            outcomes.append(ImportedSaveOutcome{.article = std::nullopt, .failure = item.failure});
            continue;
        }
        anySaved = true;
        outcomes.append(ImportedSaveOutcome{.article = item.article, .failure = nullptr});
        const ImportedArticle& imported = batch.at(k);
        UnifiedLog::behavior(u"article_import_saved"_s,
                             {.input = Json{{"source", imported.source.name().toStdString()},
                                            {"title", item.article.title.toStdString()}},
                              .output = Json{{"id", item.article.id.toStdString()},
                                             {"imageStatus", static_cast<int>(imported.imageStatus)},
                                             {"images", imported.images.size()}}});
    }
    // Announced after the loop, once for the batch, and not at all when every article failed.
    if (anySaved)
        store_.notifyDataChanged();
    co_return outcomes;
}

// Lists the marked folders, asks the database which of them have rows, then deletes those that
// have none. A batch still being saved looks just like an interrupted one, marked and without
// rows, so running both at once would delete its folders.
QCoro::Task<int> ArticleRepository::sweepInterruptedImports()
{
    QCoro::Task<QString> resolving = store_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    auto listMarked = [dataDir] {
        std::vector<SqlValue> ids;
        const QDir articles(dataDir + u"/articles"_s);
        // Linked folders are left out, so only real directories are looked at.
        for (const QString& id : articles.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            if (QFileInfo::exists(articles.filePath(id) + u"/.importing"_s))
                ids.push_back(id);
        }
        return ids;
    };
    const std::vector<SqlValue> marked = co_await runInBackground(std::move(listMarked));
    // The usual start ends here, without a query.
    if (marked.empty())
        co_return 0;
    // Asks for rows in any state, so an article in the recycle bin keeps its folder too.
    QCoro::Task<std::vector<ArticleRow>> finding =
        database_.select(database_.articles(), {.where = Where::in(u"id"_s, marked)});
    QSet<QString> withRows;
    for (const ArticleRow& row : co_await std::move(finding))
        withRows.insert(row.id);
    auto sweep = [dataDir, marked, withRows] {
        int removed = 0;
        for (const SqlValue& value : marked) {
            const ArticleFolder folder(dataDir, std::get<QString>(value));
            // The import was committed and only its marker was left behind: the folder stays and
            // the marker goes.
            if (withRows.contains(folder.id())) {
                QFile::remove(importingMarker(folder));
                continue;
            }
            try {
                folder.remove();
                // Reached only when the deletion did not throw, so folders that could not be
                // removed are not counted.
                ++removed;
            } catch (const std::exception&) {
                logCaught(kTag, u"sweeping an interrupted import failed ("_s + folder.id() + u"): "_s,
                          {.level = LogLevel::Warn});
            }
        }
        return removed;
    };
    const int removed = co_await runInBackground(std::move(sweep));
    if (removed > 0)
        UnifiedLog::behavior(u"import_orphans_swept"_s, {.output = Json{{"count", removed}}});
    co_return removed;
}
