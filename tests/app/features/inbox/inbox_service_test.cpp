/*
 * Feeds the inbox service from its two sources, the system clipboard and a native channel, and
 * checks what it offers, saves and logs. The clipboard tests go through check(), which runs one
 * look at the clipboard to its end and then reads the offer, while the fixture's clock decides how
 * much time has passed. The channel tests build their own service over a fake registry, because
 * the fixture's service is given none.
 */
#include "app/features/inbox/inbox_service.h"
#include "host/api/lumora/host_api.h"
#include "tests/app/features/inbox/fake_native_channels.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/wait_for.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class InboxServiceTest : public RepositoryTest {
protected:
    void copy(const QString& text) { QGuiApplication::clipboard()->setText(text); }
    std::optional<QString> check()
    {
        runTask(inbox_.checkClipboard());
        return inbox_.clipboardUrl();
    }

    InboxService inbox_{repository_, clock_, nullptr};
};

TEST_F(InboxServiceTest, OffersOnlyTextThatBeginsWithALink)
{
    copy(u"推荐一篇文章 https://example.com/post"_s);
    EXPECT_EQ(check(), std::nullopt);

    // Leading spaces are skipped, and the full-width stop at the end is not taken into the link.
    copy(u"  https://example.com/post。"_s);
    EXPECT_EQ(check(), u"https://example.com/post"_s);
    ASSERT_EQ(behaviors("clipboard_hit").size(), 1u);
}

TEST_F(InboxServiceTest, HoldsBackASecondOfferWithinSixtySeconds)
{
    copy(u"https://example.com/one"_s);
    EXPECT_EQ(check(), u"https://example.com/one"_s);
    inbox_.clearClipboardUrl();

    clock_.advance(59s);
    copy(u"https://example.com/two"_s);
    EXPECT_EQ(check(), std::nullopt);

    // 59 s + 1 s = 60 s, so reaching the limit is enough. The clipboard has not changed since the
    // refused check, so holding a link back does not mark it as handled.
    clock_.advance(1s);
    EXPECT_EQ(check(), u"https://example.com/two"_s);
}

TEST_F(InboxServiceTest, SameLinkIsNotOfferedTwiceAndDismissedLinksStayHandled)
{
    copy(u"https://example.com/one"_s);
    EXPECT_EQ(check(), u"https://example.com/one"_s);
    inbox_.clearClipboardUrl();
    // Well past the sixty seconds, so the empty answers below cannot come from the waiting time.
    clock_.advance(120s);
    EXPECT_EQ(check(), std::nullopt) << "the last offer is not repeated";

    copy(u"https://example.com/two"_s);
    inbox_.markClipboardHandled(u"https://example.com/two"_s);
    EXPECT_EQ(check(), std::nullopt);
}

TEST_F(InboxServiceTest, SavedLinkIsMarkedHandledWithoutASecondLookup)
{
    insert(liveRow(u"1700000000001"_s)); // url https://example.com/1700000000001
    copy(u"https://example.com/1700000000001"_s);
    EXPECT_EQ(check(), std::nullopt);
    EXPECT_EQ(check(), std::nullopt);
    EXPECT_EQ(behaviors("clipboard_hit_dedup").size(), 1u);
    EXPECT_TRUE(behaviors("clipboard_hit").empty());
}

TEST_F(InboxServiceTest, SharedUrlsAreSavedAndLoggedNormalised)
{
    PendingUrlsChannel channel;
    // The number is no link and must not disturb its neighbour: one receipt is logged.
    channel.pending = {u"https://example.com/shared?from=feed&key=secret"_s, 42};
    OneChannelRegistry registry(&channel);
    InboxService inbox(repository_, clock_, &registry);

    // init() is not awaited, so the loop below turns events until the save shows, for ten seconds
    // at most.
    inbox.init();
    QElapsedTimer waited;
    waited.start();
    while (!runTask(repository_.isUrlSaved(u"https://example.com/shared"_s)) && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    EXPECT_EQ(channel.calls, QStringList{u"takePending"_s});
    EXPECT_TRUE(runTask(repository_.isUrlSaved(u"https://example.com/shared"_s)));
    const auto received = behaviors("article_share_received");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["input"]["url"], "https://example.com/shared");

    runTask(inbox.onChannelMethod(u"somethingElse"_s));
    runTask(inbox.onChannelMethod(u"onUrlsReady"_s));
    EXPECT_EQ(channel.calls, (QStringList{u"takePending"_s, u"takePending"_s}));
}

TEST_F(InboxServiceTest, MissingChannelIsIgnored)
{
    OneChannelRegistry registry(nullptr);
    InboxService inbox(repository_, clock_, &registry);
    inbox.init();
    runTask(inbox.onChannelMethod(u"onUrlsReady"_s));
    // Gives work posted by init() its turn before the absence of a log entry is checked.
    waitForPostedEvents();
    EXPECT_TRUE(behaviors("article_share_received").empty());
}

} // namespace
