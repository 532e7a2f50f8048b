// A purge travels whole: two devices (a third joins later) on one real Apache WebDAV share. After
// the purge and a few runs on each device, nothing of the article is left in any library nor in the
// storage (text, pictures, highlights, thoughts, notes, collection membership), and later runs do
// not bring any of it back.
#include "account/src/log/unified_log.h"
#include "tests/account/cloud/apache_suite_test.h"
#include "tests/account/cloud/dav_test_server.h"
#include "tests/app/features/sync/sync_device.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ContentSyncPurgeTest : public ApacheSuiteTest {
protected:
    void SetUp() override
    {
        if (!takeServer())
            GTEST_SKIP() << whyMissing_.toStdString();
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        folder_ = QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
        server_->makeShareFolder(folder_);
        a_ = join(u"device-a"_s);
        b_ = join(u"device-b"_s);
    }

    // A device with the test's storage applied.
    std::unique_ptr<SyncDevice> join(const QString& name)
    {
        auto device = std::make_unique<SyncDevice>(home_.makeFolder(name), clock_);
        device->lifecycle().onCloudCredentialApplied(webDavCredential(
            server_->serverUrl() + folder_ + u'/', server_->username(), server_->password()));
        return device;
    }

    // Runs on A, then on B, `rounds` times; every run ends without an error.
    void syncBoth(int rounds = 3)
    {
        for (int round = 0; round < rounds; ++round) {
            for (SyncDevice* device : {a_.get(), b_.get()}) {
                const std::optional<SyncGateway::Outcome> outcome = device->syncNow();
                ASSERT_TRUE(outcome);
                EXPECT_FALSE(outcome->error) << outcome->error->toStdString();
            }
        }
    }

    QString storagePath(const QString& relative) const
    {
        return server_->sharePath() + u'/' + folder_ + u"/TvContent/"_s + relative;
    }

    // Every file under the storage's folder of the article's text and pictures.
    QStringList storedFilesOf(const QString& id) const
    {
        QStringList files;
        QDirIterator it(storagePath(u"content/"_s + id), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

    // The article ids the storage's record of the collection lists.
    QStringList storedMembersOf(const QString& collectionId) const
    {
        QFile file(storagePath(u"collections/"_s + collectionId + u".json"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {u"(no record)"_s};
        QStringList members;
        for (const QJsonValue item : QJsonDocument::fromJson(file.readAll()).object()[u"items"_s].toArray())
            members.append(item[u"articleId"_s].toString());
        members.sort();
        return members;
    }

    // The article's rows of highlights, thoughts, AI threads and notes, removed ones included.
    static qint64 annotationRowsOf(SyncDevice& device, const QString& id)
    {
        const std::vector<SqlRow> rows = runTask(
            device.database().query(u"SELECT (SELECT COUNT(*) FROM highlights WHERE article_id = ?1) + "
                                    "(SELECT COUNT(*) FROM highlight_notes WHERE highlight_id IN "
                                    "(SELECT id FROM highlights WHERE article_id = ?1)) + "
                                    "(SELECT COUNT(*) FROM article_notes WHERE article_id = ?1) AS n"_s,
                                    std::vector<SqlValue>{id}));
        return rows.front().integer(u"n");
    }

    static std::optional<ArticleRow> rowOf(SyncDevice& device, const QString& id)
    {
        return runTask(device.database().selectFirst(articlesTable(), {.where = Where::eq(u"id"_s, id)}));
    }

    // The purged article on `device`: a tombstone without files or annotations, in no collection.
    static void expectPurgedOn(SyncDevice& device, const QString& id)
    {
        const std::optional<ArticleRow> row = rowOf(device, id);
        ASSERT_TRUE(row) << "no row of " << id.toStdString();
        EXPECT_TRUE(row->isRemoved);
        EXPECT_EQ(row->status, -1);
        EXPECT_FALSE(row->contentPath);
        EXPECT_FALSE(QFileInfo::exists(device.dataFolder() + u"/articles/"_s + id));
        EXPECT_EQ(annotationRowsOf(device, id), 0);
        EXPECT_TRUE(
            runTask(device.database().query(u"SELECT 1 FROM article_collections WHERE article_id = ?"_s,
                                            std::vector<SqlValue>{id}))
                .empty());
    }

    // A highlight with one thought on it.
    static Highlight highlightWithThought(SyncDevice& device, const QDateTime& at)
    {
        Highlight highlight;
        highlight.id = device.annotationStore().newHighlightId();
        highlight.quote = u"划线"_s;
        highlight.createdAt = at;
        highlight.notes = {HighlightNote{
            .id = device.annotationStore().newHighlightNoteId(), .content = u"想法"_s, .createdAt = at}};
        return highlight;
    }

    TempHome home_;
    FakeClock clock_;
    QString folder_;
    std::unique_ptr<SyncDevice> a_;
    std::unique_ptr<SyncDevice> b_;
};

} // namespace

// A first text (version 0) and its picture leave both libraries and the storage, whether the
// device that saved it purges it or the device that downloaded it.
TEST_F(ContentSyncPurgeTest, AnUneditedArticleLeavesTheStorageWhicheverDevicePurgesIt)
{
    for (const bool purgedWhereSaved : {true, false}) {
        SCOPED_TRACE(purgedWhereSaved ? "purged on the device that saved it" : "purged on the other device");
        const Article saved =
            runTask(a_->articles().saveManual(u"未改过的文章"_s, u"正文\n\n![](images/p.png)\n"_s));
        const QString images = a_->dataFolder() + u"/articles/"_s + saved.id + u"/images"_s;
        ASSERT_TRUE(QDir().mkpath(images));
        QFile picture(images + u"/p.png"_s);
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("\x89PNG\r\n\x1a\n-picture");
        picture.close();
        syncBoth(2);
        ASSERT_EQ(storedFilesOf(saved.id).size(), 2);
        ASSERT_TRUE(QFileInfo::exists(b_->dataFolder() + u"/articles/"_s + saved.id + u"/images/p.png"_s));
        const std::optional<ArticleRow> onB = rowOf(*b_, saved.id);
        ASSERT_TRUE(onB);
        ASSERT_EQ(onB->contentVersion, 0);

        SyncDevice& purger = purgedWhereSaved ? *a_ : *b_;
        runTask(purger.recycleBin().purge(saved.id));
        syncBoth();
        for (int later = 0; later < 2; ++later) {
            expectPurgedOn(*a_, saved.id);
            expectPurgedOn(*b_, saved.id);
            EXPECT_TRUE(storedFilesOf(saved.id).isEmpty());
            EXPECT_FALSE(QFileInfo::exists(storagePath(u"content/"_s + saved.id)));
            syncBoth(1);
        }
        EXPECT_EQ(a_->articleState(), b_->articleState());
    }
}

// Highlights, a thought and a note made on an article put in the bin before its first sync went up
// without the article's record; its purge takes them off the other device and out of the storage,
// and a device that joins later never gets them.
TEST_F(ContentSyncPurgeTest, AnnotationsOfAnArticleBinnedBeforeItsFirstSyncGoWithItsPurge)
{
    const Article saved = runTask(a_->articles().saveManual(u"先放回收站的文章"_s, u"正文\n"_s));
    runTask(a_->annotationStore().addHighlight(saved.id, highlightWithThought(*a_, clock_.now())));
    runTask(a_->annotationStore().addArticleNote(saved.id, u"笔记"_s));
    runTask(a_->articles().deleteArticle(saved.id));
    syncBoth(1);
    ASSERT_TRUE(QFileInfo::exists(storagePath(u"annotations/"_s + saved.id + u".json"_s)));
    ASSERT_FALSE(QFileInfo::exists(storagePath(u"articles/"_s + saved.id + u".json"_s)));
    ASSERT_EQ(annotationRowsOf(*b_, saved.id), 3);

    runTask(a_->recycleBin().purge(saved.id));
    syncBoth();
    const std::unique_ptr<SyncDevice> joined = join(u"device-c"_s);
    for (int later = 0; later < 2; ++later) {
        ASSERT_TRUE(joined->syncNow());
        for (SyncDevice* device : {a_.get(), b_.get(), joined.get()}) {
            EXPECT_EQ(annotationRowsOf(*device, saved.id), 0);
            expectPurgedOn(*device, saved.id);
        }
        EXPECT_FALSE(QFileInfo::exists(storagePath(u"annotations/"_s + saved.id + u".json"_s)));
        syncBoth(1);
    }
    EXPECT_EQ(a_->articleState(), b_->articleState());
    EXPECT_EQ(joined->articleState(), a_->articleState());
}

// B adds an article to a collection; A, not yet told, purges the article. Neither library nor the
// storage's record lists it once both have run, the collection's other member stays, and a later
// run does not add the purged one back.
TEST_F(ContentSyncPurgeTest, ACollectionNeverListsAPurgedArticleAgain)
{
    const Article kept = runTask(a_->articles().saveManual(u"留下的文章"_s, u"正文\n"_s));
    const Article purged = runTask(a_->articles().saveManual(u"要删的文章"_s, u"正文\n"_s));
    const Collection collection = runTask(a_->collections().createCollection(u"合集"_s));
    runTask(a_->collections().addToCollection(kept.id, collection.id));
    syncBoth(2);

    clock_.advance(1s);
    runTask(b_->collections().addToCollection(purged.id, collection.id));
    ASSERT_TRUE(b_->syncNow());
    ASSERT_EQ(storedMembersOf(collection.id), (QStringList{kept.id, purged.id}));
    clock_.advance(1s);
    runTask(a_->recycleBin().purge(purged.id));
    syncBoth();

    const std::string listed = u"%1|合集|0|%2"_s.arg(collection.id, kept.id).toStdString();
    for (int later = 0; later < 2; ++later) {
        EXPECT_EQ(a_->collectionState().join(u' ').toStdString(), listed);
        EXPECT_EQ(b_->collectionState().join(u' ').toStdString(), listed);
        EXPECT_EQ(storedMembersOf(collection.id).join(u' ').toStdString(), kept.id.toStdString());
        expectPurgedOn(*a_, purged.id);
        expectPurgedOn(*b_, purged.id);
        syncBoth(1);
    }
}
