/*
 * Tests two repairs of older libraries. The source backfill corrects articles stored as generic
 * whose address belongs to a known site, and a preference flag limits it to one run. The image
 * relocation moves pictures from the old documents folder into the current data folder, first as a
 * plain function on two directories and then through the repository, which also updates the rows.
 * It keeps no flag: a second run finds nothing left that it may move. Changed rows are marked
 * pending, and listeners hear of a whole repair once.
 */
#include "account/src/utils/preferences.h"
#include "app/features/library/legacy_image_relocator.h"
#include "tests/app/features/library/repository_fixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Creates the parent folders as needed. The helper has to return void for ASSERT_TRUE, which on
// failure leaves only this function and not the calling test.
void writeFile(const QString& path, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A missing file gives empty bytes, so comparing with the expected content also checks that the
// file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SourceBackfillTest : public RepositoryTest {
protected:
    // Changes only the address and relies on the row builders for the source, so both kinds of row
    // start out as generic.
    ArticleRow generic(const QString& id, const QString& url, bool removed = false)
    {
        ArticleRow row = removed ? tombstoneRow(id) : liveRow(id);
        row.url = url;
        return row;
    }
};

TEST_F(SourceBackfillTest, ChangesOnlyGenericRowsWithAKnownHost)
{
    insert(generic(u"1"_s, u"https://mp.weixin.qq.com/s/abc"_s));
    insert(generic(u"2"_s, u"https://www.zhihu.com/question/1"_s, /*removed=*/true));
    insert(generic(u"3"_s, u"https://example.com/post"_s));
    insert(generic(u"4"_s, QString()));
    // Has a known host but a source other than generic, which the backfill must respect.
    ArticleRow manual = generic(u"5"_s, u"https://mp.weixin.qq.com/s/def"_s);
    manual.source = u"manual"_s;
    insert(manual);
    int announced = 0;
    repository_.store().addChangeListener([&] { ++announced; });

    runTask(repository_.backfillSources(&preferences_));

    const std::optional<ArticleRow> wechat = stored(u"1"_s);
    EXPECT_EQ(wechat->source, u"wechat"_s);
    EXPECT_EQ(wechat->revision, 4);
    EXPECT_EQ(wechat->syncStatus, u"pending"_s);
    EXPECT_EQ(wechat->updatedAt, nowIso());
    EXPECT_EQ(stored(u"2"_s)->source, u"zhihu"_s) << "tombstones are repaired too";
    for (const QString& id : {u"3"_s, u"4"_s})
        EXPECT_EQ(stored(id), generic(id, stored(id)->url)) << id.toStdString();
    EXPECT_EQ(stored(u"5"_s)->source, u"manual"_s);
    // Two rows changed, yet there is one announcement for the batch.
    EXPECT_EQ(announced, 1);
    const auto events = behaviors("article_source_backfill");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["output"]["count"], 2);
    EXPECT_EQ(preferences_.getBool(u"article_source_backfill_done"_s), true);
}

TEST_F(SourceBackfillTest, RunsOnceEvenWhenNothingChanged)
{
    insert(generic(u"1"_s, u"https://example.com/post"_s));
    runTask(repository_.backfillSources(&preferences_));
    // The flag records that the pass ran, not that it changed something; without changes no event
    // is logged.
    EXPECT_EQ(preferences_.getBool(u"article_source_backfill_done"_s), true);
    EXPECT_TRUE(behaviors("article_source_backfill").empty());

    insert(generic(u"2"_s, u"https://mp.weixin.qq.com/s/abc"_s));
    runTask(repository_.backfillSources(&preferences_));
    // This address would have been recognized in the first pass. The row stays generic because the
    // flag stops the second pass before it looks.
    EXPECT_EQ(stored(u"2"_s)->source, u"generic"_s);
}

class LegacyImagesTest : public RepositoryTest {
protected:
    QString legacyImages(const QString& id) const
    {
        return legacyRoot_ + u"/articles/"_s + id + u"/images"_s;
    }
    QString currentDir(const QString& id) const { return dataDir_ + u"/articles/"_s + id; }
    // Gives the article a folder in the current library; without one its old images are left where
    // they are.
    void makeCurrentArticle(const QString& id) { writeFile(currentDir(id) + u"/content.md"_s, "# t"); }

    QString legacyRoot_ = home_.makeFolder(u"documents"_s);
};

TEST_F(LegacyImagesTest, MovesIntoExistingArticlesAndLeavesTakenNamesBehind)
{
    makeCurrentArticle(u"100"_s);
    writeFile(legacyImages(u"100"_s) + u"/1.jpg"_s, "old-1");
    writeFile(legacyImages(u"100"_s) + u"/2.jpg"_s, "old-2");
    writeFile(currentDir(u"100"_s) + u"/images/2.jpg"_s, "current-2");
    makeCurrentArticle(u"200"_s);
    writeFile(legacyImages(u"200"_s) + u"/a.png"_s);
    writeFile(legacyImages(u"300"_s) + u"/b.png"_s); // not in the current library

    const LegacyImageRelocation result = relocateLegacyImageDirs(dataDir_, legacyRoot_);

    // The count of 2 stands for 1.jpg and a.png. Article 100 is listed although one of its files
    // stayed behind.
    EXPECT_EQ(result, (LegacyImageRelocation{{u"100"_s, u"200"_s}, 2}));
    EXPECT_EQ(readFile(currentDir(u"100"_s) + u"/images/1.jpg"_s), "old-1");
    // A name already in use is never overwritten: the current file keeps its content and the old
    // one stays in the old folder, so nothing is lost.
    EXPECT_EQ(readFile(currentDir(u"100"_s) + u"/images/2.jpg"_s), "current-2");
    EXPECT_EQ(readFile(legacyImages(u"100"_s) + u"/2.jpg"_s), "old-2");
    EXPECT_TRUE(QFileInfo::exists(currentDir(u"200"_s) + u"/images/a.png"_s));
    EXPECT_FALSE(QFileInfo::exists(legacyImages(u"200"_s)));
    EXPECT_TRUE(QFileInfo::exists(legacyRoot_ + u"/articles/200"_s)) << "only the images folder goes";
    EXPECT_TRUE(QFileInfo::exists(legacyImages(u"300"_s) + u"/b.png"_s));
    EXPECT_FALSE(QFileInfo::exists(currentDir(u"300"_s)));

    // What remains is a taken name and an article without a current folder, so a repeated run
    // reports nothing.
    EXPECT_EQ(relocateLegacyImageDirs(dataDir_, legacyRoot_), LegacyImageRelocation{});
}

TEST_F(LegacyImagesTest, DoesNothingWhenTheDataDirectoryIsTheDocumentsDirectory)
{
    makeCurrentArticle(u"100"_s);
    // The added dot makes the text of the path differ while the folder is the same, so comparing
    // the strings would not be enough. An old folder that does not exist is no error either.
    EXPECT_EQ(relocateLegacyImageDirs(dataDir_, dataDir_ + u"/."_s), LegacyImageRelocation{});
    EXPECT_EQ(relocateLegacyImageDirs(dataDir_, home_.path() + u"/missing"_s), LegacyImageRelocation{});
}

TEST_F(LegacyImagesTest, MovedLiveArticlesAreMarkedForUploadAndBinnedOnesOnlyMove)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(documents.isEmpty());
    // The repository call takes no path and uses the documents location of the system, so
    // legacyImages has to build its paths from there before the files are written.
    legacyRoot_ = documents;
    ArticleRow live = liveRow(u"1700000000001"_s);
    live.contentVersion = 2;
    live.localContentVersion = 2;
    live.contentSynced = true;
    insert(live);
    ArticleRow binned = binnedRow(u"1700000000002"_s);
    // Set to true so that a flag wrongly cleared on the binned article would be noticed.
    binned.contentSynced = true;
    insert(binned);
    for (const ArticleRow& row : {live, binned}) {
        makeCurrentArticle(row.id);
        // b.jpg is written first, so the cover expected below, a.jpg, is not simply the first file
        // created.
        writeFile(legacyImages(row.id) + u"/b.jpg"_s);
        writeFile(legacyImages(row.id) + u"/a.jpg"_s);
    }
    int announced = 0;
    repository_.store().addChangeListener([&] { ++announced; });

    const ArticleRepository::RelocatedImages moved = runTask(repository_.relocateLegacyImages());

    // Two articles with two files each. The binned one counts here too, although its row stays as
    // it was.
    EXPECT_EQ(moved, (ArticleRepository::RelocatedImages{2, 4}));
    const std::optional<ArticleRow> marked = stored(live.id);
    EXPECT_EQ(marked->coverImage, currentDir(live.id) + u"/images/a.jpg"_s);
    // Both versions rise together from 2 to 3 and the synced flag is cleared, which marks the
    // content as changed on this device and still to be uploaded.
    EXPECT_EQ(marked->contentVersion, 3);
    EXPECT_EQ(marked->localContentVersion, 3);
    EXPECT_FALSE(marked->contentSynced);
    EXPECT_EQ(marked->revision, 4);
    EXPECT_EQ(marked->syncStatus, u"pending"_s);
    EXPECT_EQ(stored(binned.id), binned);
    EXPECT_TRUE(QFileInfo::exists(currentDir(binned.id) + u"/images/a.jpg"_s));
    EXPECT_EQ(announced, 1);
    const auto events = behaviors("legacy_images_relocated");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["input"]["files"], 4);

    EXPECT_EQ(runTask(repository_.relocateLegacyImages()), ArticleRepository::RelocatedImages{});
    // A run that moves nothing must not wake the listeners.
    EXPECT_EQ(announced, 1);
}

} // namespace
