#pragma once

#include "app/features/library/article.h"
#include "app/features/library/library_change_hooks.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppDatabase;
class Clock;
class DbSession;
class ParseService;
class UniqueMillis;
struct ArticleRow;
struct ArticlesCompanion;

using DataDirResolver = std::function<QCoro::Task<QString>()>;

// What a repository is built over besides its database and parse service; unset parts take the
// process's own.
struct ArticleRepositoryOptions {
    Clock* clock = nullptr;               // null: the database's clock
    DataDirResolver dataDirResolver = {}; // empty: AppStoragePaths::resolveDataDirectory
    UniqueMillis* uniqueMillis = nullptr; // null: the process-wide counter
};

// The one writer of the library's articles for every screen. Every committed change ends with the
// change announcement: the agent push timer, the auto-sync timer, then the change listeners.
// Used from the UI thread; statements run on the database's worker.
class ArticleRepository {
public:
    using ChangeListener = std::function<void()>;
    using ListenerId = quint64;

    ArticleRepository(AppDatabase& database, std::unique_ptr<ParseService> parseService,
                      ArticleRepositoryOptions options = {});
    ~ArticleRepository();
    ArticleRepository(const ArticleRepository&) = delete;
    ArticleRepository& operator=(const ArticleRepository&) = delete;

    // The process's one repository, over sharedDatabase(); made at first use, never destroyed.
    static ArticleRepository& instance();
    // A repository over `database` with the process's network and the build's parse addresses.
    static std::unique_ptr<ArticleRepository> withDatabase(AppDatabase& database);

    // Set once by the bootstrap.
    void setChangeHooks(LibraryChangeHooks hooks);
    // Listeners are called in the order they were added, on every committed change; one that
    // throws is skipped. The same callback may be added twice.
    ListenerId addChangeListener(ChangeListener listener);
    void removeChangeListener(ListenerId id);

    ParseService& parseService() { return *parseService_; }

    // Live articles, newest saved first.
    [[nodiscard]] QCoro::Task<QList<Article>> list();
    // None when missing or in the recycle bin.
    [[nodiscard]] QCoro::Task<std::optional<Article>> byId(QString id);
    // The live article with the normalised URL.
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

private:
    friend class ArticleRepositoryTestPeer;

    // "<data dir>/articles/<id>", not created here; none for an id that cannot name a folder.
    QCoro::Task<std::optional<QString>> articleDir(QString id);
    qint64 uniqueMs();
    // A decimal epoch millisecond that no row holds and no earlier call gave.
    QCoro::Task<QString> nextArticleId();
    // The row whatever its state.
    QCoro::Task<std::optional<ArticleRow>> byIdRow(QString id);
    QCoro::Task<std::optional<Article>> findByUrl(QString url);
    // The binned row with exactly this URL, the most recently updated when there are several.
    QCoro::Task<std::optional<ArticleRow>> findInRecycleBinByUrl(QString url);
    static void sortForLibrary(QList<Article>& articles);
    void notifyDataChanged();

    // The sync bookkeeping that goes with every local write of an article row: status "pending",
    // updated_at now as local ISO text (the revision is raised by updateArticleRow).
    ArticlesCompanion writeBookkeeping() const;
    // One UPDATE of the row with `id`: `changes` plus revision = revision + 1.
    static int updateArticleRow(DbSession& session, const QString& id, const ArticlesCompanion& changes);

    AppDatabase& database_;
    std::unique_ptr<ParseService> parseService_;
    Clock& clock_;
    DataDirResolver dataDirResolver_;
    UniqueMillis& uniqueMillis_;
    LibraryChangeHooks hooks_;
    std::vector<std::pair<ListenerId, ChangeListener>> changeListeners_;
    ListenerId nextListenerId_ = 1;
};
