// One page reached by a link with tracking keys and by one without is one article, whichever way it
// comes in again: saving, the clipboard check, a save of an article in the recycle bin.
#include "account/src/utils/user_facing_error.h"
#include "app/features/inbox/inbox_service.h"
#include "tests/app/features/library/save_test_support.h"
#include "tests/support/qt_printers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using testing::ElementsAre;

namespace {

// A WeChat article: its "__biz" ends in "==", which must not come back as "%3D%3D".
const QString kTracked =
    u"https://mp.weixin.qq.com/s?__biz=MzA5NzQ==&mid=2650&idx=1&sn=ab12&scene=21&chksm=9f0e#rd"_s;
// The same link without `scene` and `chksm`; the "#rd" fragment stays.
const QString kClean = u"https://mp.weixin.qq.com/s?__biz=MzA5NzQ==&mid=2650&idx=1&sn=ab12#rd"_s;

// Runs saves against a parse service that knows one page, so the posted URLs and the row count
// show whether a second link was treated as the same article.
class UrlDuplicatesTest : public SaveTest {
protected:
    UrlDuplicatesTest()
    {
        // Registered under the clean link only, so a save of the tracked link relies on the keys
        // being removed before the request.
        parser_.addPage(kClean.toStdString(), {"wechat", "# 标题\n\n正文。\n", "一篇文章", "作者甲", ""});
    }

    Article save(const QString& url) { return await(repository_->saveFromUrl(url)); }
    // Has no filter, so articles in the recycle bin count too.
    int rowCount() { return await(database_->query(u"SELECT id FROM articles"_s)).size(); }
};

TEST_F(UrlDuplicatesTest, SavingThePageAgainWithoutTheTrackingKeysFindsTheDuplicate)
{
    const Article first = save(kTracked);
    const Article again = save(kClean);

    EXPECT_EQ(first.url, kClean);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(rowCount(), 1);
    // One post for two saves: the second was answered from the library, and the first already sent
    // the clean link.
    EXPECT_EQ(parser_.postedUrls(), std::vector<std::string>{kClean.toStdString()});
    recorder_.receivePushed();
    // The second save adds only Duplicate, with no Parsing before it.
    EXPECT_THAT(recorder_.phases(), ElementsAre(SavePhase::Parsing, SavePhase::Done, SavePhase::Duplicate));
}

TEST_F(UrlDuplicatesTest, TheClipboardCheckKnowsThePageUnderItsTrackingLink)
{
    save(kClean);
    InboxService inbox(*repository_, clock_, nullptr);
    QGuiApplication::clipboard()->setText(kTracked);

    runTask(inbox.checkClipboard());

    // The link is not offered, and the log tells a known page apart from a new hit.
    EXPECT_EQ(inbox.clipboardUrl(), std::nullopt);
    EXPECT_EQ(behaviors("clipboard_hit_dedup").size(), 1u);
    EXPECT_TRUE(behaviors("clipboard_hit").empty());
}

TEST_F(UrlDuplicatesTest, SavingTheOtherLinkBringsTheArticleBackFromTheRecycleBin)
{
    const Article first = save(kTracked);
    // Only moves the article to the recycle bin; its row stays, which is what the next save finds.
    await(repository_->deleteArticle(first.id));

    const Article restored = save(kClean);

    EXPECT_EQ(restored.id, first.id);
    EXPECT_FALSE(restored.isRemoved);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(parser_.postedUrls().size(), 1u) << "restored with its body, not fetched again";
    EXPECT_EQ(behaviors("article_restored").size(), 1u);
}

TEST_F(UrlDuplicatesTest, ABlankUrlNamesNoArticleAndIsNotSaved)
{
    // Written by hand: no URL.
    const Article manual = await(repository_->saveManual(u"手写"_s, u"正文"_s));
    ASSERT_TRUE(manual.url.isEmpty());

    EXPECT_FALSE(await(repository_->isUrlSaved(u"  "_s)));
    EXPECT_FALSE(await(repository_->byUrl(QString())).has_value());
    EXPECT_THROW(
        {
            try {
                // The message is checked here and the exception rethrown, so that EXPECT_THROW
                // still sees its type.
                save(u" "_s);
            } catch (const UserFacingError& e) {
                EXPECT_EQ(e.message(), u"链接为空，请先填写文章链接"_s);
                throw;
            }
        },
        UserFacingError);
    // Only the handwritten article remains, and the blank link never reached the parse service.
    EXPECT_EQ(rowCount(), 1);
    EXPECT_TRUE(parser_.postedUrls().empty());
}

} // namespace
