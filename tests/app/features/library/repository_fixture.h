/*
 * Wires a repository and the library stores around one database, so a row a test inserts straight
 * into the table is there for the repository and the stores to work on. The statistics, search,
 * recycle bin, collections and annotations are all built from the repository's own store. Members
 * are built from top to bottom and destroyed in reverse, so each one must stay below whatever its
 * initializer uses.
 */
#pragma once

#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/library_search.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/reading_statistics.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/save_bus.h"
#include "app/features/library/unique_millis.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/app/features/library/library_test_support.h"

#include <QNetworkAccessManager>

// Reaches the repository's private helpers that the other library operations build on.
class ArticleRepositoryTestPeer {
public:
    // Keeps only a reference, so the repository must outlive the peer.
    explicit ArticleRepositoryTestPeer(ArticleRepository& repository)
        : repository_(repository)
    {}

    qint64 uniqueMs() { return repository_.store().uniqueMs(); }
    QCoro::Task<QString> nextArticleId() { return repository_.nextArticleId(); }
    QCoro::Task<std::optional<QString>> articleDir(QString id)
    {
        return repository_.store().articleDir(std::move(id));
    }
    QCoro::Task<std::optional<ArticleRow>> findInRecycleBinByUrl(QString url)
    {
        return repository_.findInRecycleBinByUrl(std::move(url));
    }

private:
    ArticleRepository& repository_;
};

// A live, unread, synced row (revision 3) saved at `savedAt`, with url "https://example.com/<id>".
ArticleRow liveRow(const QString& id, qint64 savedAt = 1'700'000'000'000);
// A live row marked as removed, with `status` stored as given and savedAt left at the default.
ArticleRow binnedRow(const QString& id, qint64 status = 0);
ArticleRow tombstoneRow(const QString& id);

// A repository over a database file in the test's home, with a fake clock, its own id counter,
// preferences and save bus, a started log, and a trace of the statements it runs.
class RepositoryTest : public DatabaseTest, public LoggedTest {
protected:
    // The body runs after all the members below are built, so the log starts once the repository
    // exists.
    RepositoryTest() { startLog(clock_); }

    // Writes to the table without going through the repository, which lets a test start from a
    // state such as a tombstone directly.
    void insert(const ArticleRow& row) { await(database_->insert(database_->articles(), row)); }
    std::optional<ArticleRow> stored(const QString& id)
    {
        // Filters by id alone, so removed rows and tombstones come back too.
        return await(
            database_->selectFirst(database_->articles(), {.where = Where::eq(QStringLiteral("id"), id)}));
    }
    QString nowIso() const;

    // Declared before the database, so it is built first and destroyed after it.
    SqliteTrace trace_;
    std::unique_ptr<AppDatabase> database_ = makeDatabase();
    QNetworkAccessManager network_;
    UniqueMillis millis_;
    SaveBus bus_;
    Preferences preferences_{home_.path() + QStringLiteral("/config/lumora.conf")};
    QString dataDir_ = home_.makeFolder(QStringLiteral("data"));
    // The resolver reads dataDir_ through `this` when it is called and returns a copy, so the
    // folder is not fixed at construction.
    ArticleRepository repository_{
        *database_, std::make_unique<ParseService>(network_, ParseServiceOptions{}),
        ArticleRepositoryServices{preferences_, bus_, millis_, network_},
        ArticleRepositoryOptions{.dataDirResolver = [this]() -> QCoro::Task<QString> {
            co_return QString(dataDir_);
        }}};
    ReadingStatistics statistics_{repository_.store()};
    LibrarySearch search_{repository_.store()};
    RecycleBin recycleBin_{repository_.store()};
    CollectionStore collections_{repository_.store(), preferences_};
    AnnotationStore annotationStore_{repository_.store()};
    ArticleRepositoryTestPeer peer_{repository_};
    // Works on annotationStore_, so it has to come after it.
    AnnotationEditor annotations_{annotationStore_};
};
