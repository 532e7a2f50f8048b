// The about page against the fake account server, with the library launched as the app launches
// it: the version line, the other apps, the update check, the changelog, the contact sheets and
// the typed account deletion.

#include "account/src/ui/changelog_dialog.h"
#include "account/src/ui/images/remote_image.h"
#include "account/src/ui/screens/about_sheets.h"
#include "account/src/ui/screens/about_texts.h"
#include "tests/account/ui/about_screens_fixture.h"

#include <QClipboard>
#include <QFile>
#include <QScrollArea>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

class AboutScreenTest : public AboutScreensFixture {
protected:
    // Checks for an update and waits for the check to end; the configuration fetched before is
    // older than the service's 20 s reuse by then.
    void checkUpdate(AboutScreen* screen)
    {
        clock_.advance(21s);
        // Takes down the bar of an earlier check, so the message a test sees next belongs to this
        // one.
        VaskMessageBar::hideCurrent(&window_);
        press(screen->row(u"检查更新"_s));
        // A failed ASSERT leaves this helper and not the calling test, which goes on with its own
        // expectations.
        ASSERT_TRUE(waitFor([&] { return !screen->isChecking(); }, 5s, "the check"));
    }

    // Collects the entries anywhere below the page, so entries left over from another form of the
    // list would be counted too.
    QStringList appNames(AboutScreen* screen) const
    {
        QStringList names;
        for (const AboutAppEntry* entry : screen->findChildren<AboutAppEntry*>())
            names.append(entry->text());
        return names;
    }
    // Wants the hint and the absence of entries together: the hint above a filled list would be
    // wrong, and so would an empty list without it.
    bool showsNoApps(AboutScreen* screen) const
    {
        const auto* empty = screen->findChild<VaskText*>(u"aboutAppsEmpty"_s);
        return empty != nullptr && empty->text() == u"更多作品在路上"_s && appNames(screen).isEmpty();
    }
};

TEST(AboutTexts, VersionLines)
{
    struct Case {
        QString version;
        int code;
        QString line;
    };
    // A build code of 0 and an empty version each mean unknown and leave out their part. With both
    // unknown there is no line at all, not one with empty brackets.
    const Case cases[] = {
        {u"1.4.0"_s, 12, u"版本 1.4.0（构建 12）"_s},
        {u"1.4.0"_s, 0, u"版本 1.4.0"_s},
        {QString(), 12, u"构建 12"_s},
        {QString(), 0, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aboutVersionLine(c.version, c.code), c.line) << c.version.toStdString() << " " << c.code;
}

TEST(AboutTexts, DeletionFailuresShowTheServersWordOrAChineseFallback)
{
    // The server's wording passes unchanged, even the short 注销失败. A blank message falls back to
    // the general text.
    EXPECT_EQ(accountDeletionFailureText(UserFacingError(u"账号已冻结"_s)), u"账号已冻结"_s);
    EXPECT_EQ(accountDeletionFailureText(UserFacingError(u"注销失败"_s)), u"注销失败"_s);
    EXPECT_EQ(accountDeletionFailureText(UserFacingError(u" "_s)), u"注销失败，请稍后重试"_s);
    // An exception that is not meant for users never shows its own text.
    EXPECT_EQ(accountDeletionFailureText(std::runtime_error("Connection refused")), u"注销失败，请稍后重试"_s)
        << "no technical text reaches the user";
}

TEST(AboutTexts, RemoteImagesComeOnlyFromWebAddresses)
{
    EXPECT_TRUE(RemoteImageLoader::isLoadable(u"https://cdn.test/a.png"_s));
    // The blank in front is tolerated, as addresses from a configuration may carry one.
    EXPECT_TRUE(RemoteImageLoader::isLoadable(u" http://cdn.test/a.png"_s));
    // Local files, bundled paths, other schemes, inline data, a web address without a host and an
    // empty text are all refused.
    for (const QString& refused : {u"file:///etc/passwd"_s, u"assets/icon.png"_s, u"ftp://cdn.test/a.png"_s,
                                   u"data:image/png;base64,AAAA"_s, u"https:///nohost.png"_s, QString()})
        EXPECT_FALSE(RemoteImageLoader::isLoadable(refused)) << refused.toStdString();
}

TEST_F(AboutScreenTest, ShowsTheProductTheDeveloperAndTheFakesOtherApps)
{
    // Served before the launch, so the icon is there when the page asks for it.
    server_.serveFile("/img/reader.png", pngBytes(Qt::darkRed));
    // The second app lacks an id and a link and has a file address as its icon. It must still be
    // listed by name.
    server_.setOtherApps(Json::array({
        Json{{"id", "1"},
             {"name", "Tovani 记账"},
             {"icon", server_.urlOf("/img/reader.png").toStdString()},
             {"link", "https://apps.tovani.test/ledger"},
             {"desc", "三秒记一笔"},
             {"packageName", "app.ledger"}},
        Json{{"name", "Tovani 番茄钟"}, {"icon", "file:///etc/hosts"}, {"link", ""}, {"desc", ""}},
    }));
    launch();
    // In place before anything is pressed, so every web address the page opens is caught.
    UrlRecorder browser({u"http"_s, u"https"_s});
    AboutScreen* screen = openAbout();

    EXPECT_EQ(screen->versionText(), u"版本 1.4.0（构建 12）"_s);
    const auto* version = screen->findChild<VaskText*>(u"aboutVersion"_s);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), u"版本 1.4.0（构建 12）"_s);
    const auto* avatar = screen->findChild<RemoteImage*>(u"aboutDevAvatar"_s);
    // Loading ends in Shown or Failed. Waiting for either lets the next line report a failure at
    // once instead of running into a timeout.
    ASSERT_TRUE(waitFor([&] { return avatar->state() != RemoteImage::State::Loading; }));
    EXPECT_EQ(avatar->state(), RemoteImage::State::Shown) << "the developer's avatar comes from the fake";

    ASSERT_TRUE(waitFor([&] { return appNames(screen).size() == 2; }, 5s, "the other apps"));
    EXPECT_EQ(appNames(screen), (QStringList{u"Tovani 记账"_s, u"Tovani 番茄钟"_s}));
    // The icons follow the order of the entries, so index 1 is the one with the file address.
    const QList<RemoteImage*> icons = screen->findChildren<RemoteImage*>(u"aboutAppIcon"_s);
    ASSERT_EQ(icons.size(), 2);
    ASSERT_TRUE(waitFor([&] { return icons[0]->state() != RemoteImage::State::Loading; }));
    EXPECT_EQ(icons[0]->state(), RemoteImage::State::Shown);
    EXPECT_EQ(icons[1]->state(), RemoteImage::State::Failed) << "a file address keeps the placeholder";
    // The path of the file address must not have been asked of the server either.
    EXPECT_TRUE(server_.requestsTo("/etc/hosts").empty());
    shoot(u"about-warm"_s);
    auto* scroll = screen->findChild<QScrollArea*>(u"aboutScroll"_s);
    // Brings the lower cards into view, since a picture shows only the visible part of the page.
    scroll->ensureWidgetVisible(screen->findChild<QWidget*>(u"aboutPhilosophyCard"_s));
    shoot(u"about-apps-warm"_s);

    // The app without a link is pressed first. Had it opened anything, that address would stand
    // ahead of the other one in the exact comparison below.
    press(screen->findChildren<AboutAppEntry*>()[1]);
    press(screen->findChildren<AboutAppEntry*>()[0]);
    ASSERT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl(u"https://apps.tovani.test/ledger"_s)}))
        << "an app without a link opens nothing";

    press(screen->findChild<QAbstractButton*>(u"aboutAppsExpand"_s));
    EXPECT_TRUE(screen->appsExpanded());
    // Counts all entries on the page, so the expanded form has to replace the compact one and not
    // add to it.
    EXPECT_EQ(appNames(screen).size(), 2) << "the expanded list shows the same apps";
    // The pictures from here on are the night ones.
    setPaper(true);
    scroll->ensureWidgetVisible(screen->findChild<QWidget*>(u"aboutMoreAppsCard"_s));
    shoot(u"about-expanded-night"_s);
    scroll->ensureWidgetVisible(screen->findChild<QWidget*>(u"aboutFooter"_s));
    shoot(u"about-rows-night"_s);
}

TEST_F(AboutScreenTest, AnEmptyListOfOtherAppsSaysMoreAreComingInBothForms)
{
    server_.setOtherApps(Json::array());
    // No version and build 0, the case in which the version line is empty. The label is then left
    // out entirely.
    TovaniAccountConfig config = lumoraConfig(QString(), 0);
    launch(config);
    AboutScreen* screen = openAbout();
    EXPECT_EQ(screen->findChild<VaskText*>(u"aboutVersion"_s), nullptr) << "no version, no line";
    // Until the configuration has arrived, an empty list says nothing about the server's answer.
    ASSERT_TRUE(waitFor([&] { return account().read(appConfigProvider).state().hasData(); }));
    EXPECT_TRUE(showsNoApps(screen));
    screen->setAppsExpanded(true);
    EXPECT_TRUE(showsNoApps(screen));
}

TEST_F(AboutScreenTest, TheUpdateCheckOffersOnlyANewerEnabledVersionWithAnAddress)
{
    launch();
    AboutScreen* screen = openAbout();
    struct Case {
        const char* what;
        Json version;
    };
    // The installed app is 1.4.0 with build 12. Each row misses one condition for an offer: a
    // higher code, being enabled, at least one address, or a version entry at all.
    const Case upToDate[] = {
        {"the same code", Json{{"name", "1.4.0"}, {"code", 12}, {"marketUrl", "https://dl.tovani.test/a"}}},
        {"disabled",
         Json{{"name", "1.5.0"}, {"code", 13}, {"enable", false}, {"marketUrl", "https://dl.tovani.test/a"}}},
        {"no address", Json{{"name", "1.5.0"}, {"code", 13}, {"marketUrl", ""}, {"apkUrl", ""}}},
        {"no version", Json()},
    };
    for (const Case& c : upToDate) {
        server_.setVersion(c.version);
        checkUpdate(screen);
        EXPECT_TRUE(barShows(u"当前已是最新版本"_s)) << c.what;
        EXPECT_EQ(sheet(), nullptr) << c.what;
        // Being up to date is good news and takes the success colour, where a failed check takes
        // the accent colour.
        EXPECT_EQ(VaskMessageBar::current(&window_)->fill(), lumoraAccountTheme().success) << c.what;
    }
    // The last request is the one made by the latest check, not by the launch.
    const std::vector<FakeAccountRequest> fetches = server_.requestsTo("/app/config");
    ASSERT_FALSE(fetches.empty());
    EXPECT_FALSE(fetches.back().hasField(u"email"_s)) << "the check names no user";
    EXPECT_FALSE(fetches.back().hasField(u"deviceId"_s)) << "and no device";

    // Has an apkUrl but no marketUrl, so either address is enough for an offer.
    server_.setVersion(Json{{"name", "1.5.0"},
                            {"code", 13},
                            {"changelog", "• 更快的同步\n• 新的主题"},
                            {"apkUrl", "https://dl.tovani.test/lumora-1.5.0.deb"}});
    checkUpdate(screen);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheetTitle(), u"发现新版本 1.5.0"_s);
    EXPECT_TRUE(sheetTexts().contains(u"更快的同步"_s));
    shoot(u"about-update-warm"_s);
    closeSheetWith(u"稍后"_s);

    // The download goes to the system browser, without the page waiting for it.
    UrlRecorder browser({u"https"_s});
    // An empty changelog, for which the sheet must show its standing sentence, and this time the
    // market address as the target.
    server_.setVersion(Json{
        {"name", "1.5.1"}, {"code", 14}, {"changelog", ""}, {"marketUrl", "https://dl.tovani.test/market"}});
    checkUpdate(screen);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    EXPECT_TRUE(sheetTexts().contains(u"新版本已经可用，建议更新后体验。"_s));
    closeSheetWith(u"去下载"_s);
    ASSERT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened.front(), QUrl(u"https://dl.tovani.test/market"_s));
}

TEST_F(AboutScreenTest, AnInstalledBuildZeroNeverOpensTheUpdateSheet)
{
    // Build 0 means the installed build is unknown. Compared as a plain number, any published
    // version would look newer and the sheet would open every time.
    launch(lumoraConfig(u"1.4.0"_s, 0));
    server_.setVersion(Json{{"name", "9.0.0"}, {"code", 900}, {"marketUrl", "https://dl.tovani.test/a"}});
    AboutScreen* screen = openAbout();
    checkUpdate(screen);
    EXPECT_TRUE(barShows(u"当前已是最新版本"_s));
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(AboutScreenTest, AFailedCheckSaysSoAndTheRowWorksAgain)
{
    launch();
    AboutScreen* screen = openAbout();
    // The configuration has to be in already. Otherwise its first fetch could use up the failing
    // reply meant for the check.
    ASSERT_TRUE(account().read(appConfigProvider).state().hasData());
    server_.scriptOnce("POST", "/app/config", FakeAccountReply::text("busy", 503));
    AboutRow* row = screen->row(u"检查更新"_s);
    // Past the time in which an earlier configuration is reused, so the check really has to ask
    // the server.
    clock_.advance(21s);
    // Pressed directly, because checkUpdate waits for the end and this test looks at the page
    // while the check runs.
    press(row);
    EXPECT_TRUE(screen->isChecking());
    EXPECT_FALSE(row->isEnabled()) << "a second check cannot start while one runs";
    EXPECT_TRUE(row->isBusy());
    ASSERT_TRUE(barShows(u"检查更新失败，请稍后重试"_s));
    EXPECT_EQ(VaskMessageBar::current(&window_)->fill(), lumoraAccountTheme().accent);
    // The row must be released on failure as well, or no further check could be started from this
    // page.
    EXPECT_TRUE(row->isEnabled());
    EXPECT_FALSE(row->isBusy());

    // The 503 was scripted for one request, so this check gets the server's normal answer.
    checkUpdate(screen);
    EXPECT_TRUE(barShows(u"当前已是最新版本"_s)) << "the row works again";
}

TEST_F(AboutScreenTest, TheChangelogComesFromTheBundleElseFromTheWebPage)
{
    // The root keeps its closing slash. The page looks below it for assets/set/v1.4.0.json, named
    // after the installed version.
    const QString assets = home_.path() + u"/bundle/"_s;
    QDir().mkpath(assets + u"assets/set"_s);
    QFile file(assets + u"assets/set/v1.4.0.json"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"version":"1.4.0","date":"2026-03-05","changes":[{"type":"feature","title":"新功能","items":["关于页"]}]})");
    // Closing writes out what is still buffered, so the page finds the complete file.
    file.close();
    launch();
    UrlRecorder browser({u"https"_s});
    AboutScreen* bundled = openAbout({.changelogAssetRoot = assets});
    press(bundled->row(u"更新日志"_s));
    ASSERT_TRUE(
        waitFor([&] { return sheet() && sheet()->findChild<ChangelogDialog*>(); }, 5s, "the changelog"));
    // Also makes sure the recorder is empty before the second half, where the first address must
    // come from the other page.
    EXPECT_TRUE(browser.opened.isEmpty());
    shoot(u"about-changelog-warm"_s);
    closeSheetWith(u"知道了"_s);

    // A root without any files. The page falls back to the configured web address and opens no
    // sheet.
    AboutScreen* missing = openAbout({.changelogAssetRoot = home_.path() + u"/nothing/"_s});
    press(missing->row(u"更新日志"_s));
    ASSERT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened.front(), QUrl(lumoraConfig().changelogUrl()));
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(AboutScreenTest, SignedOutTheDeletionRowOnlySaysSo)
{
    // There is no signIn here, and the row can still be pressed: it explains itself instead of
    // opening the dialog.
    launch();
    AboutScreen* screen = openAbout();
    press(screen->row(u"注销账号"_s));
    EXPECT_TRUE(barShows(u"你还没有登录，用不了"_s));
    EXPECT_EQ(VaskMessageBar::current(&window_)->fill(), lumoraAccountTheme().accent);
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(AboutScreenTest, TheConfirmButtonFollowsTheTypedPhrase)
{
    launch();
    signIn();
    AboutScreen* screen = openAbout();
    setPaper(true);
    press(screen->row(u"注销账号"_s));
    ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->findChild<DeleteAccountDialog*>(); }));
    auto* dialog = sheet()->findChild<DeleteAccountDialog*>();
    EXPECT_EQ(sheetTitle(), u"确定要注销吗"_s);
    // The field takes the focus by itself once the dialog is open, so the user can type at once.
    ASSERT_TRUE(waitFor([&] { return window_.focusWidget() == dialog->field()->input(); }));
    EXPECT_FALSE(dialog->confirmButton()->isEnabled());
    struct Case {
        QString typed;
        bool enabled;
    };
    // The phrase 注销账号 has to appear unbroken, but other text or blanks may surround it. A blank
    // inside it or 帐 in place of 账 does not count. The empty row comes after accepted ones, so the
    // button must also switch off again.
    const Case cases[] = {
        {u"我要注销账号"_s, true}, {u"注销 账号"_s, false}, {u" 注销账号 "_s, true},
        {u"注销帐号"_s, false},    {QString(), false},
    };
    for (const Case& c : cases) {
        dialog->field()->input()->setText(c.typed);
        EXPECT_EQ(dialog->confirmButton()->isEnabled(), c.enabled) << c.typed.toStdString();
    }
    // With the right phrase typed the button is enabled, so what prevents the deletion afterwards
    // is the cancelling and not a locked button.
    dialog->field()->input()->setText(u"注销账号"_s);
    shoot(u"about-delete-night"_s);
    press(dialog->cancelButton());
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    EXPECT_TRUE(sessions().session().has_value()) << "cancelling deletes nothing";
    EXPECT_TRUE(server_.requestsTo("/account/logout").empty());
}

TEST_F(AboutScreenTest, AConfirmedDeletionRunsUnderTheOverlayAndSignsOut)
{
    launch();
    signIn();
    // Forgets the callbacks of the launch and the sign-in, so an onLogout found later comes from
    // the deletion.
    calls_.clear();
    AboutScreen* screen = openAbout();
    press(screen->row(u"注销账号"_s));
    ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->findChild<DeleteAccountDialog*>(); }));
    auto* dialog = sheet()->findChild<DeleteAccountDialog*>();
    dialog->field()->input()->setText(u"注销账号"_s);
    // The reply takes 400 ms, long enough to see the overlay while the request is under way.
    server_.scriptOnce(
        "POST", "/account/logout",
        FakeAccountReply{200, Json{{"code", 600}, {"msg", "ok"}}.dump(), "application/json", 400ms});
    press(dialog->confirmButton());
    ASSERT_TRUE(waitFor([&] { return screen->isDeleting(); }));
    EXPECT_TRUE(screen->deletionOverlay()->isVisible());
    EXPECT_EQ(stack_->currentWidget(), screen) << "the page stays open";
    // The overlay has to be gone by the time the result is shown, or it would cover the sheet.
    ASSERT_TRUE(waitFor([&] { return sheetTitle() == u"注销完成"_s; }, 5s, "the result"));
    EXPECT_FALSE(screen->isDeleting());
    EXPECT_FALSE(screen->deletionOverlay()->isVisible());
    EXPECT_EQ(server_.requestsTo("/account/logout").size(), 1u);
    // The request names the account that was signed in.
    EXPECT_EQ(server_.requestsTo("/account/logout").front().field(u"email"_s), u"reader@lumora.test"_s);
    EXPECT_FALSE(sessions().session().has_value());
    EXPECT_TRUE(sheetTexts().contains(u"如有需要，可重新注册使用。"_s));
    // Waited for on its own, since the callback need not have run by the time the result sheet is
    // open.
    ASSERT_TRUE(waitFor([&] { return calls_.contains(u"onLogout"_s); })) << "the sign-out path runs";
    shoot(u"about-deleted-warm"_s);
    closeSheetWith(u"知道了"_s);
}

TEST_F(AboutScreenTest, ARefusedDeletionShowsTheServersMessage)
{
    launch();
    signIn();
    AboutScreen* screen = openAbout();
    struct Case {
        std::string msg;
        QString shown;
    };
    // The second reply has an empty message. The user then reads 注销失败 and not an empty bar.
    const Case cases[] = {{"账号存在未完成的订单", u"账号存在未完成的订单"_s}, {"", u"注销失败"_s}};
    for (const Case& c : cases) {
        server_.scriptOnce("POST", "/account/logout", FakeAccountReply::envelope(605, c.msg));
        // The bar of the first row could still be up and must not be taken for the answer to the
        // second.
        VaskMessageBar::hideCurrent(&window_);
        press(screen->row(u"注销账号"_s));
        ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->findChild<DeleteAccountDialog*>(); }));
        auto* dialog = sheet()->findChild<DeleteAccountDialog*>();
        dialog->field()->input()->setText(u"注销账号"_s);
        press(dialog->confirmButton());
        EXPECT_TRUE(barShows(c.shown)) << c.msg;
        EXPECT_FALSE(screen->isDeleting());
        EXPECT_EQ(sheet(), nullptr);
        // Both rows depend on this: the session has to survive the first refusal for the second
        // round to open the dialog again.
        EXPECT_TRUE(sessions().session().has_value()) << "a refusal keeps the session";
    }
}

TEST_F(AboutScreenTest, ClosingThePageDuringTheDeletionStillSignsOut)
{
    launch();
    signIn();
    // Turns null when the page is destroyed, which is how the test learns of it without touching a
    // dead object.
    QPointer<AboutScreen> screen = openAbout();
    press(screen->row(u"注销账号"_s));
    ASSERT_TRUE(waitFor([&] { return sheet() && sheet()->findChild<DeleteAccountDialog*>(); }));
    auto* dialog = sheet()->findChild<DeleteAccountDialog*>();
    dialog->field()->input()->setText(u"注销账号"_s);
    // The 500 ms leave time to close the page while the request is still open.
    server_.scriptOnce(
        "POST", "/account/logout",
        FakeAccountReply{200, Json{{"code", 600}, {"msg", "ok"}}.dump(), "application/json", 500ms});
    press(dialog->confirmButton());
    ASSERT_TRUE(waitFor([&] { return screen->isDeleting(); }));
    stack_->removePage(screen);
    ASSERT_TRUE(waitFor([&] { return screen.isNull(); }));
    // The deletion has to finish without the page that began it. Otherwise the account would be
    // gone on the server while the app still held its session.
    ASSERT_TRUE(waitFor([&] { return !sessions().session().has_value(); }, 5s, "the sign-out"));
    // Lets events still in the queue run, so a sheet or message that came late would be seen by
    // the checks below.
    waitForPostedEvents();
    EXPECT_EQ(sheet(), nullptr) << "nothing is shown for a page that is gone";
    EXPECT_TRUE(barText().isEmpty());
}

TEST_F(AboutScreenTest, TheContactWaysCopyWhatTheyShow)
{
    launch();
    AboutScreen* screen = openAbout();
    const TovaniAccountMakerProfile maker = lumoraConfig().makerProfile;
    // Finds a cell by its visible title and gives null if there is none.
    const auto cell = [&](const QString& title) {
        for (AboutContactCell* candidate : screen->findChildren<AboutContactCell*>()) {
            if (candidate->title() == title)
                return candidate;
        }
        // The cast is needed because all returns of a lambda must have one type, and a bare
        // nullptr has another.
        return static_cast<AboutContactCell*>(nullptr);
    };
    press(cell(u"小红书"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), maker.xiaohongshuName);
    EXPECT_TRUE(barShows(u"小红书账号已复制"_s));

    press(cell(u"微信交流群"_s));
    ASSERT_TRUE(waitFor([&] { return sheetTitle() == u"微信交流群"_s; }));
    EXPECT_TRUE(sheetTexts().contains(u"备注写 Lumora"_s)) << "the remark falls back to the product name";
    shoot(u"about-wechat-warm"_s);
    // The account is copied by the button of the sheet, while the first cell copied as soon as it
    // was pressed.
    closeSheetWith(u"复制微信号"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), maker.wechatId);
    EXPECT_TRUE(barShows(u"微信号已复制到剪贴板"_s));

    // The QR code's address answers 404 on the fake: the sheet keeps its placeholder.
    setPaper(true);
    press(cell(u"公众号"_s));
    ASSERT_TRUE(waitFor([&] { return sheetTitle() == u"关注公众号"_s; }));
    auto* code = sheet()->findChild<RemoteImage*>(u"officialAccountCode"_s);
    // The missing picture must not block the sheet: the name can still be copied below.
    ASSERT_TRUE(waitFor([&] { return code->state() == RemoteImage::State::Failed; }));
    shoot(u"about-official-night"_s);
    closeSheetWith(u"复制公众号名"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), maker.officialAccountName);
    EXPECT_TRUE(barShows(u"公众号名已复制"_s));

    press(cell(u"意见反馈"_s));
    // Feedback opens as a page on the stack and not as a sheet.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<FeedbackScreen*>(stack_->currentWidget()) != nullptr; }));
}

TEST_F(AboutScreenTest, RecommendingTheAppCopiesItsShareText)
{
    launch();
    AboutScreen* screen = openAbout();
    press(screen->row(u"推荐给朋友"_s));
    // Read from the fixture's desktop_ record, where the contact test looks at the real clipboard.
    ASSERT_TRUE(waitFor([&] { return !desktop_.copied.isEmpty(); }));
    // The text comes from the configuration as it resolves it, so the test follows a change of the
    // wording there.
    EXPECT_EQ(desktop_.copied.front(), lumoraConfig().resolvedShareText());
}

} // namespace

TEST(AboutScreenFeedbackEntry, BeforeTheLaunchOpensNothing)
{
    // Leaves the library unlaunched, which is also why this test does without the page fixture:
    // that one is there to launch it.
    TovaniAccount::resetForTesting();
    TovaniPageStack stack(new QWidget);
    // Called with a widget of the stack, as a page would do it. Without a launched library it must
    // return quietly.
    AboutScreen::showFeedback(stack.widget(0));
    // The first page is still the only one, so nothing was pushed.
    EXPECT_EQ(stack.count(), 1);
}
