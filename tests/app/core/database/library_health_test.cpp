#include "app/core/database/library_health.h"
#include "app/core/database/sqlite_connection.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using testing::HasSubstr;

namespace {

class LibraryHealthTest : public DatabaseTest {
protected:
    static QCoro::Task<qint64> addArticle(AppDatabase& db, const QString& id)
    {
        return db.insert(db.articles(), ArticlesCompanion::insert(id, u"标题"_s, u"manual"_s, 100));
    }

    qint64 articleCount(AppDatabase& db)
    {
        return runTask(db.query(u"SELECT count(*) AS n FROM articles"_s)).front().integer(u"n"_s);
    }

    // Article folders as the library keeps them, beside the database file.
    void makeArticleFolders(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString folder = home_.path() + u"/articles/a%1"_s.arg(i);
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile content(folder + u"/content.md"_s);
            ASSERT_TRUE(content.open(QIODevice::WriteOnly));
            content.write("# 正文\n");
        }
    }

    // The failure a task ended with (it must fail), and the problems the database announced.
    struct Failure {
        std::exception_ptr error;
        std::vector<LibraryProblem> announced;
    };
    // `start` starts the statement once the listener is in place: a statement may end before the
    // caller awaits it.
    template <typename Start>
    static Failure failureOf(AppDatabase& db, Start start)
    {
        Failure failure;
        const QMetaObject::Connection listening =
            QObject::connect(&db, &AppDatabase::fileProblem,
                             [&failure](LibraryProblem problem) { failure.announced.push_back(problem); });
        try {
            runTask(start(), std::chrono::seconds(60));
            ADD_FAILURE() << "the statement should have failed";
        } catch (...) {
            failure.error = std::current_exception();
        }
        QObject::disconnect(listening);
        return failure;
    }

    static DatabaseError::Kind kindOf(const std::exception_ptr& error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const DatabaseError& e) {
            return e.kind();
        } catch (...) {
        }
        ADD_FAILURE() << "not a database error";
        return DatabaseError::Kind::Generic;
    }
};

TEST_F(LibraryHealthTest, AReaderHoldingTheFileNeverKeepsACommitWaiting)
{
    auto db = makeDatabase();
    runTask(addArticle(*db, u"a1"_s));

    // An outside reader (a backup tool, a read-only sqlite3) in the middle of its read.
    RawSqlite reader(databasePath());
    reader.exec(u"BEGIN"_s);
    EXPECT_EQ(reader.scalar(u"SELECT count(*) FROM articles"_s), u"1"_s);

    const ArticlesTable& articles = db->articles();
    runTask(db->transaction([&articles](DbSession& s) {
        s.insert(articles, ArticlesCompanion::insert(u"a2"_s, u"标题"_s, u"manual"_s, 100));
    }));
    EXPECT_EQ(articleCount(*db), 2);
    // The reader kept its own view of the file until its read ended.
    EXPECT_EQ(reader.scalar(u"SELECT count(*) FROM articles"_s), u"1"_s);
    reader.exec(u"COMMIT"_s);
    EXPECT_EQ(reader.scalar(u"SELECT count(*) FROM articles"_s), u"2"_s);
    EXPECT_EQ(reader.scalar(u"PRAGMA journal_mode"_s), u"wal"_s);
}

TEST_F(LibraryHealthTest, AWriteWaitsForAnotherWriterToLetGo)
{
    // Watches the connections opened from here on.
    SqliteTrace trace;
    auto db = makeDatabase();
    runTask(addArticle(*db, u"a1"_s));
    RawSqlite other(databasePath());
    other.exec(u"BEGIN IMMEDIATE"_s);

    QCoro::Task<qint64> writing = addArticle(*db, u"a2"_s);
    // Let go only once the write has run into the held file.
    ASSERT_TRUE(waitFor(
        [&trace] {
            const auto statements = trace.statements();
            return std::any_of(statements.begin(), statements.end(), [](const SqliteTrace::Statement& s) {
                return s.sql.startsWith(u"INSERT INTO \"articles\""_s);
            });
        },
        std::chrono::seconds(10), "the write to start"));
    other.exec(u"COMMIT"_s);
    runTask(std::move(writing));
    EXPECT_EQ(articleCount(*db), 2);
}

TEST_F(LibraryHealthTest, AWriteThatStaysBusyFailsAsBusyAndIsAnnounced)
{
    auto db = makeDatabase();
    runTask(addArticle(*db, u"a1"_s));
    RawSqlite other(databasePath());
    other.exec(u"BEGIN IMMEDIATE"_s);

    const Failure failure = failureOf(*db, [&db] { return addArticle(*db, u"a2"_s); });
    EXPECT_EQ(kindOf(failure.error), DatabaseError::Kind::Busy);
    EXPECT_EQ(failure.announced, std::vector{LibraryProblem::Busy});
    EXPECT_EQ(library_health::failureCause(failure.error), u"文章库正被其他程序占用"_s);
    other.exec(u"ROLLBACK"_s);
    EXPECT_EQ(articleCount(*db), 1);
}

TEST_F(LibraryHealthTest, WriteFailuresOfTheFileReachTheUserAsChineseCauses)
{
    struct Case {
        const char* name;
        // The statement that makes the file refuse writes, given its size in pages.
        std::function<QString(qint64 pages)> refuse;
        LibraryProblem problem;
        QString cause;
    };
    const std::vector<Case> cases{
        // A real SQLITE_FULL: the file may not grow any further.
        {"full", [](qint64 pages) { return u"PRAGMA max_page_count = %1"_s.arg(pages); },
         LibraryProblem::DiskFull, u"磁盘空间不足"_s},
        {"read-only", [](qint64) { return u"PRAGMA query_only = 1"_s; }, LibraryProblem::ReadOnly,
         u"文章库文件是只读的"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = makeDatabase(home_.makeFolder(QString::fromUtf8(c.name)) + u"/content.sqlite"_s);
        runTask(addArticle(*db, u"a1"_s));
        const qint64 pages = runTask(db->query(u"PRAGMA page_count"_s)).front().integer(u"page_count"_s);
        runTask(db->execute(c.refuse(pages)));
        const ArticlesTable& articles = db->articles();
        const Failure failure = failureOf(*db, [&db, &articles] {
            return db->transaction([&articles](DbSession& s) {
                for (int i = 0; i < 200; ++i)
                    s.insert(articles, ArticlesCompanion::insert(u"b%1"_s.arg(i), QString(2000, u'长'),
                                                                 u"manual"_s, 1));
            });
        });
        EXPECT_EQ(failure.announced, std::vector{c.problem});
        EXPECT_EQ(library_health::failureCause(failure.error), c.cause);
        EXPECT_EQ(articleCount(*db), 1);
    }

    // A broken rule of the statement itself says nothing about the file.
    auto db = makeDatabase();
    runTask(addArticle(*db, u"a1"_s));
    const Failure duplicate = failureOf(*db, [&db] { return addArticle(*db, u"a1"_s); });
    EXPECT_TRUE(duplicate.announced.empty());
    EXPECT_EQ(library_health::failureCause(duplicate.error), std::nullopt);
}

TEST_F(LibraryHealthTest, TheCheckAtStartNamesAnEmptiedOrTornLibrary)
{
    {
        auto db = makeDatabase();
        for (const QString& id : {u"a0"_s, u"a1"_s, u"a2"_s})
            runTask(addArticle(*db, id));
        makeArticleFolders(3);
        const LibraryHealth sound = runTask(db->checkHealth());
        EXPECT_EQ(sound.problem, LibraryProblem::None);
        EXPECT_EQ(sound.articleFolders, 3);
        EXPECT_TRUE(library_health::noticeText(sound).isEmpty());
    }

    // Emptied behind the program's back; the article folders are still there.
    ASSERT_TRUE(QFile::resize(databasePath(), 0));
    QFile::remove(databasePath() + u"-wal"_s);
    QFile::remove(databasePath() + u"-shm"_s);
    {
        auto db = makeDatabase();
        const LibraryHealth emptied = runTask(db->checkHealth());
        EXPECT_EQ(emptied.problem, LibraryProblem::Emptied);
        EXPECT_EQ(emptied.articleFolders, 3);
        const QString notice = library_health::noticeText(emptied);
        EXPECT_THAT(notice.toStdString(), HasSubstr("还有 3 篇文章"));
        EXPECT_THAT(notice.toStdString(), HasSubstr("「我的 › 导出、备份与恢复」从备份恢复"));
    }

    // A copy taken in the middle of a transaction, without its journal (a library kept in the
    // rollback journal, copied by an outside tool): pages of the unfinished transaction sit beside
    // the old ones.
    const QString source = home_.makeFolder(u"source"_s) + u"/content.sqlite"_s;
    const QString torn = home_.makeFolder(u"torn"_s) + u"/content.sqlite"_s;
    {
        auto library = makeDatabase(source);
        for (int i = 0; i < 400; ++i)
            runTask(addArticle(*library, u"s%1"_s.arg(i)));
    }
    {
        RawSqlite writer(source);
        writer.exec(u"PRAGMA journal_mode = DELETE"_s);
        // A small cache spills the unfinished transaction into the file itself.
        writer.exec(u"PRAGMA cache_size = 10; BEGIN"_s);
        writer.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                    u"INSERT INTO articles (id, title, source, saved_at) "
                    u"SELECT 'n' || i, printf('%.500c', 'y'), 'manual', i FROM n"_s);
        writer.exec(u"UPDATE articles SET excerpt = printf('%.300c', 'z') WHERE rowid % 3 = 0"_s);
        ASSERT_TRUE(QFile::exists(source + u"-journal"_s));
        ASSERT_TRUE(QFile::copy(source, torn));
        writer.exec(u"ROLLBACK"_s);
    }
    auto db = makeDatabase(torn);
    const LibraryHealth damaged = runTask(db->checkHealth());
    EXPECT_EQ(damaged.problem, LibraryProblem::Damaged);
    EXPECT_THAT(library_health::noticeText(damaged).toStdString(), HasSubstr("已损坏"));
}

TEST_F(LibraryHealthTest, TooLittleRoomOnTheDiskIsToldAtStart)
{
    auto db = makeDatabase();
    runTask(addArticle(*db, u"a1"_s));
    db.reset();
    const std::unique_ptr<SqliteConnection> connection = SqliteConnection::open(databasePath());
    EXPECT_EQ(library_health::check(*connection, home_.path(), library_health::kLowDiskBytes - 1).problem,
              LibraryProblem::DiskFull);
    EXPECT_EQ(library_health::check(*connection, home_.path(), library_health::kLowDiskBytes).problem,
              LibraryProblem::None);
}

} // namespace
