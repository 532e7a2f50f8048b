// The start-up after the first frame: the app configuration, the session it carries, and the one
// prompt and one bar of a launch.

#include "account/src/ui/vask_message_bar.h"
#include "tests/account/ui/gates_fixture.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Starts launches through startGate() and replaces one by deleting the window's central widget.
// What a launch stored or fetched outlives its gate, so a second gate in the same test stands for
// the next launch.
class StartupGateTest : public GatesFixture {
protected:
    // Waits until the launch has settled: its work ended, or a sheet it opened stands.
    bool settled(AccountStartupGate* gate)
    {
        // An open sheet has to count as well: the start-up waits for the user's answer to it, so
        // waiting for startupEnded() alone would run out the 10 s. Tests that expect no prompt
        // therefore still check sheet() afterwards.
        return waitFor([&] { return gate->startupEnded() || sheet() != nullptr; }, 10s, "the start-up work");
    }

    // Reads the flag that ignoring a version leaves behind, with an absent flag read as false. For
    // code 120 the key is tovani_account_update_ignored_120_1011, the same one that
    // simpleEventKey() builds.
    bool ignoredFlag(int code)
    {
        return preferences_.getBool(u"tovani_account_update_ignored_"_s + QString::number(code) + u"_1011"_s)
            .value_or(false);
    }
};

TEST(UpdatePromptText, ChangelogLinesLoseTheirListMarkers)
{
    // One marker at most is taken off each line, so "- - 只去一个" keeps its second dash. Digits count
    // as a marker only with list punctuation after them, which is why "2024 年版" stays whole. Blank
    // lines are dropped, and a text of nothing else gives an empty list.
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {u"1. 新增导出\n- 修复闪退\n\n• 优化同步"_s, {u"新增导出"_s, u"修复闪退"_s, u"优化同步"_s}},
        {u"2）更快"_s, {u"更快"_s}},
        {u"2024 年版"_s, {u"2024 年版"_s}},
        {u"3、顿号\r\n* 星号\n· 中点\n4) 括号"_s, {u"顿号"_s, u"星号"_s, u"中点"_s, u"括号"_s}},
        {u"- - 只去一个"_s, {u"- 只去一个"_s}},
        {u"\n   \n"_s, {}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(UpdatePromptSheet::normalizeChangelogLines(text), lines) << text.toStdString();
}

TEST(UpdatePromptText, VersionTextFallsBackToTheCode)
{
    // The name is still empty here, so the label comes from the code: 120 gives v120. Once a name
    // is set it wins over the code.
    AppVersionConfig version;
    version.code = 120;
    EXPECT_EQ(UpdatePromptSheet::versionText(version), u"v120"_s);
    version.name = u"2.1.0"_s;
    EXPECT_EQ(UpdatePromptSheet::versionText(version), u"v2.1.0"_s);
    // The first argument ends up last in the key: the prefix, then the event, then 1011. Flags
    // already stored are found again only while this order stays the same.
    EXPECT_EQ(AccountStartupGate::simpleEventKey(u"1011"_s, u"update_ignored_120"_s),
              u"tovani_account_update_ignored_120_1011"_s);
}

TEST_F(StartupGateTest, AnOptionalUpdateSlidesInAsABarAndIgnoringItIsRemembered)
{
    offerVersion(version(120));
    AccountStartupGate* gate = startGate();
    ASSERT_TRUE(settled(gate));
    EXPECT_EQ(server_.requestsTo("/app/config").size(), 1u);
    ASSERT_NE(gate->updateBar(), nullptr);
    // The bar slides in, so the snapshot and the click on it wait until the entrance has reached
    // its end value of 1.0.
    ASSERT_TRUE(waitFor([&] { return gate->updateBar()->entrance() == 1.0; }, 5s, "the bar's entrance"));
    snapshot(u"update-bar"_s);

    QTest::mouseClick(find(u"updateBarOpen"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    EXPECT_NE(find(u"updateSheetLater"_s), nullptr);
    snapshot(u"update-sheet-optional"_s);
    QTest::keyClick(sheet(), Qt::Key_Escape);
    // Lets the key press take full effect first; a sheet about to close could otherwise still be
    // found by the next check.
    ASSERT_TRUE(waitForPostedEvents());
    ASSERT_NE(sheet(), nullptr) << "the optional sheet closes only through its controls";

    QTest::mouseClick(find(u"updateSheetIgnore"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return gate->updateBar() == nullptr; }));
    EXPECT_TRUE(ignoredFlag(120));
    ASSERT_NE(VaskMessageBar::current(gate), nullptr);
    EXPECT_EQ(VaskMessageBar::current(gate)->text(), u"已忽略 v120 的更新提醒"_s);
    // Ignoring a version must not open its download address.
    EXPECT_TRUE(opened_.isEmpty());

    // The next launch offers that version no more, a higher one again.
    delete window_.takeCentralWidget();
    // The clock has not moved since the first launch, and version 120 is still the one on offer.
    // The bar stays away because of the stored flag.
    AccountStartupGate* next = startGate();
    ASSERT_TRUE(settled(next));
    EXPECT_EQ(next->updateBar(), nullptr);
    // The flag carries the version's code, so the one stored for 120 says nothing about 121.
    offerVersion(version(121));
    delete window_.takeCentralWidget();
    clock_.advance(30s); // past the configuration's 20 s reuse
    AccountStartupGate* later = startGate();
    ASSERT_TRUE(settled(later));
    EXPECT_NE(later->updateBar(), nullptr);
}

TEST_F(StartupGateTest, TheBarsCloseAndLaterLastOnlyThisLaunchAndUpdateOpensTheDownload)
{
    offerVersion(version(120));
    AccountStartupGate* gate = startGate();
    ASSERT_TRUE(settled(gate));
    ASSERT_NE(gate->updateBar(), nullptr);
    // Clicks the bar itself near its top left corner, not its open button, because the whole bar
    // leads to the sheet.
    QTest::mouseClick(gate->updateBar(), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    QTest::mouseClick(find(u"updateSheetUpdate"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !opened_.isEmpty(); }));
    EXPECT_EQ(opened_, QList<QUrl>{QUrl(u"https://download.lumora.test/app"_s)});
    EXPECT_NE(gate->updateBar(), nullptr) << "the bar stays after an update";

    QTest::mouseClick(find(u"updateBarClose"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return gate->updateBar() == nullptr; }));
    // Closing the bar stores no flag, unlike ignoring the version, and that is why the next launch
    // offers 120 again.
    EXPECT_FALSE(ignoredFlag(120));

    delete window_.takeCentralWidget();
    AccountStartupGate* next = startGate();
    ASSERT_TRUE(settled(next));
    EXPECT_NE(next->updateBar(), nullptr) << "closing the bar is for one launch";
}

TEST_F(StartupGateTest, AForcedUpdateOffersOnlyUpdatingAndEndsThePrompts)
{
    // Stores the flag an earlier "ignore" would have left, to show that a forced update does not
    // heed it.
    ASSERT_NO_THROW(runTask(storage_.setFlag(u"tovani_account_update_ignored_120_1011"_s)));
    auto forced = version(120);
    // With forceUpdate off, the minimum supported code is the only thing left that can force the
    // update.
    forced["forceUpdate"] = false;
    forced["minSupportedCode"] = 100; // above this build: forced though ignored before
    offerVersion(forced);
    // Gives this launch a changelog it could show, so that finding no sheet after the update
    // proves that the forced prompt ended the others.
    shipChangelog(u"2.0.0"_s, R"({"version":"2.0.0","changes":[]})");
    AccountStartupGate* gate = startGate();
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    snapshot(u"update-sheet-forced"_s);
    EXPECT_EQ(find(u"updateSheetLater"_s), nullptr);
    EXPECT_EQ(find(u"updateSheetIgnore"_s), nullptr);
    EXPECT_EQ(find(u"updateSheetClose"_s), nullptr);
    EXPECT_NE(find<QWidget>(u"updateSheetForcedNote"_s), nullptr);

    QTest::keyClick(sheet(), Qt::Key_Escape);
    // The point (5, 5) lies in the sheet's corner, outside its card, where a click could count as
    // dismissing it.
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitForPostedEvents());
    ASSERT_NE(sheet(), nullptr) << "Escape and a click beside it leave a forced sheet";

    QTest::mouseClick(find(u"updateSheetUpdate"_s), Qt::LeftButton);
    // Pressing the update button is what lets the start-up finish here; the forced sheet goes away
    // and neither changelog nor bar follows.
    ASSERT_TRUE(waitFor([&] { return gate->startupEnded(); }));
    EXPECT_EQ(opened_.size(), 1);
    EXPECT_EQ(sheet(), nullptr) << "no changelog after a forced update";
    EXPECT_EQ(gate->updateBar(), nullptr);
}

TEST_F(StartupGateTest, OnlyANewerEnabledVersionWithAnAddressIsOffered)
{
    struct Case {
        const char* name;
        nlohmann::ordered_json version;
        int build;
    };
    // Takes the version by value, so each case changes its own copy and differs from a valid offer
    // in one field.
    auto withField = [](nlohmann::ordered_json v, const char* key, nlohmann::ordered_json value) {
        v[key] = std::move(value);
        return v;
    };
    // Each case breaks one condition for an offer. Version 42 against build 42 shows that an equal
    // code is not newer, and build 0 gets no offer even though 120 is higher.
    const std::vector<Case> cases = {
        {"build number 0", version(120), 0},
        {"same code", version(42), 42},
        {"disabled", withField(version(120), "enable", false), 42},
        {"no address", withField(version(120), "marketUrl", ""), 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config().requestVersion = c.build;
        offerVersion(c.version);
        // Moves past the 20 s reuse, so that each case is judged by its own reply and not by the
        // one before.
        clock_.advance(30s);
        AccountStartupGate* gate = startGate();
        ASSERT_TRUE(settled(gate));
        EXPECT_EQ(sheet(), nullptr);
        EXPECT_EQ(gate->updateBar(), nullptr);
        delete window_.takeCentralWidget();
    }
}

TEST_F(StartupGateTest, ANewBuildShowsItsChangelogOnceAndNoBarThatLaunch)
{
    // A version is on offer throughout, so the absent bar further down is owed to the changelog
    // and not to a lack of updates.
    offerVersion(version(120));
    shipChangelog(u"2.0.0"_s, R"({"version":"2.0.0","date":"2026-12-01","changes":[
        {"type":"feature","title":"新功能","items":["导出笔记"]},
        {"type":"security","title":"安全","items":["更新证书"]}]})");
    AccountStartupGate* gate = startGate();
    // Waits for the changelog by name, since any other sheet would satisfy a plain check of
    // sheet().
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(u"changelogDialog"_s) != nullptr; }));
    snapshot(u"changelog-startup"_s);
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(waitForPostedEvents());
    ASSERT_NE(sheet(), nullptr) << "the start-up's changelog closes only through its buttons";
    QTest::mouseClick(find(u"changelogDone"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return gate->startupEnded(); }));
    EXPECT_EQ(gate->updateBar(), nullptr) << "after a changelog, no bar";

    delete window_.takeCentralWidget();
    clock_.advance(30s);
    // The same build starts again with its changelog still in place. Having been shown once it
    // stays away, and the update bar can now take its turn.
    AccountStartupGate* next = startGate();
    ASSERT_TRUE(settled(next));
    EXPECT_EQ(sheet(), nullptr) << "once per build";
    EXPECT_NE(next->updateBar(), nullptr);
}

TEST_F(StartupGateTest, AFailedConfigurationMeansNoPromptAndNoMessage)
{
    // A 503 with a plain text body stands for a busy server. The launch must still settle and show
    // the gate's child, without telling the user about the failure.
    server_.script("POST", "/app/config", FakeAccountReply::text("busy", 503));
    AccountStartupGate* gate = startGate();
    ASSERT_TRUE(settled(gate));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(gate->updateBar(), nullptr);
    EXPECT_EQ(VaskMessageBar::current(gate), nullptr);
    EXPECT_TRUE(gate->child()->isVisible());
}

TEST_F(StartupGateTest, TheReplysSessionIsAdoptedOnlyForTheUserSignedInHere)
{
    AccountSession stored;
    stored.objectId = u"s1"_s;
    stored.userid = u"u-1"_s;
    stored.email = u"reader@lumora.test"_s;
    stored.token = u"old-token"_s;
    stored.state = 1;
    // Signs in u-1 with old-token before any gate starts, as the replies are judged against this
    // stored session.
    ASSERT_NO_THROW(runTask(storage_.saveSession(stored)));
    auto sessionJson = [](const char* userid, const char* email, const char* token) {
        return nlohmann::ordered_json{{"objectId", "s2"}, {"userid", userid}, {"appid", "1011"},
                                      {"email", email},   {"token", token},   {"state", 1}};
    };
    const struct {
        nlohmann::ordered_json session;
        QString token;
    } cases[] = {
        {sessionJson("u-1", "reader@lumora.test", "renewed"), u"renewed"_s},
        {sessionJson("u-2", "other@lumora.test", "stranger"), u"renewed"_s},
    };
    // The order of the cases matters, because they share one storage. The first reply belongs to
    // u-1 and turns old-token into renewed; the second belongs to u-2 and must leave that renewed
    // token and u-1 as they are.
    for (const auto& [session, token] : cases) {
        // Drops the previous case's reply, so that this launch can only be answered with its own
        // session.
        server_.clearScripts();
        server_.script("POST", "/app/config",
                       FakeAccountReply::envelope(600, "ok", nlohmann::ordered_json{{"session", session}}));
        clock_.advance(30s);
        AccountStartupGate* gate = startGate();
        ASSERT_TRUE(settled(gate));
        const std::optional<AccountSession> now = runTask(storage_.getSession());
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->token, token);
        EXPECT_EQ(now->userid, u"u-1"_s);
        delete window_.takeCentralWidget();
    }
}

} // namespace

namespace {

TEST_F(StartupGateTest, InNightColoursTheSheetAndTheBarAreDark)
{
    // Set before the gate starts, so that the sheet and the bar are built in the night colours.
    useNightColours();
    offerVersion(version(120));
    shipChangelog(u"2.0.0"_s, R"({"version":"2.0.0","date":"2026-12-01","changes":[
        {"type":"fix","title":"修复","items":["修复闪退"]}]})");
    AccountStartupGate* gate = startGate();
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(u"changelogDialog"_s) != nullptr; }));
    ASSERT_TRUE(waitForPostedEvents());
    snapshot(u"changelog-night"_s);
    const QImage card = sheet()->card()->grab().toImage();
    // Samples the card at mid-width, 8 pixels below its top edge. QColor's lightness runs from 0
    // to 255, so a value under 96 is clearly dark.
    EXPECT_LT(card.pixelColor(card.width() / 2, 8).lightness(), 96) << "a dark card";
    QTest::mouseClick(find(u"changelogDone"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return gate->startupEnded(); }));

    delete window_.takeCentralWidget();
    clock_.advance(30s);
    AccountStartupGate* next = startGate();
    ASSERT_TRUE(settled(next));
    ASSERT_NE(next->updateBar(), nullptr);
    // The bar is grabbed only once its entrance is over, as a half-finished slide could change the
    // sampled pixel.
    ASSERT_TRUE(waitFor([&] { return next->updateBar()->entrance() == 1.0; }));
    snapshot(u"update-bar-night"_s);
    const QImage bar = next->updateBar()->grab().toImage();
    EXPECT_LT(bar.pixelColor(bar.width() / 2, bar.height() - 12).lightness(), 96) << "a near-black card";
}

} // namespace
