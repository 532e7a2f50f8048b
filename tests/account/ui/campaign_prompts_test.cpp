// The campaign step of the start-up: which campaign a launch shows, the promotion sheet, the notice
// bar and its detail sheet, the records that decide the next launch and the events of each.

#include "tests/account/ui/campaign_fixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class CampaignPromptsTest : public CampaignFixture {};

TEST(CampaignSheetText, TheDetailActionIsNamedByItsLinkWhenItHasNoText)
{
    const struct {
        QString url;
        QString label;
    } cases[] = {
        {u""_s, u"查看详情"_s},
        {u"https://shop.lumora.test/a"_s, u"查看详情"_s},
        {u"HTTP://shop.lumora.test"_s, u"查看详情"_s},
        {u"lumora-shop://item/3"_s, u"立即抢购"_s},
        {u"file:///etc/passwd"_s, u"立即抢购"_s},
        {u"http://[bad"_s, u"立即抢购"_s},
    };
    for (const auto& [url, label] : cases)
        EXPECT_EQ(campaignDefaultActionLabel(url), label) << url.toStdString();
    CampaignConfig promo;
    promo.id = u"p1"_s;
    EXPECT_EQ(CampaignPrompts::campaignKey(u"1011"_s, promo), u"tovani_account_campaign_p1_1011"_s);
}

TEST_F(CampaignPromptsTest, APromotionComesAfterTheDelayAndReturnsAfterItsCloseUntilMaxViews)
{
    server_.setActivities({campaign(
        "p1", "promo",
        {{"image", heroUrl()},
         {"pillText", "限时"},
         {"maxViews", "3"},
         {"detailUrl", "https://lumora.test/spring"},
         {"highlights", {{{"title", "全场免费"}, {"desc", "三百本精选"}}, {{"title", "每日签到"}}}}})});
    AccountStartupGate* gate = launch();
    ASSERT_TRUE(passCampaignDelay(1799ms));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(sheet(), nullptr) << "nothing before 1.8 s";
    clock_.advance(1ms);
    ASSERT_TRUE(sheetOpen());
    auto* hero = find<CampaignHeroImage>(u"campaignHero"_s);
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(waitFor([&] { return hero->image()->state() != RemoteImage::State::Loading; }));
    EXPECT_EQ(hero->image()->state(), RemoteImage::State::Shown);
    EXPECT_TRUE(hero->isVisible());
    EXPECT_NEAR(hero->height() * 2.0, hero->width(), 2.0);
    EXPECT_EQ(find<VaskText>(u"campaignTitle"_s)->text(), u"春季阅读节 p1"_s);
    EXPECT_EQ(find<VaskPill>(u"campaignPill"_s)->text(), u"限时"_s);
    EXPECT_EQ(sheet()->findChildren<CampaignHighlightRow*>().size(), 2);
    snapshot(u"campaign-promo"_s);

    // The detail link opens its page and the sheet stays.
    QTest::mouseClick(find(u"campaignDetailLink"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return urls_.opened.size() == 1; }));
    EXPECT_EQ(urls_.opened.first(), QUrl(u"https://lumora.test/spring"_s));
    EXPECT_NE(sheet(), nullptr);

    QTest::mouseClick(find(u"campaignClose"_s), Qt::LeftButton);
    ASSERT_TRUE(ended(gate));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(exposures(u"p1"_s), 1);
    EXPECT_FALSE(doneFlag(u"p1"_s));
    ASSERT_TRUE(waitFor([&] { return eventLines().size() == 2; }));
    EXPECT_EQ(eventLines(), (QStringList{u"campaign_exposure/prompt/p1"_s, u"campaign_dismiss/prompt/p1"_s}));
    EXPECT_EQ(urls_.opened.size(), 1) << "the × opens nothing";

    // Shown at the second and third launch (closed beside it: no event), then no more.
    for (int launchNo = 2; launchNo <= 4; ++launchNo) {
        SCOPED_TRACE(launchNo);
        AccountStartupGate* next = relaunch();
        if (launchNo == 4) {
            ASSERT_TRUE(ended(next)) << "no valid campaign: no delay";
            EXPECT_EQ(sheet(), nullptr);
            continue;
        }
        ASSERT_TRUE(passCampaignDelay());
        ASSERT_TRUE(sheetOpen());
        QTest::keyClick(sheet(), Qt::Key_Escape);
        ASSERT_TRUE(ended(next));
    }
    EXPECT_EQ(exposures(u"p1"_s), 3);
    ASSERT_TRUE(waitFor([&] { return eventLines().size() == 4; }));
    EXPECT_EQ(eventLines().last(), u"campaign_exposure/prompt/p1"_s);
}

TEST_F(CampaignPromptsTest, TheActionEndsAPromotionForGoodAndOnlyAWebAddressReachesTheSystem)
{
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://shop.lumora.test/buy?x=1", true},
        {"file:///etc/passwd", false},
        {"smb://nas/share/setup.exe", false},
    };
    int launchNo = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string id = "a" + std::to_string(++launchNo);
        server_.setActivities({campaign(id, "promo", {{"actionUrl", c.url}, {"maxViews", 5}})});
        urls_.opened.clear();
        AccountStartupGate* gate = launchNo == 1 ? launch() : relaunch();
        ASSERT_TRUE(passCampaignDelay());
        ASSERT_TRUE(sheetOpen());
        QTest::mouseClick(find(u"campaignAction"_s), Qt::LeftButton);
        ASSERT_TRUE(ended(gate));
        EXPECT_TRUE(doneFlag(QString::fromStdString(id)));
        ASSERT_TRUE(waitForPostedEvents());
        EXPECT_EQ(urls_.opened, c.opened ? QList<QUrl>{QUrl(QString::fromUtf8(c.url))} : QList<QUrl>{});
        ASSERT_TRUE(waitFor([&] { return eventLines().size() == 2 * launchNo; }));
        EXPECT_EQ(eventLines().last(), u"campaign_click/prompt/"_s + QString::fromStdString(id));
    }
    // Done with: not offered again, though shown only once of five.
    AccountStartupGate* again = relaunch();
    ASSERT_TRUE(ended(again));
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(CampaignPromptsTest, ANoticeSlidesInAsABarAndOpensItsDetailSheet)
{
    ASSERT_NO_THROW(runTask(sessions().setSession(AccountSession::fromJson(
        ordered_json{{"objectId", "s1"}, {"userid", "u-77"}, {"email", "reader@lumora.test"}}))));
    server_.setActivities(
        {campaign("n1", "notice", {{"image", heroUrl()}, {"pillText", "公告"}, {"targetUsers", "new"}})});
    AccountStartupGate* gate = launch();
    ASSERT_TRUE(passCampaignDelay());
    ASSERT_TRUE(ended(gate));
    EXPECT_EQ(sheet(), nullptr);
    CampaignNoticeBar* bar = noticeBar(gate);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->entrance(), 0.0) << "it waits before sliding in";
    ASSERT_TRUE(waitFor([&] { return bar->entrance() == 1.0; }, 5s, "the bar's entrance"));
    EXPECT_EQ(bar->geometry().bottom() + 1, gate->height() - 64);
    EXPECT_EQ(find<VaskPill>(u"campaignNoticeChip"_s)->text(), u"立即参加"_s);
    snapshot(u"campaign-notice-bar"_s);
    EXPECT_FALSE(doneFlag(u"n1"_s)) << "showing a notice is no answer";

    // A click on the chip is a click on the bar.
    QTest::mouseClick(find<QWidget>(u"campaignNoticeChip"_s), Qt::LeftButton);
    ASSERT_TRUE(sheetOpen());
    ASSERT_TRUE(waitFor([&] { return gate->noticeBar() == nullptr; }));
    EXPECT_TRUE(doneFlag(u"n1"_s));
    ASSERT_NE(find<QWidget>(u"campaignDetailSheet"_s), nullptr);
    auto* hero = find<CampaignHeroImage>(u"campaignDetailHero"_s);
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(waitFor([&] { return hero->image()->state() == RemoteImage::State::Shown; }));
    EXPECT_NEAR(hero->height() * 16.0 / 9.0, hero->width(), 2.0);
    snapshot(u"campaign-detail"_s);
    QTest::mouseClick(find(u"campaignDetailAction"_s), Qt::LeftButton);
    ASSERT_TRUE(sheetClosed());
    ASSERT_TRUE(waitFor([&] { return urls_.opened.size() == 1; }));
    EXPECT_EQ(urls_.opened.first(), QUrl(u"https://shop.lumora.test/n1"_s));

    ASSERT_TRUE(waitFor([&] { return events().size() == 4; }));
    EXPECT_EQ(eventLines(), (QStringList{u"campaign_exposure/notice/n1"_s, u"campaign_click/notice/n1"_s,
                                         u"campaign_exposure/detail/n1"_s, u"campaign_click/detail/n1"_s}));
    const QString deviceId = runTask(storage_.getDeviceId());
    for (const Event& event : events()) {
        EXPECT_EQ(event.input, (ordered_json{{"campaignId", "n1"},
                                             {"type", "notice"},
                                             {"targetUsers", "new"},
                                             {"surface", event.input.value("surface", "")},
                                             {"userId", "u-77"},
                                             {"deviceId", deviceId.toStdString()}}))
            << event.name.toStdString();
    }

    AccountStartupGate* next = relaunch();
    ASSERT_TRUE(ended(next));
    EXPECT_EQ(next->noticeBar(), nullptr) << "opened once, done with";
}

TEST_F(CampaignPromptsTest, ClosingTheNoticeLeavesNoBarNotEvenTheQueuedUpdate)
{
    server_.setVersion(version(120));
    server_.setActivities({campaign("n1", "notice", {{"actionText", ""}, {"subtitle", ""}})});
    AccountStartupGate* gate = launch();
    ASSERT_TRUE(passCampaignDelay());
    ASSERT_TRUE(ended(gate));
    ASSERT_NE(noticeBar(gate), nullptr);
    EXPECT_EQ(gate->updateBar(), nullptr);
    EXPECT_EQ(find<VaskPill>(u"campaignNoticeChip"_s)->text(), u"先看看"_s);
    EXPECT_EQ(find<VaskText>(u"campaignNoticeSubtitle"_s)->text(), u"点击了解活动详情"_s);

    QTest::mouseClick(find(u"campaignNoticeClose"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return gate->noticeBar() == nullptr; }));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(gate->updateBar(), nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(doneFlag(u"n1"_s));
    ASSERT_TRUE(waitFor([&] { return eventLines().size() == 2; }));
    EXPECT_EQ(eventLines().last(), u"campaign_dismiss/notice/n1"_s);

    AccountStartupGate* next = relaunch();
    ASSERT_TRUE(ended(next));
    EXPECT_EQ(next->noticeBar(), nullptr);
    EXPECT_NE(next->updateBar(), nullptr) << "without a notice the update bar has its turn";
}

TEST_F(CampaignPromptsTest, ALaunchShowsOnlyTheCampaignItsRulesPick)
{
    struct Case {
        const char* name;
        ordered_json activities;
        // The sheet's title, or "" for none.
        QString sheetTitle;
        // The notice bar's campaign, or "" for none.
        QString noticeId;
    };
    const std::vector<Case> cases = {
        {"two promotions: the first",
         {campaign("p1", "promo"), campaign("p2", "promo")},
         u"春季阅读节 p1"_s,
         {}},
        {"another type alone", {campaign("x1", "banner")}, u"春季阅读节 x1"_s, {}},
        {"another type beside a notice", {campaign("x1", "banner"), campaign("n1", "notice")}, {}, u"n1"_s},
        {"now is the start", {campaign("s1", "promo", {{"startTime", "NOW"}})}, u"春季阅读节 s1"_s, {}},
        {"now is the end", {campaign("e1", "promo", {{"endTime", "NOW"}})}, u"春季阅读节 e1"_s, {}},
        {"not begun, ended, no id, no times",
         {campaign("b1", "promo", {{"startTime", "NOW+1"}}), campaign("b2", "promo", {{"endTime", "NOW-1"}}),
          campaign("", "promo"), campaign("b3", "promo", {{"endTime", ""}}),
          campaign("b4", "promo", {{"startTime", "明天"}})},
         {},
         {}},
        {"same id as promotion and notice: sheet, then bar",
         {campaign("d1", "promo"), campaign("d1", "notice")},
         u"春季阅读节 d1"_s,
         u"d1"_s},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The moment the launch checks its campaigns, on a whole second: a relaunch moves the clock
        // 30 s on.
        clock_.set(clock_.now().addMSecs((1000 - clock_.now().time().msec()) % 1000));
        const QDateTime now = first ? clock_.now() : clock_.now().addSecs(30);
        const auto at = [&now](const std::string& text) -> std::string {
            const QString form = u"yyyy-MM-dd HH:mm:ss"_s;
            if (text == "NOW")
                return now.toString(form).toStdString();
            if (text == "NOW+1")
                return now.addSecs(1).toString(form).toStdString();
            if (text == "NOW-1")
                return now.addSecs(-1).toString(form).toStdString();
            return text;
        };
        ordered_json activities = c.activities;
        for (ordered_json& entry : activities) {
            for (const char* key : {"startTime", "endTime"})
                entry[key] = at(entry[key].get<std::string>());
        }
        server_.setActivities(activities);
        AccountStartupGate* gate = first ? launch() : relaunch();
        first = false;
        ASSERT_TRUE(waitFor([&] { return gate->startupEnded() || clock_.liveTimers() > 0; }));
        if (!gate->startupEnded())
            clock_.advance(1800ms);
        if (!c.sheetTitle.isEmpty()) {
            ASSERT_TRUE(sheetOpen());
            EXPECT_EQ(find<VaskText>(u"campaignTitle"_s)->text(), c.sheetTitle);
            QTest::keyClick(sheet(), Qt::Key_Escape);
        }
        ASSERT_TRUE(ended(gate));
        EXPECT_EQ(sheet(), nullptr);
        EXPECT_EQ(noticeBar(gate) ? noticeBar(gate)->campaign().id : QString(), c.noticeId);
    }
}

TEST_F(CampaignPromptsTest, ANoticeBesideAPromotionWaitsForALaunchWithoutOne)
{
    server_.setActivities({campaign("p1", "promo"), campaign("n1", "notice")});
    AccountStartupGate* gate = launch();
    ASSERT_TRUE(passCampaignDelay());
    ASSERT_TRUE(sheetOpen());
    QTest::mouseClick(find(u"campaignClose"_s), Qt::LeftButton);
    ASSERT_TRUE(ended(gate));
    EXPECT_EQ(gate->noticeBar(), nullptr);

    AccountStartupGate* next = relaunch();
    ASSERT_TRUE(passCampaignDelay());
    ASSERT_TRUE(ended(next)) << "the promotion has had its one view";
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_NE(noticeBar(next), nullptr);
    EXPECT_EQ(noticeBar(next)->campaign().id, u"n1"_s);
}

TEST_F(CampaignPromptsTest, APromotionThatIsNotDismissibleClosesOnlyThroughItsAction)
{
    server_.setActivities({campaign("f1", "promo", {{"dismissible", false}, {"actionText", ""}})});
    setNight(true);
    AccountStartupGate* gate = launch();
    ASSERT_TRUE(passCampaignDelay());
    ASSERT_TRUE(sheetOpen());
    EXPECT_EQ(find(u"campaignClose"_s), nullptr);
    EXPECT_EQ(find(u"campaignAction"_s)->text(), QString()) << "an empty label, as the server sent it";
    snapshot(u"campaign-promo-forced-night"_s);
    QTest::keyClick(sheet(), Qt::Key_Escape);
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitForPostedEvents());
    ASSERT_NE(sheet(), nullptr);
    QTest::mouseClick(find(u"campaignAction"_s), Qt::LeftButton);
    ASSERT_TRUE(ended(gate));
    EXPECT_TRUE(doneFlag(u"f1"_s));
}

TEST_F(CampaignPromptsTest, RecordsOfCampaignsGoneFromAListAreForgottenButAnEmptyListKeepsThem)
{
    server_.setActivities({campaign("p1", "promo", {{"maxViews", 2}}), campaign("p2", "notice")});
    AccountStartupGate* gate = launch();
    ASSERT_TRUE(passCampaignDelay());
    ASSERT_TRUE(sheetOpen());
    QTest::mouseClick(find(u"campaignAction"_s), Qt::LeftButton);
    ASSERT_TRUE(ended(gate));
    ASSERT_TRUE(waitFor([&] { return doneFlag(u"p1"_s); }));
    EXPECT_EQ(exposures(u"p1"_s), 1);

    server_.setActivities(ordered_json::array());
    AccountStartupGate* empty = relaunch();
    ASSERT_TRUE(ended(empty));
    EXPECT_TRUE(doneFlag(u"p1"_s)) << "a list without campaigns changes nothing";
    EXPECT_EQ(exposures(u"p1"_s), 1);

    server_.setActivities({campaign("p2", "notice")});
    AccountStartupGate* other = relaunch();
    ASSERT_TRUE(passCampaignDelay());
    ASSERT_TRUE(ended(other));
    EXPECT_FALSE(doneFlag(u"p1"_s));
    EXPECT_EQ(exposures(u"p1"_s), 0);
    EXPECT_FALSE(runTask(storage_.getCampaignDismissedIds()).contains(u"p1"_s));

    // Back with the same id, it starts afresh.
    server_.setActivities({campaign("p1", "promo")});
    AccountStartupGate* back = relaunch();
    ASSERT_TRUE(passCampaignDelay());
    ASSERT_TRUE(sheetOpen());
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(ended(back));
}

TEST_F(CampaignPromptsTest, APictureThatDoesNotLoadLeavesNoRoomAndTheRestShows)
{
    const std::string missing = server_.urlOf("/img/missing.png").toStdString();
    const char* cases[] = {"missing", "file:///home/reader/hero.png"};
    bool first = true;
    for (const char* image : cases) {
        SCOPED_TRACE(image);
        const std::string id = first ? "m1" : "m2";
        server_.setActivities({campaign(
            id, "promo", {{"image", std::string(image) == "missing" ? missing : std::string(image)}})});
        AccountStartupGate* gate = first ? launch() : relaunch();
        first = false;
        ASSERT_TRUE(passCampaignDelay());
        ASSERT_TRUE(sheetOpen());
        auto* hero = find<CampaignHeroImage>(u"campaignHero"_s);
        ASSERT_NE(hero, nullptr);
        ASSERT_TRUE(waitFor([&] { return hero->isHidden(); }));
        EXPECT_TRUE(find<QWidget>(u"campaignTitle"_s)->isVisible());
        EXPECT_TRUE(find<QWidget>(u"campaignAction"_s)->isVisible());
        QTest::keyClick(sheet(), Qt::Key_Escape);
        ASSERT_TRUE(ended(gate));
    }
}

TEST_F(CampaignPromptsTest, TheNoticesDetailNamesAnOtherLinkAsABuyButHandsItToNobody)
{
    server_.setActivities(
        {campaign("n2", "notice", {{"actionText", ""}, {"actionUrl", "smb://nas/share/offer.exe"}})});
    AccountStartupGate* gate = launch();
    ASSERT_TRUE(passCampaignDelay());
    ASSERT_TRUE(ended(gate));
    ASSERT_NE(noticeBar(gate), nullptr);
    QTest::mouseClick(noticeBar(gate), Qt::LeftButton, {}, QPoint(60, 30));
    ASSERT_TRUE(sheetOpen());
    EXPECT_EQ(find(u"campaignDetailAction"_s)->text(), u"立即抢购"_s);
    QTest::mouseClick(find(u"campaignDetailAction"_s), Qt::LeftButton);
    ASSERT_TRUE(sheetClosed());
    ASSERT_TRUE(waitFor([&] { return eventLines().size() == 4; }));
    EXPECT_EQ(eventLines().last(), u"campaign_click/detail/n2"_s);
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_TRUE(urls_.opened.isEmpty());
}

TEST_F(CampaignPromptsTest, AtNightTheBarAndTheSheetsAreDark)
{
    setNight(true);
    server_.setActivities({campaign("p1", "promo", {{"image", heroUrl()}, {"pillText", "限时"}}),
                           campaign("p1", "notice", {{"image", heroUrl()}})});
    AccountStartupGate* gate = launch();
    ASSERT_TRUE(passCampaignDelay());
    ASSERT_TRUE(sheetOpen());
    auto* hero = find<CampaignHeroImage>(u"campaignHero"_s);
    ASSERT_TRUE(waitFor([&] { return hero->image()->state() == RemoteImage::State::Shown; }));
    snapshot(u"campaign-promo-night"_s);
    QTest::mouseClick(find(u"campaignClose"_s), Qt::LeftButton);
    ASSERT_TRUE(ended(gate));
    CampaignNoticeBar* bar = noticeBar(gate);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(waitFor([&] { return bar->entrance() == 1.0; }, 5s, "the bar's entrance"));
    snapshot(u"campaign-notice-bar-night"_s);
    // Inside the card, between the tile and the texts.
    const QColor card =
        bar->grab().toImage().pixelColor(QPoint(bar->width() / 2, VaskBottomBar::kShadow + 4));
    EXPECT_LT(card.lightness(), 60) << card.name().toStdString();

    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
    ASSERT_TRUE(sheetOpen());
    auto* detailHero = find<CampaignHeroImage>(u"campaignDetailHero"_s);
    ASSERT_TRUE(waitFor([&] { return detailHero->image()->state() == RemoteImage::State::Shown; }));
    snapshot(u"campaign-detail-night"_s);
    EXPECT_LT(find<QWidget>(u"campaignDetailSheet"_s)->palette().color(QPalette::Window).lightness(), 60);
}

} // namespace
