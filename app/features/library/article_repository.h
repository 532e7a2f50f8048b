#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_clipper.h"
#include "app/features/library/article_save_inputs.h"
#include "app/features/library/image_localizer.h"
#include "app/features/library/library_change.h"
#include "app/features/library/library_change_hooks.h"
#include "app/features/library/library_store.h"
#include "app/features/library/save_bus.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppDatabase;
class ArticleFolder;
class Clock;
class DbSession;
class ParseService;
class Preferences;
class QNetworkAccessManager;
class UniqueMillis;
struct ArticleRow;
struct ArticlesCompanion;

// What a repository works with besides its database and parse service; each outlives it.
struct ArticleRepositoryServices {
    // Where the guide and the repairs keep their marks.
    Preferences& preferences;
    // Where saves from a URL report their progress.
    SaveBus& saveBus;
    // The numbers of new ids and the time stamps of writes: one counter for the whole library.
    UniqueMillis& uniqueMillis;
    // Downloads the images of saved articles.
    QNetworkAccessManager& imageNetwork;
};

// Where a repository may differ from the app's.
struct ArticleRepositoryOptions {
    Clock* clock = nullptr;               // null: the database's clock
    DataDirResolver dataDirResolver = {}; // empty: AppStoragePaths::resolveDataDirectory
    ArticleClipper* clipper = nullptr;    // null: every URL goes to the parse service
};

// The one writer of the library's articles for every screen. Every committed change ends with the
// change announcement: the agent push timer, the auto-sync timer, then the change listeners.
// Used from the UI thread; statements run on the database's worker.
class ArticleRepository {
public:
    ArticleRepository(AppDatabase& database, std::unique_ptr<ParseService> parseService,
                      ArticleRepositoryServices services, ArticleRepositoryOptions options = {});
    ~ArticleRepository();
    ArticleRepository(const ArticleRepository&) = delete;
    ArticleRepository& operator=(const ArticleRepository&) = delete;

    // The library's shared parts, which its other writers and readers are built over; its change
    // listeners are added there.
    LibraryStore& store() { return store_; }
    // Where this library lives; the reader builds its pages in the article folders there.
    const DataDirResolver& dataDirResolver() const { return store_.dataDirResolver(); }

    ParseService& parseService() { return *parseService_; }

    // Live articles, newest saved first.
    [[nodiscard]] QCoro::Task<QList<Article>> list();
    // The live article list() puts first, read alone; none in an empty library.
    [[nodiscard]] QCoro::Task<std::optional<Article>> firstListed();
    // None when missing or in the recycle bin.
    [[nodiscard]] QCoro::Task<std::optional<Article>> byId(QString id);
    // The live article with the normalised URL; a blank URL finds none.
    [[nodiscard]] QCoro::Task<std::optional<Article>> byUrl(QString url);
    [[nodiscard]] QCoro::Task<bool> isUrlSaved(QString url);
    // Last-read time, else saved time, in epoch milliseconds: the recently-read order.
    static qint64 recentReadKey(const Article& article);

    // The new starred state; false, with nothing written, for an unknown id.
    [[nodiscard]] QCoro::Task<bool> toggleStar(QString id);
    [[nodiscard]] QCoro::Task<> updateStatus(QString id, ArticleStatus status);
    // Progress clamped to 0..1; with status 2 (read) a stored progress above it is kept.
    [[nodiscard]] QCoro::Task<> updateReadProgress(QString id, int statusCode, double progress);

    // Moves the article into the recycle bin; a purged tombstone stays as it is.
    [[nodiscard]] QCoro::Task<> deleteArticle(QString id);
    // Brings an article back from the recycle bin; none for an unknown, live or purged one.
    [[nodiscard]] QCoro::Task<std::optional<Article>> restore(QString id);

    // Saving from a URL, completing and editing bodies, manual and imported saves. Only the URL
    // roads (saveFromUrl, refetch, and the completion of a bare link) report on the save bus.

    // The live article of the normalised URL (a duplicate, or re-fetched when it has no body), one
    // brought back from the recycle bin, a newly saved one, or a bare link when the page could not
    // be fetched. A save of a URL already being saved joins it. Fails when the URL is blank
    // (UserFacingError) and when not even the bare link could be stored.
    [[nodiscard]] QCoro::Task<Article> saveFromUrl(QString url);
    // Fetches the body of a bare link again: the completed article, the unchanged one when
    // fetching failed, or none when the article has a body or no URL.
    [[nodiscard]] QCoro::Task<std::optional<Article>> refetch(QString id);
    // With `replaceBody`, a non-blank capture replaces the body (updateContent); without, it
    // completes a bare link. None when there is nothing to do.
    [[nodiscard]] QCoro::Task<std::optional<Article>> completeFromCapture(QString id, CapturedPage capture,
                                                                          bool replaceBody);
    // Replaces the body (its remote images brought home) and, when a different non-blank title is
    // given, the title. None for a missing article or one in the recycle bin.
    [[nodiscard]] QCoro::Task<std::optional<Article>>
    updateContent(QString id, QString markdown, std::optional<QString> title = std::nullopt);
    // An article written or pasted by hand; a blank title becomes "未命名文章".
    [[nodiscard]] QCoro::Task<Article> saveManual(QString title, QString markdown);
    // One imported article with its image files. A failure before the row is stored removes the
    // new article folder.
    [[nodiscard]] QCoro::Task<Article> saveImported(ImportedArticle imported);
    // Several imported articles in one commit, each row in a savepoint of its own: one that fails
    // takes back only its own row and folder. The outcome of each, in order; one change
    // announcement when any was saved.
    [[nodiscard]] QCoro::Task<QList<ImportedSaveOutcome>> saveImportedBatch(QList<ImportedArticle> batch);
    // Removes what batches of imports wrote and never committed (the app ended in between): the
    // folders still marked as on their way in whose id has no row. Returns how many went. Not
    // while a batch is being saved.
    [[nodiscard]] QCoro::Task<int> sweepInterruptedImports();

    // The first-run guide articles with their highlights, thoughts and note, once per installation
    // (only into a library that never held an article). `preferences` null: the repository's own.
    [[nodiscard]] QCoro::Task<> seedIfNeeded(Preferences* preferences = nullptr);

    // Start-up repairs of libraries written by older versions. `preferences` null: the repository's own.

    // Once per installation, gives every "generic" article whose URL names a known site that
    // site's source.
    [[nodiscard]] QCoro::Task<> backfillSources(Preferences* preferences = nullptr);
    struct RelocatedImages {
        int articles = 0;
        int files = 0;
        bool operator==(const RelocatedImages&) const = default;
    };
    // Moves images that older versions kept in the documents folder into the article folders, and
    // marks the moved articles' content for upload again.
    [[nodiscard]] QCoro::Task<RelocatedImages> relocateLegacyImages();

private:
    friend class ArticleRepositoryTestPeer;

    // A decimal epoch millisecond that no row holds and no earlier call gave.
    QCoro::Task<QString> nextArticleId();
    // The row whatever its state.
    QCoro::Task<std::optional<ArticleRow>> byIdRow(QString id);
    QCoro::Task<std::optional<Article>> findByUrl(QString url);
    // The binned row with exactly this URL, the most recently updated when there are several.
    QCoro::Task<std::optional<ArticleRow>> findInRecycleBinByUrl(QString url);
    static void sortForLibrary(QList<Article>& articles);
    // The announcement of a write of one row's reading state or star: `row` as the write left it,
    // none when no row has the id.
    void notifyRowChanged(const std::optional<ArticleRow>& row);
    // The moved articles' cover and content versions, so their files are uploaded again.
    QCoro::Task<> markContentForResync(QList<QString> articleIds);
    // One guide asset: its rows (with the article when `importing`) in one transaction. False when
    // a database write failed, so the whole pass runs again at the next start; other failures are
    // logged and count as done.
    QCoro::Task<bool> seedGuide(QString asset, bool importing, int* imported);
    // "<data dir>/articles/<id>/content.md", where a row's body always is; "" for an id that
    // cannot name a folder.
    QCoro::Task<QString> contentFileOf(QString id);
    // One UPDATE of the row with `id`: `changes` plus revision = revision + 1.
    static int updateArticleRow(DbSession& session, const QString& id, const ArticlesCompanion& changes);

    LibraryStore store_;
    AppDatabase& database_;
    Clock& clock_;
    std::unique_ptr<ParseService> parseService_;
    UniqueMillis& uniqueMillis_;

private:
    // Saving and completing articles.
    struct SaveInFlight {
        quint64 token = 0;
        QFuture<Article> outcome;
    };
    QCoro::Task<Article> saveFromUrlChecked(QString url);
    QCoro::Task<Article> saveNewArticle(QString url);
    // From the clipper when it takes the URL, else from the parse service.
    QCoro::Task<ParseResult> fetch(QString url);
    QCoro::Task<Article> refetchArticle(QString url, Article article);
    QCoro::Task<Article> completeDegradedWithParse(QString url, Article article, ParseResult result,
                                                   QString event);
    // The article's folder; throws for an id that cannot name one.
    QCoro::Task<ArticleFolder> folderOf(QString id);
    // Writes "content.md" off the UI thread; its absolute path.
    QCoro::Task<QString> writeContent(QString id, QString markdown);
    QCoro::Task<std::optional<QString>> firstLocalImageInDir(QString id);
    QCoro::Task<QSet<QString>> imageFileNamesOf(QString id);
    // The new article's row and its search index document, in one transaction; `markdown` is the
    // text its file was given.
    QCoro::Task<> insert(Article article, std::optional<QString> markdown = std::nullopt);
    // The insert of a new article's row, every column from the record.
    static ArticlesCompanion newArticleValues(const Article& article);

    std::unique_ptr<ImageLocalizer> imageLocalizer_;
    SaveBus& saveBus_;
    ArticleClipper* clipper_;
    std::map<QString, SaveInFlight> savesInFlight_;
    quint64 nextSaveToken_ = 1;

private:
    // Where the guide and the repairs keep their marks.
    Preferences& preferences_;
};
