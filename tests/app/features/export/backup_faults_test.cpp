// Backups and restores under the faults of a real machine and of crafted files: libraries whose
// backup outgrows any one buffer, nesting meant to exhaust the stack, archives that inflate without
// end, and a disk that fills in the middle of a restore.

#include "app/features/export/backup_restore/backup_json_stream.h"
#include "app/features/export/backup_restore/import_service.h"
#include "app/features/export/export_service.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/resident_memory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zip.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The bytes of `text` handed out in small pieces, as a file or an archive entry would.
backup_json_stream::ReadChunk piecesOf(const std::string& text)
{
    auto at = std::make_shared<std::size_t>(0);
    return [&text, at](char* buffer, qint64 size) {
        const std::size_t length = std::min<std::size_t>(std::size_t(size) / 3 + 1, text.size() - *at);
        std::memcpy(buffer, text.data() + *at, length);
        *at += length;
        return qint64(length);
    };
}

// `levels` arrays one inside the other around `inner`.
std::string nested(int levels, const std::string& inner = "1")
{
    return std::string(std::size_t(levels), '[') + inner + std::string(std::size_t(levels), ']');
}

// An archive of these entries, deflated, as libzip writes it.
void writeZip(const QString& path, const QList<std::pair<QString, QByteArray>>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << error;
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_GE(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

quint32 littleEndian32(const QByteArray& bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
           quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
}

quint16 littleEndian16(const QByteArray& bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

// The archive at `path` with `entry` claiming, in both of its headers, to inflate to `claimed`.
void makeEntryClaim(const QString& path, const QByteArray& entry, quint32 claimed)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    int patched = 0;
    // Local header: size at 22, name length at 26, name at 30. Central header: 24, 28, 46.
    for (const auto& [signature, sizeAt, nameLengthAt, nameAt] :
         {std::tuple{QByteArray("PK\x03\x04", 4), 22, 26, 30},
          std::tuple{QByteArray("PK\x01\x02", 4), 24, 28, 46}}) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            if (bytes.mid(at + nameAt, littleEndian16(bytes, at + nameLengthAt)) != entry)
                continue;
            for (int i = 0; i < 4; ++i)
                bytes[at + sizeAt + i] = char((claimed >> (8 * i)) & 0xFF);
            ++patched;
            EXPECT_EQ(littleEndian32(bytes, at + sizeAt), claimed);
        }
    }
    ASSERT_EQ(patched, 2);
    file.seek(0);
    file.write(bytes);
}

QString userMessage(const std::function<void()>& work)
{
    try {
        work();
    } catch (const UserFacingError& error) {
        return error.message();
    }
    ADD_FAILURE() << "no UserFacingError";
    return {};
}

TEST(BackupJsonStream, HandsOverEachListedElementAloneAndKeepsTheRest)
{
    Json document{
        {"version", 2}, {"app", "a"}, {"articles", Json::array()}, {"collections", {{{"id", "c"}}}}};
    for (int i = 0; i < 600; ++i)
        document["articles"].push_back(Json{
            {"id", "a" + std::to_string(i)}, {"content", std::string(2000, 'x')}, {"tags", {1, {2, 3}}}});
    document["after"] = Json{{"articles", {1, 2}}};
    const std::string text = document.dump(2);
    ASSERT_GT(text.size(), std::size_t(1) << 20);

    // A cap far below the document's size: only an element at a time counts.
    std::vector<Json> articles;
    const Json top = backup_json_stream::read(piecesOf(text),
                                              {{"articles",
                                                [&articles](Json&& element) {
                                                    articles.push_back(std::move(element));
                                                }}},
                                              16 * 1024);
    EXPECT_EQ(Json(articles), document["articles"]);
    Json rest = document;
    rest["articles"] = Json::array();
    EXPECT_EQ(top, rest);

    // One element past the cap is refused, naming the cap.
    EXPECT_EQ(userMessage([&] { backup_json_stream::read(piecesOf(text), {}, 1 << 20); }),
              u"备份中有一篇文章的数据超过 1 MB 上限，无法导入"_s);
}

TEST(BackupJsonStream, RefusesNestingPastItsDepthWhereverItSits)
{
    const int deep = backup_json_stream::kMaxDepth + 1;
    const std::string tooDeep[] = {
        nested(deep),
        R"({"articles": [)" + nested(deep - 2) + "]}",
        R"({"articles": [{"highlights": [{"aiThreads": [{"messages": )" + nested(400'000) + "}]}]}]}",
        R"({"other": {"a": )" + nested(deep) + "}}",
    };
    for (const std::string& text : tooDeep) {
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_EQ(userMessage([&] {
                      backup_json_stream::read(piecesOf(text),
                                               {{"articles",
                                                 [](Json&&) {
                                                 }}},
                                               1 << 30);
                  }),
                  u"备份文件的嵌套层级超过 64 层，无法导入"_s);
    }
    // At the limit itself it reads.
    const std::string deepest = nested(backup_json_stream::kMaxDepth);
    EXPECT_EQ(backup_json_stream::read(piecesOf(deepest), {}, 1 << 20), Json::parse(deepest));
    // Broken JSON is still a parse error.
    EXPECT_THROW(backup_json_stream::read(piecesOf(R"({"articles": [1,)"), {}, 1 << 20), Json::parse_error);
}

class BackupFaultsTest : public RepositoryTest {
protected:
    // `count` articles with a body of about `bodyBytes` each, one of them with an image.
    void fillLibrary(int count, int bodyBytes)
    {
        QList<ImportedArticle> batch;
        for (int i = 0; i < count; ++i) {
            QString body = u"# 第 %1 篇\n\n"_s.arg(i);
            while (body.size() < bodyBytes)
                body += u"这一段正文用来把备份撑大。"_s;
            ImportedArticle article;
            article.title = u"文章 %1"_s.arg(i);
            // Long addresses make rows that fill database pages.
            article.url = u"https://example.com/%1/"_s.arg(i) + QString(1500, u'x');
            article.savedAt = clock_.now().addSecs(i);
            article.markdown = body;
            if (i == 0)
                article.images.insert(u"图.png"_s, "png");
            batch.append(std::move(article));
        }
        for (const ImportedSaveOutcome& outcome : await(repository_.saveImportedBatch(batch)))
            ASSERT_FALSE(outcome.failure);
    }

    // Every article's id and body, by id.
    QMap<QString, QByteArray> bodies()
    {
        QMap<QString, QByteArray> found;
        for (const SqlRow& row : await(database_->query(u"SELECT id FROM articles WHERE is_removed = 0"_s))) {
            const QString id = row.text(u"id"_s);
            QFile file(dataDir_ + u"/articles/"_s + id + u"/content.md"_s);
            found.insert(id, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return found;
    }

    // The library as new: no rows, no folders.
    void wipeLibrary()
    {
        await(database_->execute(u"DELETE FROM articles"_s));
        QDir(dataDir_ + u"/articles"_s).removeRecursively();
    }

    ImportResult restore(const QString& path, ImportLimits limits = {})
    {
        ImportService service(repository_, *database_, preferences_, clock_, limits);
        return await(service.execute(await(service.analyze(path))));
    }

    QString analyzeFailure(const QString& path, ImportLimits limits = {})
    {
        ImportService service(repository_, *database_, preferences_, clock_, limits);
        return userMessage([&] { await(service.analyze(path)); });
    }

    ExportService exports_{repository_, *database_, preferences_, clock_};
};

TEST_F(BackupFaultsTest, ABackupLargerThanAnyOneBufferRestoresWhole)
{
    constexpr int count = 120;
    fillLibrary(count, 6000);
    const QMap<QString, QByteArray> original = bodies();
    ASSERT_EQ(original.size(), count);
    // Each file the app writes is many times the cap; one article is well under it.
    const ImportLimits limits{.maxTextEntryBytes = 64 * 1024, .maxArticleDataBytes = 64 * 1024};
    const QString json = await(exports_.exportStructuredJsonFile());
    const QString zip = await(exports_.exportFullArchiveZip());
    ASSERT_GT(QFileInfo(json).size(), 10 * limits.maxTextEntryBytes);

    for (const QString& file : {json, zip}) {
        SCOPED_TRACE(file.toStdString());
        wipeLibrary();
        const ImportResult result = restore(file, limits);
        EXPECT_EQ((std::tuple{result.added, result.failed}), (std::tuple{count, 0}));
        EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(u'\n').toStdString();
        EXPECT_EQ(bodies(), original);
    }
}

TEST_F(BackupFaultsTest, DeeplyNestedBackupsAreRefusedWithoutACrash)
{
    // About 2 MB of nesting inside an AI thread, where the reader once dumped it recursively.
    std::string text =
        Json{{"version", 2}, {"articles", {{{"id", "a1"}, {"highlights", {{{"id", "h"}}}}}}}}.dump();
    const std::string marker = R"({"id":"h"})";
    text.replace(text.find(marker), marker.size(),
                 R"({"id":"h","aiThreads":[{"messages":)" + nested(1'000'000) + "}]}");
    const QString path = home_.path() + u"/deep.json"_s;
    writeFile(path, QByteArray::fromStdString(text));

    EXPECT_EQ(analyzeFailure(path), u"备份文件的嵌套层级超过 64 层，无法导入"_s);
    EXPECT_TRUE(bodies().isEmpty());
}

TEST_F(BackupFaultsTest, AnArchiveWhoseBodiesInflatePastTheTotalCapIsRefusedBeforeReading)
{
    fillLibrary(100, 6000);
    const QString zip = await(exports_.exportFullArchiveZip());
    wipeLibrary();

    // Together the bodies claim about 100 × 18 KB; each one alone is allowed.
    EXPECT_EQ(analyzeFailure(zip, {.maxTotalTextBytes = qint64(1) << 20}),
              u"备份中的正文合计超过 1 MB 上限，无法导入"_s);
    ImportService roomy(repository_, *database_, preferences_, clock_,
                        {.maxTotalTextBytes = qint64(4) << 20});
    const ImportPreview preview = await(roomy.analyze(zip));
    EXPECT_EQ(preview.willAdd(), 100);
}

TEST_F(BackupFaultsTest, ASmallArchiveThatWouldInflatePastACapIsRefusedAtOnceNamingTheCap)
{
    const QByteArray metadata = R"({"version": 2, "articles": [{"id": "a1", "title": "炸弹"}]})";
    // 40 MB of zeros deflate to some 40 KB.
    const QByteArray zeros(qsizetype(40) << 20, '\0');
    const QString path = home_.path() + u"/bomb.zip"_s;
    writeZip(path, {{u"metadata.json"_s, metadata}, {u"articles/article_a1/content.md"_s, zeros}});
    ASSERT_LT(QFileInfo(path).size(), 1 << 20);
    QString refused;
    std::optional<qint64> growth = residentGrowthDuring([&] { refused = analyzeFailure(path); });
    EXPECT_EQ(refused, u"备份中有一篇正文解压后超过 32 MB 上限，无法导入"_s);
    if (growth) {
        EXPECT_LT(*growth, qint64(16) << 20) << "nothing of it was inflated";
    }

    // One picture past its cap fails its own article only, before any of it is inflated.
    const QByteArray two = R"({"version": 2, "articles": [{"id": "a1", "title": "炸弹"},
        {"id": "a2", "title": "好文", "content": "好文的正文"}]})";
    writeZip(path, {{u"metadata.json"_s, two}, {u"articles/article_a1/images/big.png"_s, zeros}});
    ImportResult result;
    growth = residentGrowthDuring([&] { result = restore(path); });
    EXPECT_EQ((std::tuple{result.added, result.failed}), (std::tuple{1, 1}));
    EXPECT_EQ(result.errors, QStringList{u"《炸弹》恢复失败：图片 big.png 解压后超过 32 MB 上限"_s});
    if (growth) {
        EXPECT_LT(*growth, qint64(16) << 20) << "nothing of it was inflated";
    }
    EXPECT_FALSE(QFileInfo::exists(dataDir_ + u"/articles/a1/images/big.png"_s));
    wipeLibrary();

    // Pictures each under the cap that together pass the total.
    const QByteArray picture(qsizetype(3) << 20, '\0');
    writeZip(path, {{u"metadata.json"_s, metadata},
                    {u"articles/article_a1/images/1.png"_s, picture},
                    {u"articles/article_a1/images/2.png"_s, picture}});
    EXPECT_EQ(analyzeFailure(path, {.maxTotalImageBytes = qint64(5) << 20}),
              u"备份中的图片合计超过 5 MB 上限，无法导入"_s);
    EXPECT_TRUE(bodies().isEmpty());
}

TEST_F(BackupFaultsTest, AnEntryThatInflatesPastWhatItClaimsFailsOnlyItsArticle)
{
    const QByteArray metadata = R"({"version": 2, "articles": [
        {"id": "a1", "title": "炸弹", "hasLocalContent": true},
        {"id": "a2", "title": "好文", "content": "好文的正文"}]})";
    const QString path = home_.path() + u"/lying.zip"_s;
    writeZip(path, {{u"metadata.json"_s, metadata},
                    {u"articles/article_a1/content.md"_s, QByteArray(qsizetype(40) << 20, 'x')}});
    makeEntryClaim(path, "articles/article_a1/content.md", 1000);

    ImportResult result;
    const std::optional<qint64> growth = residentGrowthDuring([&] { result = restore(path); });
    EXPECT_EQ((std::tuple{result.added, result.failed}), (std::tuple{1, 1}));
    ASSERT_EQ(result.errors.size(), 1);
    EXPECT_TRUE(result.errors.front().startsWith(u"《炸弹》恢复失败："_s))
        << result.errors.front().toStdString();
    if (growth) {
        EXPECT_LT(*growth, qint64(16) << 20) << "it was read no further than its claim";
    }
    const QMap<QString, QByteArray> restored = bodies();
    EXPECT_EQ(restored.keys(), QStringList{u"a2"_s});
    EXPECT_EQ(restored.value(u"a2"_s), "好文的正文");
}

TEST_F(BackupFaultsTest, AFullDiskFailsWholeBatchesAndARerunRestoresThem)
{
    // Three articles to a commit.
    constexpr int count = 300;
    fillLibrary(count, 200);
    const QMap<QString, QByteArray> original = bodies();
    const QString json = await(exports_.exportStructuredJsonFile());
    wipeLibrary();
    await(database_->execute(u"VACUUM"_s));

    // The database may grow by some pages only: a batch fails in its middle, with a real SQLITE_FULL.
    const qint64 pages = await(database_->query(u"PRAGMA page_count"_s)).front().integer(u"page_count"_s);
    await(database_->execute(u"PRAGMA max_page_count = %1"_s.arg(pages + 60)));
    const ImportResult full = restore(json);
    EXPECT_GT(full.added, 0);
    EXPECT_GT(full.failed, 0);
    EXPECT_EQ(full.added + full.failed, count);
    ASSERT_FALSE(full.errors.isEmpty());
    EXPECT_TRUE(full.errors.front().endsWith(u"恢复失败：磁盘空间不足，数据未能写入"_s))
        << full.errors.front().toStdString();
    // What is reported added is exactly what is in, each with its body; nothing else is.
    const QMap<QString, QByteArray> restored = bodies();
    EXPECT_EQ(restored.size(), full.added);
    for (auto it = restored.cbegin(); it != restored.cend(); ++it)
        EXPECT_EQ(it.value(), original.value(it.key())) << it.key().toStdString();

    // With room again the failed ones come back; none is skipped as if it were in.
    await(database_->execute(u"PRAGMA max_page_count = 1073741823"_s));
    const ImportResult again = restore(json);
    EXPECT_EQ((std::tuple{again.added, again.skipped, again.failed}),
              (std::tuple{full.failed, full.added, 0}));
    EXPECT_EQ(bodies(), original);
}

} // namespace
