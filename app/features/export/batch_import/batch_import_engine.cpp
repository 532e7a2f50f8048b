/*
 * Takes a scan's planned articles one after another and saves them to the library, returning a
 * result that tells what became of them. `execute` sets up a shared `Run` that is passed to the
 * other coroutines; `runArticles` skips what is already held, has `prepare` build an article with
 * its pictures, and gathers articles until `flush` saves them as a batch and files them into the
 * collection. An error while preparing an article stays with that article, while one that escapes
 * `flush` or `prepareRun` ends the run. `retryFailed` turns the failures of an earlier result into
 * a new plan and goes through `execute` again.
 */
#include "app/features/export/batch_import/batch_import_engine.h"

#include "account/src/async/background_work.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/features/export/batch_import/imported_notes.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/image_localizer.h"
#include "app/features/library/parse_result.h"
#include "app/features/library/parse_service.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString kEngineLogTag = u"BatchImport"_s;
const QString kEngineDoneText = u"导入完成"_s;
const QString kUrlAlreadySaved = u"链接已在库中"_s;
const QString kNoteAlreadyImported = u"已导入过"_s;
const QString kEngineRetryText = u"导入失败，请重试"_s;
// Images above this many bytes in hand commit the batch early, so memory stays bounded.
constexpr qint64 kMostPendingImageBytes = 64LL * 1024 * 1024;
// One article's images are held together until its commit.
constexpr qint64 kMostArticleImageBytes = 256LL * 1024 * 1024;
// Default limits, as `defaultDownload` takes when given none, so copied and downloaded pictures
// are held to the same size.
const ImageDownloadLimits kImageDownloadLimits;

// Why a picture read under `cap` stayed out: it alone is too large, or the article's pictures
// together would be.
QString leftOutReason(qint64 cap)
{
    // The cap is the smaller of the single-picture limit and the room left for the article, so a
    // cap at the full limit means the picture itself was too large. With 250 MB already held the
    // cap is at most 6 MB, and if that is below the single limit the second text applies. The
    // shift by 20 turns bytes into MB.
    if (cap >= kImageDownloadLimits.maxBytes)
        return u"图片超过 %1 MB 上限，未导入"_s.arg(kImageDownloadLimits.maxBytes >> 20);
    return u"本篇图片合计超过 %1 MB 上限，未导入"_s.arg(kMostArticleImageBytes >> 20);
}

// Bytes that are no UTF-8 text, or a file that grew past the limit after the scan.
class ImportFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the user reads for a failed article.
QString engineFailureMessage(const std::exception_ptr& failure)
{
    // Rethrown so that the handlers can sort it by type; the first one that fits wins, so the
    // specific types stand before the catch-all. The result is shown to the user, so texts of
    // unexpected exceptions go to the log through `Run::fail` and not into the message.
    try {
        std::rethrow_exception(failure);
    } catch (const ImportFormatError&) {
        return u"文件格式不支持"_s;
    } catch (const UserFacingError& e) {
        return e.message().isEmpty() ? kEngineRetryText : e.message();
    } catch (const std::invalid_argument&) {
        return u"文件路径无效"_s;
    } catch (...) {
        return kEngineRetryText;
    }
}

// The file read again, decoded and parsed, off the UI thread.
ParsedMarkdownFile parseAgain(const QByteArray& bytes, const QString& name)
{
    // An item read through its own `readBytes` is given no limit when read, so this is where its
    // size is checked.
    if (bytes.size() > kMaxImportFileBytes)
        throw ImportFormatError("file grew past the size limit after the scan");
    // The whole file is decoded in one call. Stateless makes a sequence cut off at the end of the
    // bytes an error, where a stateful decoder would hold it back for a next call; `hasError`
    // tells something only after `decode`.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ImportFormatError("malformed UTF-8");
    // A byte order mark left at the front would otherwise be the first character the parser sees,
    // ahead of the first line's own markup.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return parseMarkdownFile(text, name);
}

// True when the exact text of the reference is at its offsets, `end` being exclusive: start 10 and
// end 20 compare the ten UTF-16 units 10 to 19 with `raw`. The range is checked first because the
// offsets may come from an older, longer body.
bool refStandsIn(const QString& body, const ImportImageRef& ref)
{
    return ref.start >= 0 && ref.end <= body.size() && ref.start <= ref.end &&
           QStringView(body).mid(ref.start, ref.end - ref.start) == ref.raw;
}

// The planned references placed on the body read again: as planned where each still stands at its
// place, else the new parse's references when they are the same ones in the same order (the file
// changed elsewhere). A file whose images changed since the scan cannot follow its plan.
QList<ImportImageRef> refsOnNewBody(const QList<PlannedImage>& planned, const ParsedMarkdownFile& fresh)
{
    // The list returned is parallel to `planned`, which `prepare` relies on when it pairs them by
    // index. An empty plan gives an empty list, whatever the new parse found.
    QList<ImportImageRef> refs;
    refs.reserve(planned.size());
    // All or nothing: a single reference out of place discards the planned offsets, so old and new
    // positions are not mixed.
    bool standing = true;
    for (const PlannedImage& image : planned) {
        standing = standing && refStandsIn(fresh.body, image.ref);
        refs.append(image.ref);
    }
    if (standing)
        return refs;
    // Offsets are left out of the comparison on purpose of the fallback: when 12 characters were
    // added at the top, a reference planned at 40 to 60 now stands at 52 to 72, yet is the same
    // one, and the new parse has its right place.
    const auto sameRef = [](const PlannedImage& image, const ImportImageRef& ref) {
        return image.ref.raw == ref.raw && image.ref.kind == ref.kind && image.ref.target == ref.target;
    };
    if (fresh.imageRefs.size() == planned.size() &&
        std::equal(planned.begin(), planned.end(), fresh.imageRefs.begin(), sameRef))
        return fresh.imageRefs;
    throw UserFacingError(u"文件在扫描后有改动，请重新扫描"_s, u"image references changed since the scan"_s);
}

} // namespace

// Keeps the import order, so `retryFailed` goes through the articles in the same sequence as the
// first run.
QList<BatchImportEntryResult> BatchImportResult::failures() const
{
    QList<BatchImportEntryResult> failed;
    for (const BatchImportEntryResult& entry : entries) {
        if (entry.status == BatchImportEntryStatus::failed)
            failed.append(entry);
    }
    return failed;
}

// The ordered JSON type keeps the keys in the order written here. Entries and messages stay out;
// the log record in `execute` uses this as its output.
Json BatchImportResult::summaryJson() const
{
    return Json{{"succeeded", succeeded},
                {"skipped", skipped},
                {"failed", failed},
                {"cancelled", cancelled},
                {"invalid", int(invalid.size())},
                {"collectionDegraded", collectionDegraded}};
}

// One run's state; the run holds it, and the engine, until it ends.
struct BatchImportEngine::Run {
    // The engine is held so that its members, which the coroutines reach through `this`, stay
    // alive while the run is suspended, even if the caller lets go of it.
    std::shared_ptr<BatchImportEngine> engine;
    std::optional<QString> collectionName;
    BatchImportProgress onProgress;
    BatchImportStopTest isCancelled;
    BatchScanResult scan;
    BatchImportResult result;
    // Articles started so far, counted up before the work on one begins. It serves as the 1-based
    // position for progress and gives the number of cancelled articles on a stop.
    int done = 0;
    // Prepared articles waiting for their commit, with their entries' places.
    QList<ImportedArticle> pending;
    // Indexes into `result.entries`. `pending`, `pendingEntries` and `pendingNoteKeys` must grow
    // and empty together, since `flush` matches them by position.
    QList<qsizetype> pendingEntries;
    // Normalized URLs taken up in this run. `flush` leaves them in place, so a later article with
    // the same URL is still recognized without asking the repository.
    QSet<QString> pendingUrls;
    // Notes without a URL imported before, and the keys of those in hand (empty for the others),
    // parallel to `pendingEntries`.
    std::shared_ptr<ImportedNotes> notes;
    QList<QString> pendingNoteKeys;
    // Image bytes of the articles in `pending`; the text is not counted. Back to zero at each
    // `flush`.
    qint64 pendingBytes = 0;

    void progress(int position, const QString& title) const
    {
        if (onProgress)
            onProgress(position, int(scan.articles.size()), title);
    }
    // The entry must already be in `result.entries`. The status, the message and the counter are
    // set together here so that the totals agree with the list.
    void fail(qsizetype entry, const std::exception_ptr& failure)
    {
        BatchImportEntryResult& slot = result.entries[entry];
        slot.status = BatchImportEntryStatus::failed;
        slot.message = engineFailureMessage(failure);
        ++result.failed;
        logCaught(failure, kEngineLogTag, u"import article failed: "_s + slot.planned.item.relPath);
    }
};

// What `prepare` hands back: the article goes to the pending batch, the byte count to the batch's
// limit and the left-out pictures straight to the result entry.
struct BatchImportEngine::Prepared {
    ImportedArticle article;
    qint64 imageBytes = 0;
    QList<LeftOutImage> leftOut;
};

// The repository and the collections are kept as references and not owned. `network` may be null;
// `download` then yields no bytes unless a downloader was given.
BatchImportEngine::BatchImportEngine(std::shared_ptr<ImportTreeSource> treeSource,
                                     ArticleRepository& repository, CollectionStore& collections,
                                     QNetworkAccessManager* network, ImportImageDownload download)
    : treeSource_(std::move(treeSource))
    , repository_(repository)
    , collections_(collections)
    , network_(network)
    , download_(std::move(download))
{}

// Needs an engine owned by a `shared_ptr`, since `shared_from_this` throws otherwise. Failures of
// `runArticles` are caught here and turned into entries, so the caller gets the result of what was
// done up to then.
QCoro::Task<BatchImportResult> BatchImportEngine::execute(std::optional<QString> collectionName,
                                                          BatchImportProgress onProgress,
                                                          BatchScanResult scan,
                                                          BatchImportStopTest isCancelled)
{
    auto run = std::make_shared<Run>();
    run->engine = shared_from_this();
    // A name of blanks counts as none, and the articles are then saved without being filed.
    if (collectionName && !collectionName->trimmed().isEmpty())
        run->collectionName = collectionName->trimmed();
    run->onProgress = std::move(onProgress);
    run->isCancelled = std::move(isCancelled);
    // These fields are copied before `scan` is moved into the run; after the move it can no longer
    // be relied on to hold them.
    run->result.collectionId = scan.collectionId;
    run->result.invalid = scan.invalid;
    run->result.truncated = scan.truncated;
    run->scan = std::move(scan);
    QElapsedTimer stopwatch;
    stopwatch.start();

    try {
        QCoro::Task<> running = runArticles(run);
        co_await std::move(running);
    } catch (...) {
        // What was committed stays; the articles in hand and those never started are not done.
        const std::exception_ptr failure = std::current_exception();
        logCaught(failure, kEngineLogTag, u"batch import run failed"_s);
        for (const qsizetype entry : std::as_const(run->pendingEntries))
            run->fail(entry, failure);
        run->pending.clear();
        run->pendingEntries.clear();
        run->pendingNoteKeys.clear();
        const qsizetype cancelled = run->result.cancelled;
        // Adds entries for articles that were never started, leaving out those counted as
        // cancelled. With 10 planned and a failure after 6 were started, indexes 6 to 9 are added.
        // If a stop had set 4 as cancelled and the last flush then failed, the range is 6 to 6 and
        // nothing is counted twice.
        for (qsizetype k = run->result.entries.size(); k < run->scan.articles.size() - cancelled; ++k) {
            run->result.entries.append(BatchImportEntryResult{.planned = run->scan.articles.at(k),
                                                              .status = BatchImportEntryStatus::failed,
                                                              .message = u"导入中断，未处理"_s});
            ++run->result.failed;
        }
    }

    // The callback belongs to the caller and may throw; it has a try of its own so that this
    // cannot cost the result of a finished run.
    try {
        run->progress(run->done, kEngineDoneText);
    } catch (...) {
        // The result still tells what was saved.
        logCaught(kEngineLogTag, u"batch import progress failed"_s);
    }
    run->result.elapsedMs = stopwatch.elapsed();
    const int total = int(run->scan.articles.size());
    UnifiedLog::behavior(u"batch_import_done"_s, {.input = Json{{"planned", total},
                                                                {"invalid", int(run->result.invalid.size())},
                                                                {"truncated", run->result.truncated}},
                                                  .output = run->result.summaryJson(),
                                                  .ms = run->result.elapsedMs});
    co_return run->result;
}

// Works in sequence: an article is fully prepared before the next one starts. Errors from
// preparing an article are caught inside the loop; those of `prepareRun` and `flush` go up to
// `execute`.
QCoro::Task<> BatchImportEngine::runArticles(std::shared_ptr<Run> run)
{
    QCoro::Task<> preparing = prepareRun(run);
    co_await std::move(preparing);
    const qsizetype total = run->scan.articles.size();
    for (qsizetype k = 0; k < total; ++k) {
        // Asked before `done` goes up, so the article at hand counts as cancelled too: with 10
        // planned and a stop at index 3, `done` is 3 and 7 are cancelled. The break leads to the
        // last `flush`, which still saves the articles in hand.
        if (run->isCancelled && run->isCancelled()) {
            run->result.cancelled = int(total - run->done);
            break;
        }
        const PlannedArticle& planned = run->scan.articles.at(k);
        ++run->done;
        run->progress(run->done, planned.parsed.title);
        const qsizetype entry = run->result.entries.size();
        // The entry is added before the work so that `entry` is a valid place whatever happens
        // next. It stands as failed until a skip or the save in `flush` changes it.
        run->result.entries.append(
            {.planned = planned, .status = BatchImportEntryStatus::failed, .message = {}});
        QString noteKey;
        try {
            const QString url = planned.parsed.url.trimmed();
            // Without a URL there is nothing to look up in the library, so the note is known by a
            // key made from its path, or its name when it has no path, and its body. For articles
            // with a URL the key stays empty, which tells `flush` not to record it.
            if (url.isEmpty()) {
                noteKey = ImportedNotes::keyOf(planned.item.relPath.isEmpty() ? planned.item.name
                                                                              : planned.item.relPath,
                                               planned.parsed.body);
                QCoro::Task<bool> asking = importedBefore(run, noteKey);
                if (co_await std::move(asking)) {
                    run->result.entries[entry].status = BatchImportEntryStatus::skipped;
                    run->result.entries[entry].message = kNoteAlreadyImported;
                    ++run->result.skipped;
                    continue;
                }
            } else {
                // An article of this run not yet committed counts as in the library.
                const QString normalized = ParseService::normalizeUrl(url);
                // The run's own set is looked at first: the repository cannot yet know an article
                // that waits for its commit.
                bool saved = run->pendingUrls.contains(normalized);
                if (!saved) {
                    QCoro::Task<bool> asking = repository_.isUrlSaved(url);
                    saved = co_await std::move(asking);
                }
                if (saved) {
                    run->result.entries[entry].status = BatchImportEntryStatus::skipped;
                    run->result.entries[entry].message = kUrlAlreadySaved;
                    ++run->result.skipped;
                    continue;
                }
                run->pendingUrls.insert(normalized);
            }
            // The batch lists are touched only after `prepare` has succeeded, so an article that
            // fails leaves no gap in them and they stay parallel.
            QCoro::Task<Prepared> preparing = prepare(planned);
            Prepared prepared = co_await std::move(preparing);
            run->pending.append(std::move(prepared.article));
            run->pendingEntries.append(entry);
            run->pendingNoteKeys.append(noteKey);
            run->pendingBytes += prepared.imageBytes;
            run->result.entries[entry].leftOutImages = std::move(prepared.leftOut);
        } catch (...) {
            run->fail(entry, std::current_exception());
            continue;
        }
        // Outside the try, because a failing save concerns the batch and not this one article. The
        // check comes after the article was added: three articles with 25 MB of pictures each
        // reach 75 MB, past the 64 MB mark, and are committed together.
        if (run->pending.size() >= kArticlesPerCommit || run->pendingBytes >= kMostPendingImageBytes) {
            QCoro::Task<> committing = flush(run);
            co_await std::move(committing);
        }
    }
    // Saves the remainder that reached neither limit, and what was in hand when a stop request
    // ended the loop. With nothing pending it returns at once.
    QCoro::Task<> committing = flush(run);
    co_await std::move(committing);
}

// Runs once before the first article. A failed sweep is logged and the import goes on, but without
// a data directory or the record of notes the run ends, as `importedBefore` reads `run->notes`
// unchecked.
QCoro::Task<> BatchImportEngine::prepareRun(std::shared_ptr<Run> run)
{
    try {
        QCoro::Task<int> sweeping = repository_.sweepInterruptedImports();
        co_await std::move(sweeping);
    } catch (const std::exception&) {
        logCaught(kEngineLogTag, u"sweeping interrupted imports failed: "_s, {.level = LogLevel::Warn});
    }
    QCoro::Task<QString> resolving = repository_.dataDirResolver()();
    const QString dataDir = co_await std::move(resolving);
    auto loading = [dataDir] {
        return std::make_shared<ImportedNotes>(ImportedNotes::load(dataDir));
    };
    run->notes = co_await runInBackground(std::move(loading));
}

// In hand in this run, or saved by an earlier one as an article that is still in the library.
QCoro::Task<bool> BatchImportEngine::importedBefore(std::shared_ptr<Run> run, QString noteKey)
{
    // Notes in hand are not in the record yet, so two equal keys within one batch are caught here.
    if (run->pendingNoteKeys.contains(noteKey))
        co_return true;
    const std::optional<QString> id = run->notes->articleFor(noteKey);
    if (!id)
        co_return false;
    // The record alone is not enough: if the article has since gone from the library, the note may
    // be imported again.
    QCoro::Task<std::optional<Article>> finding = repository_.byId(*id);
    co_return (co_await std::move(finding)).has_value();
}

// Builds the article from two sources: title, URL, author and date come from the scan's plan, body
// and reference positions from the file as it is now. Nothing is written here; the pictures stay
// in memory until `flush`.
QCoro::Task<BatchImportEngine::Prepared> BatchImportEngine::prepare(PlannedArticle planned)
{
    QByteArray bytes;
    // A node is read through the tree source, with the size limit; other items bring their own
    // reader. An item with neither fails with the general retry message.
    if (planned.item.node) {
        QCoro::Task<QByteArray> reading = treeSource_->read(*planned.item.node, kMaxImportFileBytes);
        bytes = co_await std::move(reading);
    } else if (planned.item.readBytes) {
        QCoro::Task<QByteArray> reading = planned.item.readBytes();
        bytes = co_await std::move(reading);
    } else {
        throw std::runtime_error("import item without a reader");
    }
    auto parse = [bytes, name = planned.item.name] {
        return parseAgain(bytes, name);
    };
    const ParsedMarkdownFile fresh = co_await runInBackground(std::move(parse));
    const QList<ImportImageRef> refs = refsOnNewBody(planned.images, fresh);

    // One set of taken names for copies and downloads: a download whose name gains an extension
    // never takes the name of a copied image of the same article.
    QSet<QString> taken;
    // Done ahead of the main loop because a download may come before the copy it would clash with:
    // if "a.png" is copied third and the first picture downloads as "a" plus "png", the download
    // becomes "a_2.png". Names are held in lower case, as `uniqueStoredImageName` expects.
    for (const PlannedImage& image : std::as_const(planned.images)) {
        if (image.action == PlannedImageAction::copy && image.name)
            taken.insert(image.name->toLower());
    }
    QMap<QString, QByteArray> images;
    QList<std::pair<ImportImageRef, QString>> replacements;
    // `copied` and `downloaded` let a picture that is used several times be read and counted once,
    // while each use still gets its own replacement.
    QSet<QString> copied;
    QHash<QString, QString> downloaded;
    bool missing = false;
    qint64 imageBytes = 0;
    QList<LeftOutImage> leftOut;
    for (qsizetype k = 0; k < planned.images.size(); ++k) {
        const PlannedImage& image = planned.images.at(k);
        const ImportImageRef& ref = refs.at(k);
        switch (image.action) {
        case PlannedImageAction::copy: {
            if (!image.node || !image.name) {
                missing = true;
                break;
            }
            if (!copied.contains(image.node->relPath)) {
                // An image past the cap, or past what the article may hold in all, stays out like
                // a download that was too large.
                const qint64 cap =
                    std::min(kImageDownloadLimits.maxBytes, kMostArticleImageBytes - imageBytes);
                QByteArray copy;
                try {
                    // Only a file that is too large is left out here; another read error passes
                    // through and fails the article.
                    QCoro::Task<QByteArray> reading = treeSource_->read(*image.node, cap);
                    copy = co_await std::move(reading);
                } catch (const ImportFileTooLarge&) {
                    logCaught(kEngineLogTag, u"image left out: "_s, {.level = LogLevel::Warn});
                    leftOut.append({.name = image.node->relPath, .reason = leftOutReason(cap)});
                    // Leaving the case without a replacement keeps the link as it was written and
                    // makes the article's image status partial.
                    missing = true;
                    break;
                }
                images.insert(*image.name, copy);
                imageBytes += copy.size();
                copied.insert(image.node->relPath);
            }
            replacements.append({ref, u"images/"_s + *image.name});
            break;
        }
        case PlannedImageAction::download: {
            // Keyed by the target address, so a second reference to it points at the file already
            // stored. Only downloads that brought bytes are entered.
            const QString key = u"remote:"_s + image.ref.target;
            if (const auto known = downloaded.constFind(key); known != downloaded.cend()) {
                replacements.append({ref, u"images/"_s + known.value()});
                break;
            }
            QCoro::Task<ImportedImageBytes> downloading = download(image);
            const ImportedImageBytes got = co_await std::move(downloading);
            if (!got.bytes || got.bytes->isEmpty()) {
                missing = true;
                break;
            }
            QString name = image.name.value_or(u"image"_s);
            // Only a plain extension joins the name: a downloader's answer never makes it a path.
            static const QRegularExpression plainExtension(u"^[a-z0-9]{1,10}$"_s);
            const QString extension = got.extension.trimmed().toLower();
            // The answer's extension is used only when the planned name has none: "photo" with "
            // PNG" becomes "photo.png", while an answer such as "../x" does not match and the name
            // stays "photo".
            if (importFileExtension(name).isEmpty() && plainExtension.match(extension).hasMatch())
                name += u'.' + extension;
            // Made unique after the extension was added, since it is the full name that may clash.
            name = uniqueStoredImageName(name, taken);
            taken.insert(name.toLower());
            images.insert(name, *got.bytes);
            imageBytes += got.bytes->size();
            downloaded.insert(key, name);
            replacements.append({ref, u"images/"_s + name});
            break;
        }
        // The link stays remote or unresolved as planned, so the article counts as partial even
        // when its other pictures came in.
        case PlannedImageAction::keep:
            missing = true;
            break;
        }
    }

    ImportedArticle article;
    article.title = planned.parsed.title;
    article.url = planned.parsed.url.trimmed();
    article.author = planned.parsed.author;
    article.source =
        article.url.isEmpty() ? ArticleSource(ArticleSource::Imported) : ArticleSource::fromUrl(article.url);
    // The note's own date is when it was written; the library saves it now.
    article.publishedAt = planned.date.toLocalTime().toString(u"yyyy-MM-dd"_s);
    article.imageStatus = planned.images.isEmpty() ? ImageStatus::None
                          : missing                ? ImageStatus::Partial
                                                   : ImageStatus::Local;
    article.markdown = rewriteImportContent(fresh.body, replacements);
    article.images = std::move(images);
    co_return Prepared{
        .article = std::move(article), .imageBytes = imageBytes, .leftOut = std::move(leftOut)};
}

// Saves the pending articles in one call and then does what depends on their being saved: the
// record of notes first, the collection after it. Trouble in either of these two is logged and
// does not undo the save.
QCoro::Task<> BatchImportEngine::flush(std::shared_ptr<Run> run)
{
    if (run->pending.isEmpty())
        co_return;
    const QList<qsizetype> entries = std::exchange(run->pendingEntries, {});
    const QList<QString> noteKeys = std::exchange(run->pendingNoteKeys, {});
    QList<ImportedArticle> batch = std::exchange(run->pending, {});
    run->pendingBytes = 0;
    QCoro::Task<QList<ImportedSaveOutcome>> saving = repository_.saveImportedBatch(std::move(batch));
    const QList<ImportedSaveOutcome> outcomes = co_await std::move(saving);
    QStringList savedIds;
    QList<std::pair<QString, QString>> savedNotes;
    for (qsizetype k = 0; k < entries.size(); ++k) {
        // Relies on one outcome per article in the order handed over, so outcome k belongs to
        // `entries[k]` and `noteKeys[k]`. An outcome with a failure marks its own article and the
        // loop goes on.
        const ImportedSaveOutcome& outcome = outcomes.at(k);
        if (outcome.failure) {
            run->fail(entries.at(k), outcome.failure);
            continue;
        }
        run->result.entries[entries.at(k)].status = BatchImportEntryStatus::succeeded;
        ++run->result.succeeded;
        savedIds.append(outcome.article->id);
        // Recorded only once saved, with the new article's id, which `importedBefore` later looks
        // up in the library.
        if (!noteKeys.at(k).isEmpty())
            savedNotes.append({noteKeys.at(k), outcome.article->id});
    }
    if (!savedNotes.isEmpty()) {
        auto recording = [notes = run->notes, savedNotes] {
            notes->record(savedNotes);
        };
        try {
            co_await runInBackground(std::move(recording));
        } catch (const std::exception&) {
            // The notes are saved; only a later import of the same files cannot tell.
            logCaught(kEngineLogTag, u"recording imported notes failed: "_s, {.level = LogLevel::Warn});
        }
    }
    // Once filing has failed, later batches are not filed. A batch that saved nothing does not
    // create a collection.
    if (run->collectionName && !run->result.collectionDegraded && !savedIds.isEmpty()) {
        QCoro::Task<> filing = fileIntoCollection(run, std::move(savedIds));
        co_await std::move(filing);
    }
}

// Needs a collection name and at least one id, both checked by `flush`. The collection is created
// with the first batch that has something to file, and its id is kept in the result for later
// batches and for `retryFailed`.
QCoro::Task<> BatchImportEngine::fileIntoCollection(std::shared_ptr<Run> run, QStringList articleIds)
{
    try {
        if (!run->result.collectionId) {
            QCoro::Task<Collection> creating = collections_.createCollection(*run->collectionName);
            const Collection collection = co_await std::move(creating);
            run->result.collectionId = collection.id;
        }
        QCoro::Task<> adding = collections_.addAllToCollection(articleIds, *run->result.collectionId);
        co_await std::move(adding);
    } catch (const std::exception&) {
        logCaught(kEngineLogTag, u"attach collection failed ("_s + articleIds.first() + u"): "_s,
                  {.level = LogLevel::Warn});
        // The articles stay in the library; only their filing is given up. With the id cleared, a
        // retry that is given a name creates a new collection.
        run->result.collectionDegraded = true;
        run->result.collectionId.reset();
    }
}

// A downloader given to the constructor takes precedence. If it throws, the exception passes
// through `prepare` and fails the article, unlike the default one, which answers with no bytes.
QCoro::Task<ImportedImageBytes> BatchImportEngine::download(PlannedImage image)
{
    if (download_) {
        QCoro::Task<ImportedImageBytes> downloading = download_(std::move(image));
        co_return co_await std::move(downloading);
    }
    if (network_ == nullptr)
        co_return ImportedImageBytes{};
    QCoro::Task<ImportedImageBytes> downloading = defaultDownload(*network_, std::move(image));
    co_return co_await std::move(downloading);
}

// The new result covers only the retried articles; invalid entries of the earlier one are not
// carried over. The name must be passed again even when the old collection is to be joined, as
// `flush` files nothing without it.
QCoro::Task<BatchImportResult> BatchImportEngine::retryFailed(std::optional<QString> collectionName,
                                                              BatchImportProgress onProgress,
                                                              BatchImportResult previous,
                                                              BatchImportStopTest isCancelled)
{
    BatchScanResult plan;
    for (const BatchImportEntryResult& entry : previous.failures())
        plan.articles.append(entry.planned);
    plan.collectionId = previous.collectionId;
    QCoro::Task<BatchImportResult> running =
        execute(std::move(collectionName), std::move(onProgress), std::move(plan), std::move(isCancelled));
    co_return co_await std::move(running);
}

// The references must carry offsets into `body`. One whose text is not at its place is passed
// over, and one whose pattern does not match is put back unchanged.
QString BatchImportEngine::rewriteImportContent(const QString& body,
                                                const QList<std::pair<ImportImageRef, QString>>& replacements)
{
    if (replacements.isEmpty())
        return body;
    static const QRegularExpression htmlSrc(u"src\\s*=\\s*[\"'][^\"']+[\"']"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression markdownTarget(u"\\]\\(\\s*[^)\\s]+"_s);
    QList<std::pair<ImportImageRef, QString>> ordered = replacements;
    // Replaced from the end backwards, so that offsets still to be used stay right. With
    // references at 10 and 50, a replacement at 10 that is 5 longer would push the other to 55;
    // done last, it moves nothing that is still needed.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first.start > b.first.start; });
    QString text = body;
    for (const auto& [ref, path] : std::as_const(ordered)) {
        if (!refStandsIn(text, ref))
            continue;
        QString replacement = ref.raw;
        switch (ref.kind) {
        case ImportImageRefKind::wikiLink:
            replacement = u"![]("_s + path + u')';
            break;
        case ImportImageRefKind::html:
            // The src attribute is replaced whole, with double quotes whichever kind it had, and
            // the other attributes stay.
            if (const QRegularExpressionMatch match = htmlSrc.match(ref.raw); match.hasMatch())
                replacement.replace(match.capturedStart(), match.capturedLength(), u"src=\""_s + path + u'"');
            break;
        case ImportImageRefKind::markdown:
            // The match ends at the first blank or closing bracket, so in ![cat](pics/cat.png
            // "Cat") only the path changes and the title is kept.
            if (const QRegularExpressionMatch match = markdownTarget.match(ref.raw); match.hasMatch())
                replacement.replace(match.capturedStart(), match.capturedLength(), u"]("_s + path);
            break;
        }
        text.replace(ref.start, ref.end - ref.start, replacement);
    }
    return text;
}

// `taken` must hold lower-case names. With "photo.png" and "photo_2.png" taken, "Photo.png" gives
// "Photo_3.png", its own letter case kept. The caller adds the name to `taken` itself.
QString BatchImportEngine::uniqueStoredImageName(const QString& name, const QSet<QString>& taken)
{
    if (!taken.contains(name.toLower()))
        return name;
    // A dot at the very start does not begin an extension, so ".png" is all stem and becomes
    // ".png_2".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + u'_' + QString::number(n) + extension;
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
}

// Turns a failed fetch into an empty answer, so `prepare` goes on with the next picture instead of
// failing the article.
QCoro::Task<ImportedImageBytes> BatchImportEngine::defaultDownload(QNetworkAccessManager& network,
                                                                   PlannedImage image,
                                                                   ImageDownloadLimits limits)
{
    try {
        QCoro::Task<ImageLocalizer::FetchedImage> fetching =
            ImageLocalizer::fetch(network, image.ref.target, limits);
        const ImageLocalizer::FetchedImage fetched = co_await std::move(fetching);
        co_return ImportedImageBytes{.bytes = fetched.bytes, .extension = fetched.extension};
    } catch (const std::exception&) {
        // A failed download keeps the remote link; the article says so by its image status.
        logCaught(kEngineLogTag, u"image not downloaded: "_s,
                  {.level = LogLevel::Warn, .detail = CaughtDetail::TypeOnly});
        co_return ImportedImageBytes{};
    }
}
