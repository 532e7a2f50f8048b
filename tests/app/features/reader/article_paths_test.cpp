// Article files against hostile and broken stored paths: rows that name files outside the library,
// "../" paths, links in place of a body, its folder or the articles folder, a library copied to
// another folder, and a disk that is full. Every test walks the home around the library before and
// after: nothing outside the data folder is ever read into a page, written or deleted.

#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/library_search.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/library/save_bus.h"
#include "app/features/library/unique_millis.h"
#include "app/features/reader/article_page_builder.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/support/qt_printers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <csignal>
#include <gmock/gmock.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

const QString kSecret = u"SECRET-OUTSIDE-TEXT"_s;

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the fixture file " + path.toStdString());
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void makeLink(const QString& target, const QString& at)
{
    QDir().mkpath(QFileInfo(at).absolutePath());
    if (!QFile::link(target, at))
        throw std::runtime_error("cannot make the fixture link " + at.toStdString());
}

// Copies a folder tree, files and folders only (the fixtures hold no links).
void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            writeBytes(target, readBytes(path));
    }
}

// Writes past `bytes` into any file fail for the whole process while it lives, as on a full disk
// (a read-only folder would not stop a test that runs as root).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// One library in its data folder: the database file, the article folders, a repository over them.
struct Library {
    QString dataDir;
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<ArticleRepository> repository;
    std::unique_ptr<LibrarySearch> search;
    std::unique_ptr<RecycleBin> bin;

    QString folderOf(const QString& id) const { return dataDir + u"/articles/"_s + id; }
};

class ArticlePathsTest : public DatabaseTest, public LoggedTest {
protected:
    ArticlePathsTest() { startLog(clock_); }

    std::unique_ptr<Library> openLibrary(const QString& dataDir)
    {
        QDir().mkpath(dataDir);
        auto library = std::make_unique<Library>();
        library->dataDir = dataDir;
        library->database = makeDatabase(dataDir + u"/content.sqlite"_s);
        library->repository = std::make_unique<ArticleRepository>(
            *library->database, std::make_unique<ParseService>(network_, ParseServiceOptions{}),
            ArticleRepositoryServices{preferences_, bus_, millis_, network_},
            ArticleRepositoryOptions{.dataDirResolver = [dataDir]() -> QCoro::Task<QString> {
                co_return dataDir;
            }});
        library->search = std::make_unique<LibrarySearch>(library->repository->store());
        library->bin = std::make_unique<RecycleBin>(library->repository->store());
        return library;
    }

    // A live row "a1" with a body at `contentPath`, as the row stores it.
    void insertArticle(Library& library, const QString& contentPath)
    {
        ArticleRow row;
        row.id = u"a1"_s;
        row.url = u"https://example.com/a1"_s;
        row.title = u"一篇文章"_s;
        row.excerpt = u"摘要"_s;
        row.source = u"generic"_s;
        row.contentPath = contentPath;
        row.savedAt = 1'700'000'000'000;
        await(library.database->insert(library.database->articles(), row));
    }

    std::optional<ArticleRow> stored(Library& library, const QString& id)
    {
        return await(
            library.database->selectFirst(library.database->articles(), {.where = Where::eq(u"id"_s, id)}));
    }

    PreparedArticlePage build(Library& library, const Article& article, double restorePercent = 0.0)
    {
        ArticlePageBuilder builder(support_, library.repository->dataDirResolver(), preferences_);
        return runTask(
            builder.prepare(ArticlePageRequest{.article = article, .restorePercent = restorePercent}));
    }

    // Everything in the home but the data folder and the app's own page assets and logs: each
    // entry with its kind and, for a file, its bytes; links are not followed.
    QMap<QString, QByteArray> around(const QString& dataDir) const
    {
        const QStringList own = {QDir::cleanPath(dataDir), support_ + u"/reader"_s, support_ + u"/logs"_s};
        QMap<QString, QByteArray> entries;
        QDirIterator it(home_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (std::any_of(own.cbegin(), own.cend(), [&path](const QString& folder) {
                    return path == folder || path.startsWith(folder + u'/');
                }))
                continue;
            const QFileInfo info = it.fileInfo();
            if (info.isSymLink())
                entries.insert(path, "link to " + info.symLinkTarget().toUtf8());
            else if (info.isDir())
                entries.insert(path, "folder");
            else
                entries.insert(path, "file " + readBytes(path));
        }
        return entries;
    }

    QNetworkAccessManager network_;
    UniqueMillis millis_;
    SaveBus bus_;
    Preferences preferences_{home_.path() + u"/config/lumora/lumora.conf"_s};
    QString support_ = home_.appDataPath();
    QString outside_ = home_.makeFolder(u"outside"_s);
};

// How a row or the disk leads out of the library.
struct HostileCase {
    const char* name;
    // Makes the case in a library whose data folder is the argument; the path the row stores.
    std::function<QString(const QString& dataDir, const QString& outside)> make;
};

void PrintTo(const HostileCase& value, std::ostream* out)
{
    *out << value.name;
}

const HostileCase kHostileCases[] = {
    {"an absolute path outside the library",
     [](const QString&, const QString& outside) -> QString {
         return outside + u"/content.md"_s;
     }},
    {"a path climbing out with ../",
     [](const QString& dataDir, const QString& outside) -> QString {
         // From the article's folder back up to the home and into "outside".
         return dataDir + u"/articles/a1/"_s + QDir(dataDir + u"/articles/a1"_s).relativeFilePath(outside) +
                u"/content.md"_s;
     }},
    {"content.md a link to a file outside",
     [](const QString& dataDir, const QString& outside) -> QString {
         makeLink(outside + u"/content.md"_s, dataDir + u"/articles/a1/content.md"_s);
         return dataDir + u"/articles/a1/content.md"_s;
     }},
    {"the article folder a link to a folder outside",
     [](const QString& dataDir, const QString& outside) -> QString {
         makeLink(outside, dataDir + u"/articles/a1"_s);
         return dataDir + u"/articles/a1/content.md"_s;
     }},
    {"the articles folder a link to a folder outside",
     [](const QString& dataDir, const QString& outside) -> QString {
         writeBytes(outside + u"/articles/a1/content.md"_s, readBytes(outside + u"/content.md"_s));
         makeLink(outside + u"/articles"_s, dataDir + u"/articles"_s);
         return dataDir + u"/articles/a1/content.md"_s;
     }},
};

class HostileStoredPaths : public ArticlePathsTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileStoredPaths, AreNeitherReadNorWrittenNorDeletedOutsideTheLibrary)
{
    const auto library = openLibrary(support_ + u"/Lumora"_s);
    // What a stranger's folder holds: a body, and files named like the reader's own.
    writeBytes(outside_ + u"/content.md"_s, "# 外面的文件\n\n" + kSecret.toUtf8() + "\n");
    writeBytes(outside_ + u"/render.html"_s, "precious page");
    writeBytes(outside_ + u"/article-kernel.js"_s, "precious script");
    writeBytes(outside_ + u"/translations.meta.json"_s, "precious meta");
    insertArticle(*library, GetParam().make(library->dataDir, outside_));
    const QMap<QString, QByteArray> before = around(library->dataDir);

    const Article article = *await(library->repository->byId(u"a1"_s));
    try {
        build(*library, article);
        FAIL() << "built a page from a body outside the library";
    } catch (const ArticleContentUnavailable& e) {
        EXPECT_EQ(e.message(), u"找不到这篇文章的正文文件（可能已被移走或删除）。请删除后重新保存这篇文章"_s);
    }
    EXPECT_TRUE(await(library->search->search(kSecret)).isEmpty());
    await(library->bin->purge(u"a1"_s));

    EXPECT_EQ(around(library->dataDir), before);
    EXPECT_EQ(stored(*library, u"a1"_s)->status, -1);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileStoredPaths, testing::ValuesIn(kHostileCases));

TEST_F(ArticlePathsTest, ACopiedLibraryIsReadAndWrittenInItsNewPlace)
{
    const QString oldDataDir = home_.path() + u"/old-home/Lumora"_s;
    QString id;
    {
        const auto old = openLibrary(oldDataDir);
        id = await(old->repository->saveManual(u"慢读"_s, u"# 旧位置\n\n旧位置的正文。\n"_s)).id;
        build(*old, *await(old->repository->byId(id)));
    }
    const QString dataDir = support_ + u"/Lumora"_s;
    copyTree(oldDataDir, dataDir);
    // The copy's body differs, so the page shows which one was read.
    writeBytes(dataDir + u"/articles/"_s + id + u"/content.md"_s, "# 新位置\n\n新位置的正文，含有关键词。\n");
    const QMap<QString, QByteArray> before = around(dataDir);
    const auto library = openLibrary(dataDir);
    const Article article = *await(library->repository->byId(id));
    ASSERT_EQ(article.contentPath, oldDataDir + u"/articles/"_s + id + u"/content.md"_s);

    const PreparedArticlePage page = build(*library, article, 0.3);

    EXPECT_EQ(page.articleFolder, library->folderOf(id));
    EXPECT_EQ(page.renderHtmlPath, library->folderOf(id) + u"/render.html"_s);
    EXPECT_TRUE(page.renderHtmlPath.startsWith(page.readAccessFolder + u'/'));
    const QString html = QString::fromUtf8(readBytes(page.renderHtmlPath));
    EXPECT_TRUE(html.contains(u"新位置的正文"_s));
    EXPECT_FALSE(html.contains(u"旧位置的正文"_s));
    const auto hits = await(library->search->search(u"关键词"_s));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].snippet, u"新位置 新位置的正文，含有关键词。"_s);
    // The next write of the article names its body where it is now.
    await(library->repository->toggleStar(id));
    EXPECT_EQ(stored(*library, id)->contentPath, library->folderOf(id) + u"/content.md"_s);

    EXPECT_EQ(around(dataDir), before);
}

TEST_F(ArticlePathsTest, AFullDiskReusesACurrentPageAndLosesNothing)
{
    const auto library = openLibrary(support_ + u"/Lumora"_s);
    QString markdown;
    while (markdown.size() < 400'000)
        markdown += u"一段足够长的正文，让页面文件比磁盘剩下的地方大。\n\n"_s;
    const Article saved = await(library->repository->saveManual(u"长文"_s, markdown));
    const QString folder = library->folderOf(saved.id);
    const PreparedArticlePage first = build(*library, saved, 0.25);
    const QByteArray page = readBytes(first.renderHtmlPath);
    ASSERT_GT(page.size(), 1'000'000);
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    const QMap<QString, QByteArray> before = around(library->dataDir);

    FileSizeLimit full(512 * 1024);
    // The same inputs again: the page already written is current, and opens.
    const PreparedArticlePage again = build(*library, saved, 0.25);
    EXPECT_EQ(again.renderHtmlPath, first.renderHtmlPath);
    // Another place to open at needs a new page, which does not fit.
    try {
        build(*library, saved, 0.5);
        ADD_FAILURE() << "wrote a page on a full disk";
    } catch (const ArticlePageFailed& e) {
        EXPECT_EQ(e.message(), u"阅读页面无法写入磁盘，可能是磁盘空间已满。请清理磁盘空间后重试"_s);
    }

    EXPECT_EQ(readBytes(first.renderHtmlPath), page);
    EXPECT_EQ(QString::fromUtf8(readBytes(folder + u"/content.md"_s)), markdown);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), files);
    EXPECT_EQ(around(library->dataDir), before);
    EXPECT_EQ(messages("Reader", "error").size(), 1u);
}

} // namespace
