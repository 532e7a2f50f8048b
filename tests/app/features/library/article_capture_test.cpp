/*
 * Checks how an article gets its body: by completing a saved link from a captured page, by
 * editing, by a manual save and by an import. Each test calls the repository, then compares up to
 * three traces of the call: the database row, the files in the article's folder and the logged
 * behaviour events. Remote images come from a fake image source that a test fills first, and a URL
 * it was not given counts as a failed download. Expected revisions and content versions count up
 * from the values the inserted row starts with.
 */
#include "app/core/database/iso_time.h"
#include "app/features/library/excerpt.h"
#include "tests/app/features/library/save_test_support.h"
#include "tests/support/qt_printers.h"
#include "tests/support/time_zone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using testing::ElementsAre;

namespace {

// Adds to the save fixture a known starting row and direct access to the article folder, so a test
// can set up a state that earlier saves would have left behind.
class CaptureAndEditTest : public SaveTest {
protected:
    // A live row; a bare link (no body) unless `contentPath` is given.
    ArticleRow insertRow(const QString& id, const QString& url,
                         std::optional<QString> contentPath = std::nullopt)
    {
        ArticleRow row;
        row.id = id;
        row.url = url;
        row.title = u"旧标题"_s;
        // The source follows the body: a row without a content path is marked as a link, which is
        // the state a capture may complete.
        row.source = contentPath ? u"generic"_s : u"link"_s;
        row.contentPath = contentPath;
        row.excerpt = u"正文抓取失败，点开手动补"_s;
        row.savedAt = 1'700'000'000'000;
        row.syncStatus = u"synced"_s;
        // Baseline for the assertions below: one successful write gives revision 5 and one edit
        // gives content version 7. Changing these numbers breaks the literals in several tests.
        row.revision = 4;
        row.updatedAt = u"2025-12-01T08:00:00.000"_s;
        row.contentVersion = 6;
        row.localContentVersion = 6;
        row.contentSynced = true;
        await(database_->insert(database_->articles(), row));
        return row;
    }
    // Writes a file into the article's folder.
    void putFile(const QString& id, const QString& relative, const QByteArray& bytes)
    {
        const QString path = articleFolder(id) + u'/' + relative;
        // Opening a file for writing does not create its parent directories, so they are made
        // first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A fatal assertion in a helper returns from the helper alone; the calling test is marked
        // failed but runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList imageFiles(const QString& id) const
    {
        // Sorted by name, so results compare directly with literal lists whatever order the file
        // system gives.
        return QDir(articleFolder(id) + u"/images"_s).entryList(QDir::Files, QDir::Name);
    }
    // The query has no filter, so removed rows count too and zero means that nothing was inserted
    // at all.
    int rowCount() { return static_cast<int>(await(database_->query(u"SELECT id FROM articles"_s)).size()); }
};

TEST_F(CaptureAndEditTest, ACaptureCompletesABareLink)
{
    insertRow(u"1"_s, u"https://www.zhihu.com/question/9"_s);
    // Occupies number 01, so the image fetched below has to be stored as 02.
    putFile(u"1"_s, u"images/01.png"_s, pngBytes()); // left by an earlier attempt
    images_.put("pic", {200, jpegBytes(), "image/jpeg", 0ms});
    const QString markdown = u"# 回答\n\n![](%1)\n正文"_s.arg(images_.url("pic"));

    // The blank title makes the repository fall back to the host of the stored URL, and the padded
    // date is stored trimmed. The last argument, false, asks for completion and not for replacing
    // an existing body.
    const auto completed = await(repository_->completeFromCapture(
        u"1"_s, CapturedPage{u"  "_s, u"答主"_s, u" 2025-05-05 "_s, markdown}, false));

    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(completed->title, u"www.zhihu.com"_s);
    EXPECT_EQ(completed->author, u"答主"_s);
    EXPECT_EQ(completed->source, ArticleSource::Zhihu);
    EXPECT_EQ(completed->publishedAt, u"2025-05-05"_s);
    EXPECT_EQ(completed->imageStatus, ImageStatus::Local);
    // The cover is the file that already lay in the folder, although the body links to 02.jpg.
    EXPECT_EQ(completed->coverImage, articleFolder(u"1"_s) + u"/images/01.png"_s);
    EXPECT_EQ(completed->excerpt, u"回答 正文"_s);
    EXPECT_EQ(completed->revision, 5);
    // The remote address in the Markdown is replaced by a path relative to the article folder; the
    // rest of the text stays as captured.
    EXPECT_EQ(fileText(*completed->contentPath), u"# 回答\n\n![](images/02.jpg)\n正文"_s);
    EXPECT_EQ(imageFiles(u"1"_s), (QStringList{u"01.png"_s, u"02.jpg"_s}));
    // The completion of a bare link reports its end to the library's save progress.
    EXPECT_THAT(recorder_.phases(), ElementsAre(SavePhase::Done));
    EXPECT_EQ(recorder_.events()[0].article, completed);
    EXPECT_EQ(behaviors("article_capture_completed").back()["output"],
              (Json{{"title", "www.zhihu.com"}, {"imageStatus", 1}}));
}

// Each call fails for a different reason: a body exists and replacing was not asked for, the
// captured text is only white space, the row has no URL, or there is no such row. None of these is
// an error, so the result is empty and nothing is thrown.
TEST_F(CaptureAndEditTest, ACaptureWithNothingToDoGivesNothing)
{
    insertRow(u"bare"_s, u"https://example.com/bare"_s);
    insertRow(u"body"_s, u"https://example.com/body"_s, dataDir_ + u"/articles/body/content.md"_s);
    insertRow(u"nourl"_s, QString());
    const CapturedPage page{u"标题"_s, u""_s, u""_s, u"正文"_s};
    const CapturedPage blank{u"标题"_s, u""_s, u""_s, u" \n\t "_s};

    EXPECT_EQ(await(repository_->completeFromCapture(u"body"_s, page, false)), std::nullopt);
    EXPECT_EQ(await(repository_->completeFromCapture(u"bare"_s, blank, true)), std::nullopt);
    EXPECT_EQ(await(repository_->completeFromCapture(u"nourl"_s, page, false)), std::nullopt);
    EXPECT_EQ(await(repository_->completeFromCapture(u"missing"_s, page, true)), std::nullopt);

    // Still the inserted revision, so the refused captures did not touch the rows.
    EXPECT_EQ(stored(u"body"_s)->revision, 4);
    EXPECT_EQ(stored(u"bare"_s)->revision, 4);
    EXPECT_FALSE(QFileInfo::exists(articleFolder(u"body"_s)));
    recorder_.receivePushed();
    EXPECT_TRUE(recorder_.events().empty());
}

// With replacing allowed on an article that has a body, the capture acts as an edit: the page's
// title, author and date are ignored, the event logged is that of an edit, and no save progress is
// reported.
TEST_F(CaptureAndEditTest, AReplacingCaptureEditsTheBodyOnly)
{
    insertRow(u"1"_s, u"https://example.com/a"_s, dataDir_ + u"/articles/1/content.md"_s);

    const auto updated = await(repository_->completeFromCapture(
        u"1"_s, CapturedPage{u"新标题"_s, u"作者"_s, u"2020"_s, u"新的正文"_s}, true));

    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(updated->title, u"旧标题"_s);
    EXPECT_EQ(updated->author, QString());
    EXPECT_EQ(updated->publishedAt, std::nullopt);
    EXPECT_EQ(fileText(articleFolder(u"1"_s) + u"/content.md"_s), u"新的正文"_s);
    EXPECT_EQ(behaviors("article_content_edited").size(), 1u);
    recorder_.receivePushed();
    EXPECT_TRUE(recorder_.events().empty());
}

TEST_F(CaptureAndEditTest, AnEditRewritesTheBodyRaisesTheContentVersionAndKeepsTheCover)
{
    // Set before the clock, because the date and time below are local; a fixed zone makes the
    // expected offset +00:00 on any machine.
    TimeZone zone("UTC0");
    const ArticleRow before =
        insertRow(u"1"_s, u"https://example.com/a"_s, dataDir_ + u"/articles/1/content.md"_s);
    putFile(u"1"_s, u"images/01.jpg"_s, jpegBytes());
    putFile(u"1"_s, u"images/notes.txt"_s, "x");
    images_.put("new", {200, pngBytes(), "image/png", 0ms});
    clock_.set(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8)));

    // The cases run in order on one row, so each starts from the title, files and versions the
    // previous one left.
    struct Case {
        QString markdown;
        std::optional<QString> title;
        ImageStatus status;
        QString expectedTitle;
        bool titleLogged;
    };
    // First, a title that equals the stored one once trimmed is no change and is not logged.
    // Second, one image cannot be fetched, which gives a partial status, and the title really
    // changes. Third, a blank title keeps the one set by the second case, and text without images
    // gives the status None.
    const std::vector<Case> cases{
        {u"![](images/01.jpg) 保留本地图 ![](%1)"_s.arg(images_.url("new")), u"  旧标题 "_s,
         ImageStatus::Local, u"旧标题"_s, false},
        {u"**仍有** ![](%1)"_s.arg(images_.url("gone")), u"新标题"_s, ImageStatus::Partial, u"新标题"_s,
         true},
        {u"纯文字"_s, u"  "_s, ImageStatus::None, u"新标题"_s, false},
    };
    // Running expectations, raised once per case: the content version goes from 6 to 9 and the
    // revision from 4 to 7.
    qint64 version = before.contentVersion;
    qint64 revision = before.revision;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown.toStdString());
        const auto updated = await(repository_->updateContent(u"1"_s, c.markdown, c.title));
        ASSERT_TRUE(updated.has_value());
        const auto row = stored(u"1"_s);
        EXPECT_EQ(updated->title, c.expectedTitle);
        EXPECT_EQ(updated->imageStatus, c.status);
        // The excerpt is compared with one made from the file on disk, so it must match the text
        // after its image links were rewritten.
        EXPECT_EQ(updated->excerpt,
                  excerptOf(fileText(articleFolder(u"1"_s) + u"/content.md"_s).value_or(QString())));
        EXPECT_EQ(row->contentVersion, ++version);
        // Relies on the line above having raised the expected version already; both versions must
        // move together.
        EXPECT_EQ(row->localContentVersion, version);
        EXPECT_EQ(row->revision, ++revision);
        EXPECT_FALSE(row->contentSynced);
        EXPECT_EQ(row->syncStatus, u"pending"_s);
        EXPECT_EQ(row->updatedAt, u"2026-03-04T05:06:07.008+00:00"_s);
        EXPECT_EQ(row->coverImage, before.coverImage);
        const Json event = behaviors("article_content_edited").back();
        EXPECT_EQ(event["input"].contains("title"), c.titleLogged);
        EXPECT_EQ(event["output"]["imageStatus"], static_cast<int>(c.status));
    }
    EXPECT_EQ(fileText(articleFolder(u"1"_s) + u"/content.md"_s), u"纯文字"_s);
    // The new image took the first free number.
    EXPECT_EQ(imageFiles(u"1"_s), (QStringList{u"01.jpg"_s, u"02.png"_s, u"notes.txt"_s}));
    const auto events = behaviors("article_content_edited");
    EXPECT_EQ(events[0]["input"], (Json{{"id", "1"}}));
    // The logged length is that of the rewritten text, with images/02.png in place of the remote
    // address.
    EXPECT_EQ(events[0]["output"],
              (Json{{"chars", u"![](images/01.jpg) 保留本地图 ![](images/02.png)"_s.size()},
                    {"imageStatus", 1},
                    {"existingLocalImages", 2}}));
    EXPECT_EQ(events[1]["input"], (Json{{"id", "1"}, {"title", "新标题"}}));
}

TEST_F(CaptureAndEditTest, AnEditOfAMissingOrBinnedArticleGivesNothing)
{
    EXPECT_EQ(await(repository_->updateContent(u"missing"_s, u"正文"_s)), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(articleFolder(u"missing"_s)));

    insertRow(u"binned"_s, u"https://example.com/b"_s);
    await(repository_->deleteArticle(u"binned"_s));
    EXPECT_EQ(await(repository_->updateContent(u"binned"_s, u"正文"_s)), std::nullopt);
    // The deletion and the refused edit together raise the version by one, from 6 to 7.
    EXPECT_EQ(stored(u"binned"_s)->contentVersion, 7);
}

TEST_F(CaptureAndEditTest, PathsFromOutsideNeverLeaveTheArticleFolder)
{
    // An id that arrived from elsewhere and cannot name a folder.
    insertRow(u"../../escape"_s, u"https://example.com/x"_s);
    // Joined to the articles path, this id would climb two levels up, so it is refused as an
    // invalid argument before anything is written.
    EXPECT_THROW(await(repository_->updateContent(u"../../escape"_s, u"正文"_s)), std::invalid_argument);
    EXPECT_FALSE(QFileInfo::exists(home_.path() + u"/escape"_s));

    // An article folder that is a link to somewhere else.
    const QString outside = home_.makeFolder(u"outside"_s);
    QDir().mkpath(dataDir_ + u"/articles"_s);
    ASSERT_TRUE(QFile::link(outside, articleFolder(u"2"_s)));
    insertRow(u"2"_s, u"https://example.com/y"_s, articleFolder(u"2"_s) + u"/content.md"_s);
    // The id itself is fine here; it is the state on disk that is refused, hence the different
    // exception type. The row must stay unchanged as well.
    EXPECT_THROW(await(repository_->updateContent(u"2"_s, u"正文"_s)), std::runtime_error);
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_EQ(stored(u"2"_s)->revision, 4);
}

TEST_F(CaptureAndEditTest, AManualSaveStoresTheTextAsGiven)
{
    images_.put("pic", {200, jpegBytes(), "image/jpeg", 0ms});
    const QString markdown = u"## 手写\n![](%1)"_s.arg(images_.url("pic"));

    const Article article = await(repository_->saveManual(u"   "_s, markdown));

    EXPECT_EQ(article.title, u"未命名文章"_s);
    EXPECT_EQ(article.url, QString());
    EXPECT_EQ(article.source, ArticleSource::Manual);
    EXPECT_EQ(article.imageStatus, ImageStatus::None);
    EXPECT_EQ(article.excerpt, u"手写"_s);
    EXPECT_EQ(fileText(*article.contentPath), markdown);
    // Unlike a capture or an edit, a manual save fetches no images: the remote link stays in the
    // text and the image status is None.
    EXPECT_TRUE(images_.requests().empty());
    Article readBack = Article::fromRow(*stored(article.id));
    EXPECT_EQ(readBack.updatedAt, isoOffsetText(article.savedAt));
    // The returned article does not carry the update time that the row has, so it is checked
    // separately and cleared before the two are compared as a whole.
    readBack.updatedAt.clear();
    EXPECT_EQ(readBack, article);
    const Json event = behaviors("article_saved").back();
    EXPECT_EQ(event["input"], (Json{{"source", "manual"}, {"title", "未命名文章"}}));
    EXPECT_EQ(event["output"], (Json{{"id", article.id.toStdString()}}));
    recorder_.receivePushed();
    EXPECT_TRUE(recorder_.events().empty());
}

TEST_F(CaptureAndEditTest, AnImportedArticleKeepsItsImagesAndTakesTheFirstAsCover)
{
    const QDateTime planned(QDate(2021, 6, 1), QTime(8, 30));
    // The title, URL and author are padded to show trimming, and the URL also loses its scene
    // parameter. The second image has a path, of which only the last part, a.jpg, becomes the file
    // name.
    ImportedArticle imported{u"  导入的文章 "_s,
                             u" https://mp.weixin.qq.com/s?src=3&scene=1 "_s,
                             u" 作者丙 "_s,
                             ArticleSource::Wechat,
                             planned,
                             ImageStatus::Local,
                             u"![](images/b.png)\n![](images/a.jpg)\n导入正文"_s,
                             {{u"b.png"_s, pngBytes()}, {u"sub/dir/a.jpg"_s, jpegBytes()}}};

    const Article article = await(repository_->saveImported(imported));

    EXPECT_EQ(article.title, u"导入的文章"_s);
    EXPECT_EQ(article.url, u"https://mp.weixin.qq.com/s?src=3"_s);
    EXPECT_EQ(article.author, u"作者丙"_s);
    EXPECT_EQ(article.savedAt, planned);
    EXPECT_EQ(article.imageStatus, ImageStatus::Local);
    EXPECT_EQ(article.excerpt, u"导入正文"_s);
    EXPECT_EQ(imageFiles(article.id), (QStringList{u"a.jpg"_s, u"b.png"_s}));
    // First means first in the import's list: b.png is the cover although a.jpg sorts before it.
    EXPECT_EQ(article.coverImage, articleFolder(article.id) + u"/images/b.png"_s);
    EXPECT_EQ(fileText(*article.contentPath), imported.markdown);
    EXPECT_EQ(stored(article.id)->savedAt, planned.toMSecsSinceEpoch());
    const Json event = behaviors("article_import_saved").back();
    EXPECT_EQ(event["input"], (Json{{"source", "wechat"}, {"title", "导入的文章"}}));
    EXPECT_EQ(event["output"], (Json{{"id", article.id.toStdString()}, {"imageStatus", 1}, {"images", 2}}));

    // Without a URL the article has none.
    imported.url = u"  "_s;
    // The Markdown still links to images, but none are handed over, so there is no cover and no
    // images folder is made.
    imported.images.clear();
    const Article plain = await(repository_->saveImported(imported));
    EXPECT_EQ(plain.url, QString());
    EXPECT_EQ(plain.coverImage, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(articleFolder(plain.id) + u"/images"_s));
}

TEST_F(CaptureAndEditTest, AnImportThatFailsBeforeItsInsertRemovesItsFolder)
{
    ImportedArticle imported;
    imported.title = u"坏图片名"_s;
    imported.savedAt = clock_.now();
    imported.markdown = u"正文"_s;
    // The first image is acceptable and the second has no usable file name, so the import can fail
    // with part of its files already written. The folder must then go too.
    imported.images = {{u"01.png"_s, pngBytes()}, {u"x/.."_s, jpegBytes()}};

    EXPECT_THROW(await(repository_->saveImported(imported)), std::invalid_argument);

    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(QDir(dataDir_ + u"/articles"_s).isEmpty());
    EXPECT_TRUE(behaviors("article_import_saved").empty());
}

} // namespace
