#pragma once

#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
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
#include "tests/app/features/library/repository_fixture.h"

#include <QNetworkAccessManager>

// The ids of `articles`, in their order.
inline QStringList idsOf(const QList<Article>& articles)
{
    QStringList ids;
    for (const Article& article : articles)
        ids.append(article.id);
    return ids;
}

// A repository over a database file and a data directory in the test's home, with its own
// preferences file, a fake clock, its own id counter, a started log and a count of announcements.
class LibraryTest : public DatabaseTest, public LoggedTest {
protected:
    LibraryTest();

    void insert(const ArticleRow& row) { await(database_->insert(database_->articles(), row)); }
    std::optional<ArticleRow> stored(const QString& id);
    std::optional<CollectionRow> storedCollection(const QString& id);
    void link(const QString& articleId, const QString& collectionId, qint64 addedAt);
    // Sets the collection's bookkeeping to a synced state, so a touch shows.
    void markSynced(const QString& collectionId);

    // Annotation rows as other writers leave them.
    void addHighlightRow(const QString& id, const QString& articleId, qint64 createdAt,
                         const QString& origin = QStringLiteral("manual"), bool removed = false);
    void addThoughtRow(const QString& id, const QString& highlightId, bool removed = false);
    void addThreadRow(const QString& id, const QString& highlightId);
    void addArticleNoteRow(const QString& id, const QString& articleId, qint64 createdAt,
                           bool removed = false);
    void addReadingSession(qint64 startedAt, qint64 durationMs);

    // "<data>/articles"
    QString articlesDir() const { return dataDir_ + QStringLiteral("/articles"); }
    // Writes "<data>/articles/<id>/<relative>" with its folders; its absolute path.
    QString writeFile(const QString& articleId, const QString& relative, const QByteArray& bytes);
    // A live row whose content file is written with `markdown`.
    ArticleRow liveArticleWithContent(const QString& id, const QString& title, const QString& markdown,
                                      qint64 savedAt = 1'700'000'000'000);

    // The statements run by `work`, as their SQL texts.
    template <typename F>
    QStringList statementsOf(F work)
    {
        const size_t before = trace_.statements().size();
        work();
        QStringList run;
        const auto statements = trace_.statements();
        for (size_t i = before; i < statements.size(); ++i)
            run.append(statements[i].sql.simplified());
        return run;
    }

    SqliteTrace trace_;
    std::unique_ptr<AppDatabase> database_ = makeDatabase();
    QNetworkAccessManager network_;
    UniqueMillis millis_;
    SaveBus bus_;
    QString dataDir_ = home_.makeFolder(QStringLiteral("data"));
    Preferences preferences_{home_.path() + QStringLiteral("/config/lumora.conf")};
    ArticleRepository repository_{
        *database_, std::make_unique<ParseService>(network_, ParseServiceOptions{}),
        ArticleRepositoryServices{preferences_, bus_, millis_, network_},
        ArticleRepositoryOptions{.dataDirResolver = [this]() -> QCoro::Task<QString> {
            // A copy: co_return of a member would move it out.
            co_return QString(dataDir_);
        }}};
    ReadingStatistics statistics_{repository_.store()};
    LibrarySearch search_{repository_.store()};
    RecycleBin recycleBin_{repository_.store()};
    CollectionStore collections_{repository_.store(), preferences_};
    AnnotationStore annotationStore_{repository_.store()};
    int announcements_ = 0;
};
