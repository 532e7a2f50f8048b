#pragma once

#include "app/features/export/batch_import/import_plan.h"
#include "app/features/export/batch_import/import_sources.h"
#include "app/features/library/image_localizer.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

class ArticleRepository;
class CollectionStore;
class QNetworkAccessManager;

// Carries out a batch import's plan: article after article it skips what the library holds, reads
// and parses the file again, copies or downloads its images, rewrites the links to the local copies
// and saves it, filing it into one new collection when asked.

// A downloaded image; no bytes (and no extension) when the download failed.
struct ImportedImageBytes {
    std::optional<QByteArray> bytes;
    QString extension;
};
using ImportImageDownload = std::function<QCoro::Task<ImportedImageBytes>(PlannedImage)>;

enum class BatchImportEntryStatus { succeeded, skipped, failed };

// A picture of an imported article that stayed out of it, and why (in Chinese).
struct LeftOutImage {
    QString name;
    QString reason;

    bool operator==(const LeftOutImage&) const = default;
};

struct BatchImportEntryResult {
    PlannedArticle planned;
    BatchImportEntryStatus status = BatchImportEntryStatus::failed;
    // "链接已在库中" or "已导入过" for skipped, the reason for failed, none for succeeded.
    std::optional<QString> message;
    // Pictures of the article too large to import; its link to each stays as written.
    QList<LeftOutImage> leftOutImages{};
};

struct BatchImportResult {
    int succeeded = 0;
    int skipped = 0;
    int failed = 0;
    // Planned articles never started because of a stop request.
    int cancelled = 0;
    bool collectionDegraded = false;
    // In import order.
    QList<BatchImportEntryResult> entries;
    QList<ScanInvalidEntry> invalid;
    bool truncated = false;
    qint64 elapsedMs = 0;
    std::optional<QString> collectionId;

    QList<BatchImportEntryResult> failures() const;
    // "succeeded", "skipped", "failed", "cancelled", "invalid" (a count) and "collectionDegraded".
    nlohmann::ordered_json summaryJson() const;
};

// (done, total, title) before each article, then (started, total, "导入完成").
using BatchImportProgress = std::function<void(int done, int total, const QString& title)>;
// Asked before each article; true stops the run there.
using BatchImportStopTest = std::function<bool()>;

class BatchImportEngine : public std::enable_shared_from_this<BatchImportEngine> {
public:
    // `repository` outlives every run; an empty `download` is the default downloader over
    // `network` (which then must outlive every run too).
    BatchImportEngine(std::shared_ptr<ImportTreeSource> treeSource, ArticleRepository& repository,
                      CollectionStore& collections, QNetworkAccessManager* network,
                      ImportImageDownload download = {});

    // One article's failure never stops the run; a failure of the run itself (the library cannot
    // be written) keeps what was saved and lists the articles not yet saved as failed, so a retry
    // imports nothing twice. Rows are committed in batches, each article in a savepoint of its own;
    // a stop request finishes the batch in hand. Runs keep the engine alive until they end.
    [[nodiscard]] QCoro::Task<BatchImportResult> execute(std::optional<QString> collectionName,
                                                         BatchImportProgress onProgress, BatchScanResult scan,
                                                         BatchImportStopTest isCancelled = {});
    // `execute` on the failures of `previous`, joining its collection when it still has one.
    [[nodiscard]] QCoro::Task<BatchImportResult> retryFailed(std::optional<QString> collectionName,
                                                             BatchImportProgress onProgress,
                                                             BatchImportResult previous,
                                                             BatchImportStopTest isCancelled = {});

    // `body` with each listed reference pointing at its new path: a wiki embed becomes "![](p)",
    // an img tag gets src="p" (the rest of the tag stays), a Markdown image keeps alt and title.
    static QString rewriteImportContent(const QString& body,
                                        const QList<std::pair<ImportImageRef, QString>>& replacements);
    // `name`, else stem + "_" + n + extension for n = 2, 3, …; compared without letter case.
    static QString uniqueStoredImageName(const QString& name, const QSet<QString>& taken);
    // GET within 15 s and 30 MB (by default) with the image headers; no bytes on any failure
    // (nothing logged).
    [[nodiscard]] static QCoro::Task<ImportedImageBytes>
    defaultDownload(QNetworkAccessManager& network, PlannedImage image, ImageDownloadLimits limits = {});

    // Articles are committed in batches of at most this many (or fewer when their images are large).
    static constexpr int kArticlesPerCommit = 50;

private:
    struct Run;
    struct Prepared;
    QCoro::Task<> runArticles(std::shared_ptr<Run> run);
    // Sweeps what an interrupted run left and loads the record of notes imported before.
    QCoro::Task<> prepareRun(std::shared_ptr<Run> run);
    QCoro::Task<bool> importedBefore(std::shared_ptr<Run> run, QString noteKey);
    QCoro::Task<Prepared> prepare(PlannedArticle planned);
    QCoro::Task<> flush(std::shared_ptr<Run> run);
    QCoro::Task<> fileIntoCollection(std::shared_ptr<Run> run, QStringList articleIds);
    QCoro::Task<ImportedImageBytes> download(PlannedImage image);

    std::shared_ptr<ImportTreeSource> treeSource_;
    ArticleRepository& repository_;
    CollectionStore& collections_;
    QNetworkAccessManager* network_;
    ImportImageDownload download_;
};
