// The campaign centre: its icon, the list of every campaign received, and opening a running one.

#include "account/src/ui/tovani_page_stack.h"
#include "tests/account/ui/campaign_fixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives the campaign centre through a stored ledger: a test merges campaigns at chosen clock
// times, shows the icon above a page stack, clicks it and reads the cards back by object name and
// title. The icon's dot and the cards' unread marks are separate: a visit to the centre leaves the
// stored entries read, while the open page goes on showing what was unread. The page loads its
// entries after it opens, so tests wait for that before they look at cards. The end text is tested
// without widgets.
class CampaignCenterTest : public CampaignFixture {
protected:
    // The ledger as campaign steps at different moments leave it: `late` first seen an hour after
    // `early`; `over` ended yesterday; `open` has no end.
    void receiveCampaigns()
    {
        // The fixture's clock stands at 10:00, so the first three campaigns are received at 09:00
        // and the last two at 10:00. The clock has to be back at 10:00 afterwards, since end times
        // are judged against it.
        const QDateTime start = clock_.now();
        clock_.set(start.addSecs(-3600));
        QList<CampaignConfig> first = {
            CampaignConfig::fromJson(campaign("early", "promo", {{"pillText", "限时"}})),
            CampaignConfig::fromJson(campaign("over", "promo", {{"endTime", "2026-01-14 10:00:00"}})),
            CampaignConfig::fromJson(campaign("open", "notice", {{"endTime", ""}})),
        };
        ASSERT_NO_THROW(runTask(storage_.mergeCampaignLedger(first)));
        clock_.set(start);
        QList<CampaignConfig> second = {
            CampaignConfig::fromJson(campaign("late", "notice", {{"subtitle", ""}})),
            CampaignConfig::fromJson(campaign("soon", "promo", {{"endTime", "2026-01-15 10:30:00"}})),
        };
        ASSERT_NO_THROW(runTask(storage_.mergeCampaignLedger(second)));
    }

    // The icon in a title bar above a page stack, as the personal page places it.
    CampaignCenterIcon* showIcon()
    {
        auto* home = new QWidget;
        auto* column = new QVBoxLayout(home);
        auto* titleBar = new QHBoxLayout;
        titleBar->addWidget(new QLabel(u"我的"_s));
        titleBar->addStretch();
        auto* icon = new CampaignCenterIcon(container_, home);
        titleBar->addWidget(icon);
        settings_ = new QLabel(u"设置"_s);
        titleBar->addWidget(settings_);
        column->addLayout(titleBar);
        column->addStretch();
        stack_ = new TovaniPageStack(home);
        show(stack_);
        // The icon's state follows from the ledger. Letting posted events run first means callers
        // can check it at once.
        EXPECT_TRUE(waitForPostedEvents());
        return icon;
    }

    CampaignCenterScreen* centre() const { return window_.findChild<CampaignCenterScreen*>(); }

    QStringList cardTitles() const
    {
        QStringList titles;
        // The pattern takes read and unread cards but, being anchored at both ends, no inner parts
        // such as campaignCardState. Titles come in child order, which the tests take as the order
        // of the list.
        for (const QWidget* card :
             centre()->findChildren<QWidget*>(QRegularExpression(u"^campaignCard(Unread)?$"_s)))
            titles.append(card->accessibleName());
        return titles;
    }

    int unreadCards() const { return centre()->findChildren<QWidget*>(u"campaignCardUnread"_s).size(); }

    // Returns null when no card has the title. The centre has to be open, since its pointer is
    // used unchecked.
    QWidget* cardOf(const QString& title) const
    {
        for (QWidget* card :
             centre()->findChildren<QWidget*>(QRegularExpression(u"^campaignCard(Unread)?$"_s))) {
            if (card->accessibleName() == title)
                return card;
        }
        return nullptr;
    }

    QLabel* settings_ = nullptr;
    TovaniPageStack* stack_ = nullptr;
};

TEST(CampaignCenterText, EndTextCountsWholeHoursUpTo48ThenNamesTheDay)
{
    const QDateTime now(QDate(2026, 1, 15), QTime(10, 0));
    const auto entry = [](const QString& end) {
        return Json{{"id", "c"}, {"endTime", end.toStdString()}};
    };
    // Hours are rounded up: half an hour left reads 1, and 47.5 hours read 48. At exactly 48 the
    // text changes to the date. The end moment itself still counts as running and reads 1 hour; a
    // second past it the campaign is over. An empty or unreadable end is not active.
    const struct {
        QString end;
        bool active;
        QString text;
    } cases[] = {
        {u"2026-01-15 10:30:00"_s, true, u"剩 1 小时"_s},
        {u"2026-01-17T09:30:00"_s, true, u"剩 48 小时"_s},
        {u"2026-01-17 10:00:00"_s, true, u"1 月 17 日截止"_s},
        {u"2026-03-05 08:00:00"_s, true, u"3 月 5 日截止"_s},
        {u"2026-01-15 10:00:00"_s, true, u"剩 1 小时"_s},
        {u"2026-01-15 09:59:59"_s, false, {}},
        {u""_s, false, {}},
        {u"下周"_s, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end.toStdString());
        EXPECT_EQ(campaignEntryIsActive(entry(c.end), now), c.active);
        if (c.active) {
            EXPECT_EQ(campaignEntryEndText(entry(c.end), now), c.text);
        }
    }
    EXPECT_FALSE(campaignEntryIsActive(Json{{"id", "c"}}, now));
}

TEST_F(CampaignCenterTest, AnEmptyLedgerLeavesNoIconAndAnEndlessEntryNoDot)
{
    CampaignCenterIcon* icon = showIcon();
    EXPECT_TRUE(icon->isHidden());
    EXPECT_FALSE(icon->hasEntries());

    // This destroys the first stack and its icon, so the old pointer must not be used again; a new
    // icon then reads the filled ledger.
    delete window_.takeCentralWidget();
    ASSERT_NO_THROW(runTask(storage_.mergeCampaignLedger(
        {CampaignConfig::fromJson(campaign("open", "notice", {{"endTime", ""}}))})));
    CampaignCenterIcon* again = showIcon();
    EXPECT_FALSE(again->isHidden());
    EXPECT_TRUE(again->hasEntries());
    EXPECT_FALSE(again->hasUnread()) << "an entry without an end is never unread";
}

TEST_F(CampaignCenterTest, TheCentreListsRunningNewestFirstShowsWhatWasUnreadAndTheDotGoes)
{
    receiveCampaigns();
    for (const bool night : {false, true}) {
        SCOPED_TRACE(night ? "night" : "paper");
        if (night) {
            delete window_.takeCentralWidget();
            ASSERT_NO_THROW(runTask(storage_.mergeCampaignLedger({})));
            // Unread again, for the night's pictures.
            Json entries = Json::array();
            // The first round left entries read. Their flags are turned back and the list is
            // written straight to the preference that holds the ledger, so the icon built next
            // finds unread entries.
            for (Json entry : runTask(storage_.getCampaignLedger())) {
                entry["read"] = false;
                entries.push_back(entry);
            }
            preferences_.setString(storage_.ledgerKey(), QString::fromStdString(entries.dump()));
        }
        setNight(night);
        CampaignCenterIcon* icon = showIcon();
        ASSERT_TRUE(icon->hasUnread());
        snapshot(night ? u"campaign-center-icon-night"_s : u"campaign-center-icon"_s);

        QTest::mouseClick(icon, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return centre() && !centre()->isLoading(); }));
        EXPECT_EQ(cardTitles(),
                  (QStringList{u"春季阅读节 late"_s, u"春季阅读节 soon"_s, u"春季阅读节 early"_s,
                               u"春季阅读节 over"_s, u"春季阅读节 open"_s}));
        // These are late, soon and early. In the second round over and open are set unread as
        // well, yet the number stays 3, because an entry that is not running does not count.
        EXPECT_EQ(unreadCards(), 3);
        EXPECT_EQ(centre()->unreadActiveCount(), 3);
        EXPECT_TRUE(find<QWidget>(u"campaignCenterMarkAll"_s)->isVisible());
        QStringList sections;
        for (const VaskText* header : centre()->findChildren<VaskText*>(u"campaignCenterSection"_s))
            sections.append(header->text());
        EXPECT_EQ(sections, (QStringList{u"进行中 3"_s, u"已结束"_s}));
        EXPECT_EQ(cardOf(u"春季阅读节 soon"_s)->findChild<VaskText*>(u"campaignCardState"_s)->text(),
                  u"进行中 · 剩 1 小时"_s);
        // The default end, 1 February at midnight, is more than 48 hours away, so this card names
        // the day, while soon has half an hour left and reads 1 hour.
        EXPECT_EQ(cardOf(u"春季阅读节 late"_s)->findChild<VaskText*>(u"campaignCardState"_s)->text(),
                  u"进行中 · 2 月 1 日截止"_s);
        EXPECT_EQ(cardOf(u"春季阅读节 over"_s)->findChild<QWidget*>(u"campaignCardChevron"_s), nullptr);
        snapshot(night ? u"campaign-center-night"_s : u"campaign-center"_s);

        // Back without "全部已读": the stored ledger is read, so the dot is gone.
        TovaniPageHost::close(centre());
        ASSERT_TRUE(waitFor([&] { return !icon->hasUnread(); }));
        EXPECT_TRUE(icon->hasEntries());
    }
}

TEST_F(CampaignCenterTest, ARunningEntryOpensItsDetailWithoutEventsAndAnEndedOneDoesNothing)
{
    receiveCampaigns();
    CampaignCenterIcon* icon = showIcon();
    QTest::mouseClick(icon, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return centre() && !centre()->isLoading(); }));

    QTest::mouseClick(cardOf(u"春季阅读节 over"_s), Qt::LeftButton);
    QTest::mouseClick(cardOf(u"春季阅读节 open"_s), Qt::LeftButton);
    // Gives a sheet the chance to appear, so that finding none means the clicks opened nothing.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(sheet(), nullptr);

    QTest::mouseClick(cardOf(u"春季阅读节 early"_s), Qt::LeftButton);
    ASSERT_TRUE(sheetOpen());
    EXPECT_EQ(find<VaskText>(u"campaignDetailTitle"_s)->text(), u"春季阅读节 early"_s);
    EXPECT_EQ(find<VaskPill>(u"campaignDetailPill"_s)->text(), u"限时"_s);
    EXPECT_EQ(find<QWidget>(u"campaignDetailHero"_s), nullptr);
    snapshot(u"campaign-center-detail"_s);
    QTest::mouseClick(find(u"campaignDetailAction"_s), Qt::LeftButton);
    ASSERT_TRUE(sheetClosed());
    ASSERT_TRUE(waitFor([&] { return urls_.opened.size() == 1; }));
    EXPECT_EQ(urls_.opened.first(), QUrl(u"https://shop.lumora.test/early"_s));
    // Using the action takes just this card off the three unread ones; late and soon stay marked
    // until the mark-all button is clicked.
    ASSERT_TRUE(waitFor([&] { return unreadCards() == 2; }));
    EXPECT_EQ(cardOf(u"春季阅读节 early"_s)->objectName(), u"campaignCard"_s);
    EXPECT_TRUE(events().empty()) << "the centre logs no campaign events";
    // Stays false when the entry is missing, so a lost ledger entry fails the test too.
    bool interacted = false;
    for (const Json& entry : runTask(storage_.getCampaignLedger())) {
        if (entry.value("id", "") == "early")
            interacted = entry.value("interacted", false);
    }
    EXPECT_TRUE(interacted);

    QTest::mouseClick(find(u"campaignCenterMarkAll"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return unreadCards() == 0; }));
    EXPECT_TRUE(find<QWidget>(u"campaignCenterMarkAll"_s)->isHidden());
}

TEST_F(CampaignCenterTest, AnEmptyLedgerShowsItsNote)
{
    // Here the screen is the stack's root page, shown without the icon, which is hidden while the
    // ledger is empty.
    auto* page = new CampaignCenterScreen(container_);
    show(new TovaniPageStack(page));
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    const auto* note = find<VaskText>(u"campaignCenterEmpty"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), u"暂无活动记录"_s);
    EXPECT_TRUE(find<QWidget>(u"campaignCenterMarkAll"_s)->isHidden());
}

} // namespace
